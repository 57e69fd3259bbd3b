#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "paklib/PakInterface.h"
#include "paklib/PakWriter.h"
#include "platform/files/xml_shape.h"
#include "platform/text/text.h"
#include "support/xml_shapes.h"
#include "utf16_file.h"
#include "velk/resources/XMLParser.h"

namespace fs = std::filesystem;
using Velk::XMLParser;
using Velk::XMLParserElement;

namespace {

class XmlTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("xml_test_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Write(const std::string& bytes) {
        // GCC 12 at -O3 reports an overlapping copy of 2^63 bytes inside std::string
        // here, which cannot happen (GCC bug 105329): silenced for this line only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        const std::string path = (dir / ("f" + std::to_string(++n) + ".xml")).string();
#pragma GCC diagnostic pop
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Every element as "kind:value{attrs}" joined by " | ", then "ERR:" and
    // the error message when the parse failed.
    std::string Trace(const std::string& bytes, XMLParser* used = nullptr) {
        XMLParser own;
        XMLParser& p = used ? *used : own;
        if (!p.OpenFile(Write(bytes)))
            return "open failed";
        std::wstring out;
        XMLParserElement e;
        while (p.ReadElement(&e)) {
            if (!out.empty())
                out += L" | ";
            out += std::to_wstring(e.kind) + L":" + e.value;
            if (!e.attributeOrder.empty()) {
                out += L"{";
                for (auto it : e.attributeOrder)
                    out += it->first + L"=" + it->second + L";";
                out += L"}";
            }
            if (!e.instruction.empty())
                out += L"[" + e.instruction + L"]";
        }
        if (p.HasError())
            out += L" ERR:" + p.GetErrorMessage();
        return platform::wide_to_utf8(out);
    }

    fs::path dir;
    int n = 0;
};

} // namespace

TEST_F(XmlTest, GrammarCases) {
    const std::pair<const char*, const char*> cases[] = {
        {"<a b=1 c = 2 d>x  y</a>", "1:a{b=1;c=2;d=;} | 3:x y | 2:a"},
        {"<a/>", "1:a | 2:a"},
        {"<a />", "1:a | 2:a"},
        {"<a b=c/>", "1:a{b=c;} | 2:a"},
        {"<a b=\"x/\">", "1:a{b=x/;}"}, // a quoted "/" belongs to the value
        {"<a b=\"x/\"\r\n  >", "1:a{b=x/;}"},
        {"<a b=\"x\"/>", "1:a{b=x;} | 2:a"},
        {"<a b=\"x/\"/>", "1:a{b=x/;} | 2:a"},
        {"<a b/>", "1:a{b/=;}"},
        {"<a b=\"x y=<>\" c='q'>", "1:a{b=x y=<>;c='q';}"},
        {"<r>&lt;&amp;lt;&#65;&nosuch;</r>", "1:r | 3:<&lt;&#65;&nosuch; | 2:r"},
        {"<r>A &cr;B</r>", "1:r | 3:A \nB | 2:r"},
        {"<r> \"a  <b>\" </r>", "1:r | 3:\"a  <b>\" | 2:r"},
        {"<a></b>", "1:a ERR:End 'b' Doesn't Match Start 'a'"},
        {"</a>", " ERR:Unexpected End"},
        {"<a", " ERR:Unexpected End of File"},
        {"<a></a>  \n", "1:a | 2:a"},
        {"<a><b</a>", "1:a ERR:Unexpected '<'"},
        {"x>", " ERR:Unexpected '>'"},
        {"<a>\x01</a>", "1:a ERR:Illegal Character"},
        {"<?xml version=1.0?><a/>", "4:xml[ version=1.0] | 1:a | 2:a"},
        {"<a/><!-- x --><b/>", "1:a | 2:a | 1:b | 2:b"},
        {"<a\xC3\xA9/>", "1:a\xC3\x83\xC2\xA9 | 2:a\xC3\x83\xC2\xA9"}, // no mark: bytes
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Trace(in), out) << in;
}

TEST_F(XmlTest, SectionPathsAndLines) {
    XMLParser p;
    ASSERT_TRUE(p.OpenFile(Write("<a>\n<b>t</b>\n</a>")));
    XMLParserElement e;
    std::vector<std::wstring> sections;
    while (p.ReadElement(&e))
        sections.push_back(e.section);
    EXPECT_FALSE(p.HasError());
    EXPECT_EQ(sections, (std::vector<std::wstring>{L"", L"a", L"a/b", L"a/b", L"a"}));
    EXPECT_EQ(p.GetLineNumber(), 3);
}

TEST_F(XmlTest, CommentsComeBackWhenAsked) {
    XMLParser p;
    p.returnComments = true;
    EXPECT_EQ(Trace("<a/><!-- x --><b/>", &p), "1:a | 2:a | 5:!--[x ] | 1:b | 2:b");
}

TEST_F(XmlTest, EncodingsGiveTheSameElements) {
    const std::wstring doc = L"<r k=\"\u00e9\">\U0001F600 z</r>";
    const std::string utf8 = "\xEF\xBB\xBF" + platform::wide_to_utf8(doc);
    const std::string expected = Trace(utf8);
    EXPECT_EQ(expected, "1:r{k=\xC3\xA9;} | 3:\xF0\x9F\x98\x80 z | 2:r");
    EXPECT_EQ(Trace(Utf16File(doc, false)), expected);
    EXPECT_EQ(Trace(Utf16File(doc, true)), expected);

    XMLParser p;
    ASSERT_TRUE(p.OpenFile(Write(utf8)));
    EXPECT_TRUE(p.IsUtf8());
    XMLParserElement e;
    ASSERT_TRUE(p.ReadElement(&e));
    ASSERT_TRUE(p.ReadElement(&e));
    EXPECT_EQ(e.value.size(), 3u); // U+1F600 is one character
    EXPECT_EQ(e.value[0], wchar_t(0x1F600));
}

