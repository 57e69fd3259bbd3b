/*
 * Exercises a reader that loads an XML file into a pugixml document, finds or creates elements by
 * path, converts attributes between UTF-8 and wide text, and saves in the encoding it loaded.
 * Overlays are further XML files registered for a path through static calls; they are merged when
 * a reader later loads that path, so registration has to come first. The registry outlives each
 * reader, and the separate folder of each test keeps the registered paths apart.
 */
#include <pugixml.hpp>

#include <stdexcept>

#include "platform/text/text.h"
#include "wendle/wendle_fixture.h"
#include "wendle/xml/PugiXmlNodeReader.h"

using tavik::wendle::xml::PugiXmlNodeReader;

namespace {

using PugiReader = WendleTest;

int count_children(const pugi::xml_node& node, const char* name) {
    int n = 0;
    for (const pugi::xml_node& c : node.children(name))
        (void)c, ++n;
    return n;
}

// Joins the attribute's values over all children of that name, in document order. A child without
// the attribute adds just ";", because pugixml reads an absent attribute as empty text, so the
// positions stay visible.
std::string attribute_list(const pugi::xml_node& parent, const char* child, const char* attr) {
    std::string out;
    for (const pugi::xml_node& c : parent.children(child))
        out += std::string(c.attribute(attr).value()) + ";";
    return out;
}

} // namespace

// A missing file is no error: load() answers true with an empty document, and saving that gives
// UTF-8 with its mark.
TEST_F(PugiReader, MissingFileIsAnEmptyDocumentSavedAsUtf8WithMark) {
    PugiXmlNodeReader reader;
    EXPECT_TRUE(reader.load(path("missing.xml")));
    EXPECT_FALSE(reader.root().first_child());
    ASSERT_TRUE(reader.save(path("out.xml")));
    EXPECT_EQ(read(path("out.xml")).substr(0, 3), kBom);

    // An empty file, which has no element at all, is an empty document too.
    PugiXmlNodeReader empty(write("empty.xml", ""));
    EXPECT_FALSE(empty.root().first_child());
}

// Offset 8 in "<a><b></a>" is the name inside "</a>", the first byte that cannot match the open
// <b>.
TEST_F(PugiReader, MalformedFileRaisesTheLoadError) {
    const std::string bad = write("bad.xml", "<a><b></a>");
    PugiXmlNodeReader reader;
    try {
        reader.load(bad);
        FAIL() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Error loading " + bad +
                      " error offset: 8 error description: Start-end tags mismatch");
    }
    // The rejected text is also copied to a file beside it with ".bad" added to the name.
    EXPECT_EQ(read(bad + ".bad"), "<a><b></a>");
}

TEST_F(PugiReader, SavesIndentedAndKeepsTheLoadedEncoding) {
    const std::string file = write("doc.xml", kBom + "<root><a v=\"1\"><b/></a></root>");
    PugiXmlNodeReader reader(file);
    // Saving adds the declaration and indents by two spaces.
    ASSERT_TRUE(reader.save(path("copy.xml")));
    EXPECT_EQ(read(path("copy.xml")),
              kBom +
                  "<?xml version=\"1.0\"?>\n<root>\n  <a v=\"1\">\n    <b />\n  </a>\n</root>\n");

    // A UTF-16 file is written back as UTF-16 with its mark.
    const std::string utf16 = std::string("\xFF\xFE<\0r\0/\0>\0", 10);
    PugiXmlNodeReader wide(write("wide.xml", utf16));
    ASSERT_TRUE(wide.save(path("wide_copy.xml")));
    // The literal holds a zero byte, so its length is given; without it the string would end after
    // "<".
    EXPECT_EQ(read(path("wide_copy.xml")).substr(0, 4), std::string("\xFF\xFE<\0", 4));

    // U+0D05 is the bytes 05 0D, the line feed 0A 00: every byte counts.
    const std::string file16 =
        write("r16.xml", "\xFF\xFE" + platform::utf16le_from_wide(L"<r><b>\u0D05\n</b></r>"));
    PugiXmlNodeReader r16(file16);
    // U+0D05 is E0 B4 85 in UTF-8, so the text survived the conversion byte for byte.
    EXPECT_EQ(std::string(r16.find_node("r/b").child_value()), "\xE0\xB4\x85\n");
    // No ".bad" copy: the file was accepted as it stood.
    EXPECT_FALSE(std::filesystem::exists(file16 + ".bad"));
}

