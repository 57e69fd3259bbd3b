/*
 * Checks how an XML tree is saved, read back and searched by path. Trees are either built in
 * memory with create_path and set_attribute or loaded from small files written on the spot, and
 * the results are compared as exact bytes, as values read again, or as nodes found. The cases also
 * fix what happens to damaged, missing and very deep input, and to a save that cannot succeed. The
 * fixture supplies the folder and the helpers that write, read and count its files.
 */
#include <pugixml.hpp>

#include <climits>

#include "platform/files/xml_shape.h"
#include "platform/text/text.h"
#include "wendle/wendle_fixture.h"
#include "wendle/xml/XmlNodeReader.h"

using namespace tavik::wendle::xml;

namespace {

using NodeTree = WendleTest;

// Sorts pointers by the order field, so the result does not depend on how the attributes container
// iterates. Each name is followed by a space, hence the trailing one in "b a c ".
std::string attribute_names(const Node& node) {
    std::vector<const NodeAttribute*> ordered;
    for (const NodeAttribute& a : node.attributes)
        ordered.push_back(&a);
    std::sort(ordered.begin(), ordered.end(),
              [](const NodeAttribute* a, const NodeAttribute* b) { return a->order < b->order; });
    std::string out;
    for (const NodeAttribute* a : ordered)
        out += a->name + " ";
    return out;
}

} // namespace

// The files are compared byte for byte: the mark, CRLF line ends, a blank line after the
// declaration, and no line end after the last tag.
TEST_F(NodeTree, SavesTheProgramsLayout) {
    XmlNodeReader reader;
    reader.set_attribute("root", "version", L"1");
    reader.create_path("root/item");
    ASSERT_TRUE(reader.save(path("t.xml")));
    EXPECT_EQ(read(path("t.xml")), kBom + "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                          "\r\n"
                                          "<root\r\n"
                                          "  version=\"1\"\r\n"
                                          ">\r\n"
                                          "  <item/>\r\n"
                                          "</root>");

    // Values, attributes in the order they were added, and both encodings.
    XmlNodeReader values;
    const NodePtr node = values.create_path("a/b");
    node->value = L"caf\u00e9";
    values.set_attribute("a/b", "z", L"1");
    values.set_attribute("a/b", "y", L"2");
    // Encoding 0 does not change the output: the declaration still says utf-8 and the accented
    // letter is written as C3 A9.
    values.set_encoding(0);
    ASSERT_TRUE(values.save(path("v.xml")));
    EXPECT_EQ(read(path("v.xml")), kBom + "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n\r\n"
                                          "<a>\r\n"
                                          "  <b\r\n"
                                          "    z=\"1\"\r\n"
                                          "    y=\"2\"\r\n"
                                          "  >\r\n"
                                          "    caf\xC3\xA9\r\n"
                                          "  </b>\r\n"
                                          "</a>");
}

TEST_F(NodeTree, EscapedValuesReadBackAndStayWellFormed) {
    XmlNodeReader reader;
    reader.set_attribute("root", "a", L"a\nb&c");
    reader.set_attribute("root", "q", L"'\"<>&lt;\u00fc");
    ASSERT_TRUE(reader.save(path("e.xml")));
    const std::string bytes = read(path("e.xml"));
    // A line feed inside a value is written as the entity &cr; and the ampersand as &amp;, so the
    // value stays on one line.
    EXPECT_NE(bytes.find("a=\"a&cr;b&amp;c\""), std::string::npos);

    XmlNodeReader again(path("e.xml"));
    // A saved file, with its mark and encoding declaration, reads back as 1; the file without
    // either in LoadKeepsFileOrderAndTheLastText gives 0.
    EXPECT_EQ(again.encoding(), 1);
    std::wstring value;
    ASSERT_TRUE(again.get_attribute("root", "a", value));
    EXPECT_EQ(value, L"a\nb&c");
    ASSERT_TRUE(again.get_attribute("root", "q", value));
    EXPECT_EQ(value, L"'\"<>&lt;\u00fc");
    EXPECT_FALSE(std::filesystem::exists(path("e.xml.bad")));

    // pugixml keeps an entity it does not know, such as &cr;, as plain text, so the file still
    // parses.
    pugi::xml_document document;
    EXPECT_EQ(document.load_file(path("e.xml").c_str()).status, pugi::status_ok);
}