TEST_F(XmlTest, DiskFilesKeepEveryByte) {
    // U+0D05 is the bytes 05 0D and the line feed 0A 00: a carriage return
    // and a line feed in the middle of 16-bit text.
    const std::string utf16 = Utf16File(L"<r>\u0D05\n</r>", false);
    EXPECT_EQ(Trace(utf16), "1:r | 3:\xE0\xB4\x85 | 2:r");
}

TEST_F(XmlTest, BadInputEndsCleanly) {
    const std::pair<std::string, const char*> cases[] = {
        {"\xEF\xBB\xBF<a>\x80</a>", "1:a ERR:Illegal Character"},
        {"\xEF\xBB\xBF<a>\xC0\x80</a>", "1:a ERR:Illegal Character"},     // overlong
        {"\xEF\xBB\xBF<a>\xED\xA0\x80</a>", "1:a ERR:Illegal Character"}, // surrogate
        {"\xEF\xBB\xBF<a x\xE2\x82", "ERR:Unexpected End of File"},       // cut in a tag
        {"\xEF\xBB\xBF<a>\xFE</a>", "1:a ERR:Illegal Character"},
        {std::string("\xFF\xFE<\0a\0/\0>\0<", 11), "1:a | 2:a"},           // odd length
        {std::string("\xFF\xFE<\0a\0/\0>\0\x3D\xD8<\0", 14), "1:a | 2:a"}, // lone surrogate
    };
    for (const auto& [in, out] : cases) {
        const std::string got = Trace(in);
        EXPECT_NE(got.find(out), std::string::npos) << got;
    }
    XMLParser p;
    EXPECT_FALSE(p.OpenFile((dir / "missing.xml").string()));
    EXPECT_TRUE(p.HasError());
    EXPECT_EQ(p.GetErrorMessage(), L"Unable to open file " + (dir / "missing.xml").wstring());
    EXPECT_EQ(p.GetLineNumber(), 0);
}

TEST_F(XmlTest, CrLfFilesReadTheSameOutOfAPakAndFromDisk) {
    const std::string text = "<a b='1'>\r\ntext\r\n</a>";
    delete paklib::get_pak_interface();
    auto* pak = new paklib::PakInterface;
    const std::string pakPath = (dir / "x.pak").string();
    paklib::WritePak(pakPath, {{"XML\\T.XML", text}});
    ASSERT_TRUE(pak->AddPakFile(pakPath));
    for (const std::string& source : {std::string("xml/t.xml"), Write(text)}) {
        XMLParser p;
        ASSERT_TRUE(p.OpenFile(source)) << source;
        XMLParserElement e;
        std::wstring all;
        while (p.ReadElement(&e))
            all += e.value + L";";
        EXPECT_FALSE(p.HasError()) << source;
        EXPECT_EQ(all, L"a;text;a;") << source;
        EXPECT_EQ(p.GetLineNumber(), 3) << source;
    }
    delete pak;
}

// A document past a bound ends in an error at the element that passes it,
// having handed out only the elements before it; one at the bounds reads
// whole. The bounds hold however the names are made: a name that holds a
// "/" leaves a part of itself in the section at its end tag, which still
// counts towards the path.
TEST_F(XmlTest, DocumentsPastTheShapeBoundsEndInAnError) {
    const std::size_t depth = platform::kXmlDepthLimit;
    const std::size_t elements = platform::kXmlElementLimit;
    // Each such element leaves "/a" behind: the 511th would make a path of
    // 1025 characters ("r", 510 times "/a", "/a/b").
    std::string slashed = "<r>";
    for (int i = 0; i < 600; ++i)
        slashed += "<a/b x=\"1\"></b>";
    // Names of 100 characters: "r" and ten of them make a path of 1011.
    const std::string long_name(100, 'n');
    const struct {
        const char* name;
        std::string text;
        std::size_t starts;
        std::string error;
    } cases[] = {
        {"as deep as allowed", qv_test::nested_xml("r", depth - 1), depth, ""},
        {"one level deeper", qv_test::nested_xml("r", depth), depth,
         "Elements nested too deeply (more than 128 levels)"},
        {"75,000 levels, under a megabyte", qv_test::nested_xml("r", 75000), depth,
         "Elements nested too deeply (more than 128 levels)"},
        {"a path of 1011 characters", qv_test::nested_xml("r", 10, long_name), 11, ""},
        {"a path of 1112 characters", qv_test::nested_xml("r", 11, long_name), 11,
         "Elements nested too deeply (a path of more than 1024 characters)"},
        {"slashes in names", slashed, 511,
         "Elements nested too deeply (a path of more than 1024 characters)"},
        {"as many elements as allowed", qv_test::wide_xml("r", elements - 1), elements, ""},
        {"one element more", qv_test::wide_xml("r", elements), elements, "Too many elements (more than 50000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XMLParser p;
        ASSERT_TRUE(p.OpenFile(Write(c.text)));
        XMLParserElement e;
        std::size_t starts = 0;
        while (p.ReadElement(&e))
            starts += e.kind == XMLParserElement::TYPE_START;
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(platform::wide_to_utf8(p.GetErrorMessage()), c.error);
        EXPECT_EQ(p.HasError(), !c.error.empty());
    }
}