TEST_F(PugiReader, SaveThatCannotBeWrittenReturnsFalseAndLeavesNothing) {
    write("f.txt", "plain");
    PugiXmlNodeReader reader;
    reader.create_path("root");
    // f.txt is a plain file, so nothing can be created beneath it.
    EXPECT_FALSE(reader.save(path("f.txt/c.xml")));
    EXPECT_EQ(read(path("f.txt")), "plain");
    // Only f.txt is left, so the failed save dropped any temporary file too.
    EXPECT_EQ(file_count(), 1u);
}

TEST_F(PugiReader, AttributesReadSetAndRemoveAsWideText) {
    PugiXmlNodeReader reader(write("a.xml", "<root><item name=\"caf\xC3\xA9\"/></root>"));
    std::wstring value;
    ASSERT_TRUE(reader.get_attribute("root/item", "name", value));
    EXPECT_EQ(value, L"caf\u00e9");
    EXPECT_TRUE(reader.get_attribute("root/item", std::wstring(L"name"), value));
    // A missing attribute and a missing element both answer false, without an error.
    EXPECT_FALSE(reader.get_attribute("root/item", "other", value));
    EXPECT_FALSE(reader.get_attribute("root/none", "name", value));

    // Setting creates the element; an existing attribute keeps its value and
    // is never doubled (the saved file would not load again).
    reader.set_attribute("root/new/deep", "x", L"\u20ac1");
    reader.set_attribute("root/item", "name", L"other");
    ASSERT_TRUE(reader.get_attribute("root/new/deep", "x", value));
    EXPECT_EQ(value, L"\u20ac1");
    reader.get_attribute("root/item", "name", value);
    EXPECT_EQ(value, L"caf\u00e9");
    ASSERT_TRUE(reader.save(path("b.xml")));
    EXPECT_NO_THROW(PugiXmlNodeReader again(path("b.xml")));

    reader.remove_attribute("root/item", "name");
    // Removing from an element that does not exist must do nothing.
    reader.remove_attribute("root/none", "name");
    EXPECT_FALSE(reader.get_attribute("root/item", "name", value));

    // Node and attribute handles refer to the reader's own document, so the changes made through
    // them below are seen by the next find_node().
    pugi::xml_node item = reader.find_node("root/item");
    EXPECT_EQ(tavik::wendle::xml::wide_name(item), L"item");
    pugi::xml_attribute a = item.append_attribute("w");
    tavik::wendle::xml::set_wide_value(a, L"\u00fc");
    EXPECT_EQ(std::string(a.value()), "\xC3\xBC");
    EXPECT_EQ(tavik::wendle::xml::wide_value(a), L"\u00fc");
    tavik::wendle::xml::set_wide_name(item, L"b\u00e4r");
    EXPECT_TRUE(reader.find_node("root/b\xC3\xA4r"));
}

// The first <a> has no <b>, so a search that settled on the first match of each part would fail;
// it has to go back and try the second <a>. Empty parts and "." are passed over, ".." goes up, and
// an empty path is the document itself.
TEST_F(PugiReader, FindNodeBacktracksToLaterSiblings) {
    PugiXmlNodeReader reader(write("f.xml", "<r><a/><a><b id=\"2\"/></a></r>"));
    EXPECT_STREQ(reader.find_node("r/a/b").attribute("id").value(), "2");
    EXPECT_STREQ(reader.find_node("/r//a/./b").attribute("id").value(), "2");
    EXPECT_STREQ(reader.find_node("r/a/b/..").name(), "a");
    EXPECT_EQ(reader.find_node(""), reader.root());
    EXPECT_FALSE(reader.find_node("r/c"));
    const pugi::xml_node r = reader.find_node("r");
    EXPECT_STREQ(tavik::wendle::xml::find_node(r, "a/b").attribute("id").value(), "2");
}

// Existing elements are reused up to the last part, which is always added: a second <b> appears
// under the one <a>. A backslash separates parts just like "/".
TEST_F(PugiReader, CreatePathReusesAllButTheLastPart) {
    PugiXmlNodeReader reader(write("c.xml", "<a><b/></a>"));
    EXPECT_TRUE(reader.create_path("a\\b"));
    EXPECT_EQ(count_children(reader.find_node("a"), "b"), 2);
    EXPECT_EQ(count_children(reader.root(), "a"), 1);

    PugiXmlNodeReader fresh;
    // An empty part makes the call fail, but the <x> made before it was reached stays in the
    // document.
    EXPECT_FALSE(fresh.create_path("x//y"));
    EXPECT_TRUE(fresh.find_node("x"));
    EXPECT_FALSE(fresh.find_node("x/y"));
    EXPECT_FALSE(fresh.create_path(""));
}