TEST_F(NodeTree, EverySavedTreeReadsBackEqual) {
    // Each value as the last attribute of a node with a child, of a node with
    // text and of an empty node, and as a text value.
    const std::wstring values[] = {L"a/",          L"/",        L"x//",      L"say \"hi\"",
                                   L"\"",          L"'",        L"1 < 2",    L"<b/>",
                                   L"fish & chips", L"&amp;",    L"caf\u00e9/", L"\u20ac\u4e2d/",
                                   L"a\nb/"};
    for (const std::wstring& v : values) {
        XmlNodeReader tree;
        tree.set_attribute("root/parent", "first", L"1");
        tree.set_attribute("root/parent", "last", v);
        tree.create_path("root/parent/child");
        tree.set_attribute("root/texted", "last", v);
        tree.find("root/texted")->value = L"t";
        tree.set_attribute("root/empty", "last", v);
        tree.create_path("root/text")->value = v;
        // Set after the children exist, yet it belongs to the root's opening tag, so it shows that
        // the root is still read whole.
        tree.set_attribute("root", "after", L"end");
        ASSERT_TRUE(tree.save(path("r.xml")));

        XmlNodeReader again(path("r.xml"));
        const std::string what = platform::wide_to_utf8(v);
        EXPECT_FALSE(again.damaged()) << what;
        std::wstring got;
        for (const char* node : {"root/parent", "root/texted", "root/empty"}) {
            EXPECT_TRUE(again.get_attribute(node, "last", got) && got == v) << node << " " << what;
        }
        ASSERT_TRUE(again.find("root/parent/child")) << what;
        EXPECT_TRUE(again.find("root/parent")->children.size() == 1) << what;
        // The four are parent, texted, empty and text. A slash at the end of a value taken for the
        // end of an element would change this count.
        EXPECT_EQ(again.find("root")->children.size(), 4u) << what;
        EXPECT_EQ(again.find("root/texted")->value, L"t") << what;
        EXPECT_EQ(again.find("root/text")->value, v) << what;
        EXPECT_TRUE(again.get_attribute("root", "after", got) && got == L"end") << what;
    }
}

TEST_F(NodeTree, LoadKeepsFileOrderAndTheLastText) {
    const std::string f = write("l.xml", "<?xml version=\"1.0\"?>\n<!-- note -->\n"
                                         "<root b=\"2\" a=\"1\" c=\"3\">first<x n=\"-12abc\"/>"
                                         "last<y f=\"2.5\" t=\"true\" u=\"True\"/></root>");
    XmlNodeReader reader(f);
    EXPECT_EQ(reader.encoding(), 0);
    ASSERT_EQ(reader.nodes().size(), 1u);
    const Node& root = *reader.nodes()[0];
    EXPECT_EQ(attribute_names(root), "b a c ");
    // The root has two pieces of text, "first" and "last", and the later one replaces the earlier.
    EXPECT_EQ(root.value, L"last");
    ASSERT_EQ(root.children.size(), 2u);
    // Reading stops at the first character that is no digit, so "-12abc" gives -12.
    EXPECT_EQ(root.children[0]->find_attribute("n")->as_int(), -12);
    const Node& y = *reader.find("root/y");
    EXPECT_EQ(y.find_attribute("f")->as_float(), 2.5f);
    EXPECT_TRUE(y.find_attribute("t")->as_bool());
    // Only the lowercase spelling counts as true; "True" reads as false.
    EXPECT_FALSE(y.find_attribute("u")->as_bool());

    // A failed load also drops the tree of the earlier file, so no old nodes remain to be mistaken
    // for the new ones.
    EXPECT_FALSE(reader.load(path("missing.xml")));
    EXPECT_TRUE(reader.nodes().empty());
    EXPECT_FALSE(reader.load(""));
}