// Positions count from 1. Asking for item[3] when one exists appends two and returns the last, so
// the index can always be found afterwards.
TEST_F(PugiReader, CreateIndexedPathFillsPositionsAndRefusesOtherSuffixes) {
    PugiXmlNodeReader reader(write("i.xml", "<root><item/></root>"));
    const pugi::xml_node root = reader.find_node("root");
    pugi::xml_node third = reader.create_indexed_path("root/item[3]");
    ASSERT_TRUE(third);
    EXPECT_EQ(count_children(root, "item"), 3);
    EXPECT_EQ(third, root.last_child());
    // An existing position appends nothing.
    EXPECT_EQ(reader.create_indexed_path("root/item[2]"), root.first_child().next_sibling());
    EXPECT_EQ(count_children(root, "item"), 3);

    // Every refused path must leave the document as it was. The first part would already match or
    // be created before the bad suffix is reached, so the whole path has to be checked before the
    // first element is added; the huge index must not even leave <zz> behind.
    for (const char* bad : {"root/item[0]", "root/item[x]", "root/item[-1]", "root/item[1]x",
                            "root/[1]", "root//item", "root/item[last()]", "root/a|b", "root/@id",
                            "root/item[1", "root/item]1[", "zz/item[99999999]"}) {
        EXPECT_FALSE(reader.create_indexed_path(bad)) << bad;
        EXPECT_EQ(count_children(root, "item"), 3) << bad;
        EXPECT_FALSE(reader.find_node("zz")) << bad;
        EXPECT_EQ(count_children(reader.root(), "root"), 1) << bad;
    }
    // New elements at every level.
    pugi::xml_node made = reader.create_indexed_path("top/list./row[2]");
    ASSERT_TRUE(made);
    // A dot at the end of a name is part of the name here.
    EXPECT_EQ(count_children(reader.find_node("top/list."), "row"), 2);
}

// An overlay element is merged into the first one of the same name, or appended if there is none.
// "#prev_value#" stands for the value the attribute had before: "old" turns "#prev_value#_x" into
// "old_x", and with no earlier value it becomes empty. Names ending in a dot are list entries and
// are appended even when one exists.
TEST_F(PugiReader, OverlaysMergeAttributesAndAppendNewElements) {
    write("xml/f.xml", "<root><a v=\"old\"/><a v=\"second\"/><list><item. n=\"0\"/></list></root>");
    write("patch.xml", "<root><a v=\"#prev_value#_x\" u=\"#prev_value#new\"/>"
                       "<b w=\"#prev_value#y\"><c z=\"#prev_value#\"/></b>"
                       "<list><item. n=\"1\"/><item. n=\"2\"/></list></root>");
    write("broken.xml", "<root><a v=\"broken\"></root>");
    const std::string slashed = path("xml/f.xml");
    std::string backslashed = slashed;
    for (char& c : backslashed)
        if (c == '/')
            c = '\\';
    // The overlays are registered with backslashes and the file is loaded with "/", and they still
    // meet. A missing, malformed or empty overlay path is skipped without an error and does not
    // stop the good one after it.
    PugiXmlNodeReader::register_overlay(backslashed, path("missing.xml"));
    PugiXmlNodeReader::register_overlay(backslashed, path("broken.xml"));
    PugiXmlNodeReader::register_overlay(backslashed, "");
    PugiXmlNodeReader::register_overlay(backslashed, path("patch.xml"));

    PugiXmlNodeReader reader(slashed);
    const pugi::xml_node root = reader.find_node("root");
    // Only the first <a> takes the overlay's values; the second keeps "second" and gets no `u`.
    EXPECT_EQ(attribute_list(root, "a", "v"), "old_x;second;");
    EXPECT_EQ(attribute_list(root, "a", "u"), "new;;");
    EXPECT_STREQ(reader.find_node("root/b").attribute("w").value(), "y");
    EXPECT_STREQ(reader.find_node("root/b/c").attribute("z").value(), "");
    EXPECT_EQ(root.last_child(), reader.find_node("root/b"));
    // Both overlay items follow the existing one in order, instead of changing its `n`.
    EXPECT_EQ(attribute_list(reader.find_node("root/list"), "item.", "n"), "0;1;2;");

    // Loaded under the backslash form, the file gets no overlay.
    PugiXmlNodeReader plain(backslashed);
    EXPECT_STREQ(plain.find_node("root/a").attribute("v").value(), "old");
    EXPECT_FALSE(plain.find_node("root/b"));
}

TEST_F(PugiReader, AnOverlayWhoseValuesGrowPastTheirBoundIsNotMerged) {
    // Each element matches the same one, and doubles its value.
    std::string doubling = "<root><b n=\"1\"/>";
    for (int i = 0; i < 64; ++i)
        doubling += "<a v=\"#prev_value##prev_value#\"/>";
    write("base.xml", "<root><a v=\"0123456789\"/></root>");
    write("doubling.xml", doubling + "</root>");
    write("later.xml", "<root><a w=\"later\"/></root>");
    // Merged in full, ten characters doubled 64 times would need 10 * 2^64 bytes, so the merge has
    // to stop at a bound.
    PugiXmlNodeReader::register_overlay(path("base.xml"), path("doubling.xml"));
    PugiXmlNodeReader::register_overlay(path("base.xml"), path("later.xml"));
    PugiXmlNodeReader reader(path("base.xml"));
    // Nothing of the refused overlay is kept; the next one still merges.
    EXPECT_STREQ(reader.find_node("root/a").attribute("v").value(), "0123456789");
    // <b> comes before the doubling elements in the overlay, so its absence shows that the early
    // part of the merge was dropped as well.
    EXPECT_FALSE(reader.find_node("root/b"));
    EXPECT_STREQ(reader.find_node("root/a").attribute("w").value(), "later");
}

// Matching by name has to hold for ten thousand siblings and as many attributes on one element.
// Scanning all siblings for each overlay element could take up to 10000 * 10000 comparisons.
TEST_F(PugiReader, AnOverlayOfManySiblingsAndAttributesMergesEachByName) {
    constexpr int kCount = 10000;
    std::string base = "<root>", overlay = "<root>";
    std::string attributes;
    for (int i = 0; i < kCount; ++i) {
        const std::string n = std::to_string(i);
        base += "<c" + n + " v=\"" + n + "\"/>";
        overlay += "<c" + n + " v=\"#prev_value#+\"/>";
        attributes += " x" + n + "=\"" + n + "\"";
    }
    // The second <c0> comes last, so it shows that the match is the first element of a name and
    // not the latest.
    write("base.xml", base + "<c0 v=\"second\"/></root>");
    // Two equal <many> elements, neither of them in the base file: the first is added and the
    // second must then find it.
    write("many.xml", overlay + "<many" + attributes + "/><many" + attributes + "/></root>");
    PugiXmlNodeReader::register_overlay(path("base.xml"), path("many.xml"));
    PugiXmlNodeReader reader(path("base.xml"));
    EXPECT_STREQ(reader.find_node("root/c0").attribute("v").value(), "0+");
    EXPECT_STREQ(reader.find_node("root/c9999").attribute("v").value(), "9999+");
    EXPECT_EQ(attribute_list(reader.find_node("root"), "c0", "v"), "0+;second;");
    // The second <many> matches the first, which the overlay added.
    EXPECT_EQ(count_children(reader.find_node("root"), "many"), 1);
    EXPECT_STREQ(reader.find_node("root/many").attribute("x9999").value(), "9999");
}

// The 3000 nested elements sit below a root whose attribute differs from the base. As `a` stays
// "1", the overlay is refused as a whole, not cut off at some depth after its upper levels were
// merged.
TEST_F(PugiReader, AnOverlayNestedTooDeeplyIsNotMerged) {
    std::string deep;
    for (int i = 0; i < 3000; ++i)
        deep += "<d>";
    for (int i = 0; i < 3000; ++i)
        deep += "</d>";
    write("base.xml", "<root a=\"1\"/>");
    write("deep.xml", "<root a=\"2\">" + deep + "</root>");
    PugiXmlNodeReader::register_overlay(path("base.xml"), path("deep.xml"));
    PugiXmlNodeReader reader(path("base.xml"));
    EXPECT_STREQ(reader.find_node("root").attribute("a").value(), "1");
    EXPECT_FALSE(reader.find_node("root/d"));
}