TEST(NodeAttributeTest, IntegerReadingIsClamped) {
    const std::pair<const wchar_t*, int32_t> cases[] = {{L"  42x", 42},
                                                        {L"+7", 7},
                                                        {L"abc", 0},
                                                        {L"", 0},
                                                        {L"99999999999", INT_MAX},
                                                        {L"-99999999999", INT_MIN},
                                                        {L"-2147483648", INT_MIN}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(NodeAttribute("n", text, 0).as_int(), expected) << text;
    // The leading space is skipped and reading ends at "z", leaving 1e-1, which is 0.1.
    EXPECT_EQ(NodeAttribute("f", L" 1e-1z", 0).as_float(), 0.1f);
    EXPECT_EQ(NodeAttribute("f", L"x", 0).as_float(), 0.0f);
}

TEST_F(NodeTree, SyntaxErrorsAndDeepNestingKeepWhatWasRead) {
    // The tag </x> does not close <b>, so reading ends there: a, b and c stay, d is never reached,
    // and a .bad file appears.
    XmlNodeReader broken(write("b.xml", "<root><a x=\"1\"/><b><c/></x><d/></root>"));
    ASSERT_TRUE(broken.find("root/a"));
    EXPECT_TRUE(broken.find("root/b/c"));
    EXPECT_FALSE(broken.find("root/d"));
    EXPECT_TRUE(std::filesystem::exists(path("b.xml.bad")));

    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<d>";
    XmlNodeReader nested(write("deep.xml", deep));
    int depth = 0;
    // Each level holds one element, so following the first child counts the levels kept out of the
    // 5000 written.
    for (const NodeList* list = &nested.nodes(); !list->empty(); list = &(*list)[0]->children)
        ++depth;
    EXPECT_EQ(depth, int(platform::kXmlDepthLimit));
    EXPECT_TRUE(nested.damaged());
    EXPECT_TRUE(std::filesystem::exists(path("deep.xml.bad")));
}

TEST_F(NodeTree, FindDoesNotBacktrackAndPathsCreateNodes) {
    XmlNodeReader reader(write("f.xml", "<r><a/><a><b/></a></r>"));
    // The search takes the first <a>, which is empty, and does not go on to the second one that
    // holds <b>.
    EXPECT_FALSE(reader.find("r/a/b"));
    EXPECT_TRUE(reader.find("r\\a"));
    EXPECT_FALSE(reader.find("r//a"));
    EXPECT_FALSE(reader.find(""));

    // Every part but the last reuses the first node; empty parts are skipped.
    const NodePtr made = reader.create_path("r//a/b");
    // The new b goes into the first <a>, so the path that failed above now finds it and r still
    // has two children.
    EXPECT_EQ(reader.find("r/a/b"), made);
    EXPECT_EQ(reader.nodes()[0]->children.size(), 2u);
    reader.create_path("r/a/b");
    // The last part is created anew on every call, so the first <a> now has two b nodes.
    EXPECT_EQ(reader.find("r/a")->children.size(), 2u);
    EXPECT_FALSE(reader.create_path("//"));

    reader.set_attribute("r/a", "k", L"old");
    // Setting a name again returns the node as before, yet reading the attribute still gives the
    // first value.
    EXPECT_EQ(reader.set_attribute("r/a", "k", L"new"), reader.find("r/a"));
    std::wstring value;
    reader.get_attribute("r/a", "k", value);
    EXPECT_EQ(value, L"old");
    reader.remove_attribute("r/a", "k");
    EXPECT_FALSE(reader.get_attribute("r/a", "k", value));
    EXPECT_FALSE(reader.set_attribute("", "k", L"v"));
}

TEST_F(NodeTree, FailedSaveLeavesThePreviousFile) {
    XmlNodeReader reader;
    reader.create_path("root");
    // A plain file stands where the save needs a folder, so the save must fail without touching it
    // or leaving another file behind.
    write("f.txt", "plain");
    EXPECT_FALSE(reader.save(path("f.txt/t.xml")));
    EXPECT_EQ(read(path("f.txt")), "plain");
    EXPECT_EQ(file_count(), 1u);

    // Missing folders are created.
    EXPECT_TRUE(reader.save(path("new/folder/t.xml")));
    EXPECT_EQ(file_count(), 2u);
}
