// Property XML files: loading, writing and failed writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/files/file.h"
#include "platform/files/xml_shape.h"
#include "property_fixture.h"
#include "t/Exception.h"
#include "t/SafeWrite.h"
#include "tests/support/build_paths.h"
#include "wendle/properties/WendlePropertyManager.h"

using namespace tavik::properties;
using tavik::wendle::WendlePropertyManager;

namespace {

// Checks how WendlePropertyManager turns an XML file into a tree of property nodes and back.
// Fixtures that are only loaded are read in place, while those to be saved are first copied into
// the test's folder. Trees are compared as text lines made by dump, often after a second manager
// has loaded the saved file. The later tests cover missing, malformed and too deeply nested files,
// and a write that fails through the global safe-write hook, which has to be cleared again before
// the next save.
std::string fixture(const std::string& name) {
    return std::string(QV_TEST_DATA) + "/properties/" + name;
}

// "path: name=value, name=value" for every node, in path order.
std::vector<std::string> dump(const PropertyManager& m) {
    // Builds one string for a node, so a failed comparison shows the whole tree. The order comes
    // from nodes() and property_list(); nothing is sorted here, so the expected lists also pin
    // that order.
    std::vector<std::string> lines;
    for (const PropertiesPtr& node : m.nodes()) {
        std::string line = node->path() + ":";
        for (const PropertyPtr& p : node->property_list())
            line += " " + p->name() + "=" + p->effective_value();
        lines.push_back(line);
    }
    return lines;
}

class XmlFileTest : public PropertyTest {
protected:
    // Gives the test its own copy to save over, so the shared fixture keeps its contents.
    // copy_file throws if the target already exists, so a name can be copied once in a test.
    std::string copy_fixture(const std::string& name) {
        const std::string target = path(name);
        std::filesystem::copy_file(fixture(name), target);
        return target;
    }
};

// Elements without attributes get no node, which is why root and root/shop_items have no line. The
// second wave is empty too, yet it keeps its place in the list: the next one is wave.00003, not
// wave.00002.
const std::vector<std::string> kWorkedExample = {
    "root/shop_items/water: position=120; 45 dimensions=50; 50",
    "root/waves: waves_count=3",
    "root/waves/wave.00001: delay=5",
    "root/waves/wave.00003: delay=12",
    "root/waves/wave.00003/water: position=1; 2",
};

// The nodes of outside_format.xml.
const std::vector<std::string> kOutsideFormat = {
    "root/alpha: a=1",
    "root/dup: first=1",
    "root/dup/child: c=3",
    "root/fine.1234: kept=4",
    "root/list/item.00001: n=1",
    "root/other/item.00001: n=2",
    "root/other/item.00002: n=3",
    "root/text.color: kept=3",
    "root/zeta: z=1",
};

TEST_F(XmlFileTest, TheWorkedExampleLoadsAsFiveNodes) {
    WendlePropertyManager m;
    m.load(fixture("worked_example.xml"));
    EXPECT_EQ(dump(m), kWorkedExample);
    EXPECT_EQ(m.find_properties("root"), nullptr);
    EXPECT_EQ(m.find_properties("root/shop_items"), nullptr);
    EXPECT_EQ(m.find_properties("root/waves/wave.00002"), nullptr);
    EXPECT_FALSE(m.is_modified());
}

TEST_F(XmlFileTest, SavingWritesTheSameStructureSafely) {
    const std::string file = copy_fixture("worked_example.xml");
    {
        // The first manager lives in its own block, so it is gone before the file is read back and
        // loaded by another.
        WendlePropertyManager m;
        m.load(file);
        m.find_properties("root/waves")->own_property("waves_count")->set_value("4");
        m.save();
        EXPECT_FALSE(m.is_modified());
        EXPECT_TRUE(m.is_file_held());
    }
    const std::string text = read(file);
    // The file starts with the three bytes of the UTF-8 byte order mark.
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_LT(text.find("<shop_items>"), text.find("<waves "));
    EXPECT_NE(text.find("<waves waves_count=\"4\">"), std::string::npos);
    // The empty second wave has to be written as an empty item; without it the third would read
    // back as wave.00002.
    EXPECT_NE(text.find("<wave. />"), std::string::npos) << text;
    std::size_t items = 0;
    // Counts opening tags of list items. The dot in the pattern keeps the enclosing waves element
    // out, so the three positions give 3.
    for (std::size_t at = text.find("<wave."); at != std::string::npos;
         at = text.find("<wave.", at + 1))
        ++items;
    EXPECT_EQ(items, 3u);
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));

    WendlePropertyManager again;
    again.load(file);
    std::vector<std::string> expected = kWorkedExample;
    // Index 1 is the root/waves line, the one node that was changed.
    expected[1] = "root/waves: waves_count=4";
    EXPECT_EQ(dump(again), expected);

    // Nothing to write: a deleted file stays deleted.
    std::filesystem::remove(file);
    again.save();
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(XmlFileTest, OutOfFormatNamesAreSkippedAndDuplicatesKeepTheFirst) {
    WendlePropertyManager m;
    m.load(fixture("outside_format.xml"));
    EXPECT_EQ(dump(m), kOutsideFormat);
}

TEST_F(XmlFileTest, WritingSortsSiblingsAndKeepsListPositions) {
    const std::string file = copy_fixture("outside_format.xml");
    WendlePropertyManager m;
    m.load(file);
    // Steps that look like positions but are none are written as names.
    m.create_properties("root/x.abcde")->add_property(std::make_shared<Property>("v", "1"));
    m.create_properties("root/y.00000")->add_property(std::make_shared<Property>("v", "2"));
    m.create_properties("root/odd//path.x")->add_property(std::make_shared<Property>("v", "3"));
    PropertiesPtr transient = m.create_properties("root/t");
    transient->add_property(std::make_shared<Property>("v", "4"));
    // A transient value is left out of the file but its element is still written. On reading back,
    // the bare t has no attributes and so gives no node.
    transient->own_property("v")->set_transient(true);
    m.save();

    const std::string text = read(file);
    EXPECT_LT(text.find("<alpha"), text.find("<zeta"));
    EXPECT_NE(text.find("<x.abcde v=\"1\""), std::string::npos) << text;
    EXPECT_NE(text.find("<y.00000 v=\"2\""), std::string::npos);
    EXPECT_EQ(text.find("v=\"3\""), std::string::npos);
    EXPECT_EQ(text.find("v=\"4\""), std::string::npos);
    EXPECT_NE(text.find("<t />"), std::string::npos);

    // They read back: only five digits are taken for a position.
    WendlePropertyManager again;
    again.load(file);
    std::vector<std::string> expected = kOutsideFormat;
    // Both names sort between root/text.color and root/zeta, so they go in just before the last
    // line.
    expected.insert(expected.end() - 1, {"root/x.abcde: v=1", "root/y.00000: v=2"});
    EXPECT_EQ(dump(again), expected);
}

TEST_F(XmlFileTest, AMissingFileIsAnEmptyTreeCreatedByTheFirstSave) {
    const std::string file = path("sub/folder/new.xml");
    WendlePropertyManager m;
    m.load(file);
    EXPECT_TRUE(m.nodes().empty());
    EXPECT_FALSE(m.is_file_held());
    // Nothing has changed since the load, so this save creates no file. Once a property is added,
    // the next save makes the missing folders as well as the file, and from then on the file is
    // held.
    m.save();
    EXPECT_FALSE(std::filesystem::exists(file));
    m.create_properties("root/a")->add_property(std::make_shared<Property>("k", "v"));
    m.save();
    EXPECT_EQ(read(file),
              "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<root>\n  <a k=\"v\" />\n</root>\n");
    EXPECT_TRUE(m.is_file_held());
}

TEST_F(XmlFileTest, AMalformedFileRaisesTheReadersError) {
    const std::string file = write("broken.xml", "<root><a x=\"1\"></root>");
    WendlePropertyManager m;
    try {
        m.load(file);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        // rfind with position 0 can match at the start alone, so this checks that the message
        // begins with the given text.
        EXPECT_EQ(std::string(e.what()).rfind("Error loading " + file + " error offset: ", 0), 0u)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("error description: "), std::string::npos);
    }
    EXPECT_FALSE(m.is_file_held());
    m.create_properties("root/b")->add_property(std::make_shared<Property>("k", "v"));
    // The failed load has moved the file to the ".bad" name. A save after that, even with a new
    // property in the tree, must not put a file back at the old path.
    m.save();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(read(file + ".bad"), "<root><a x=\"1\"></root>");
}

TEST_F(XmlFileTest, NestingPastTheBoundFailsLikeAMalformedFile) {
    // Two levels, for example, give root, a, a and b, which is four elements deep: the levels plus
    // 2.
    const auto nested = [](int levels) {
        std::string text = "<root>";
        for (int i = 0; i < levels; ++i)
            text += "<a>";
        text += "<b x=\"1\"/>";
        for (int i = 0; i < levels; ++i)
            text += "</a>";
        return text + "</root>";
    };
    const std::string deep = write("deep.xml", nested(20000));
    WendlePropertyManager m;
    try {
        m.load(deep);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Error loading " + deep + " error offset: ", 0), 0u)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("Elements nested too deeply"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(std::filesystem::exists(deep + ".bad"));

    // The root, the levels and the innermost element: the deepest file read.
    const int levels = int(platform::kXmlDepthLimit) - 2;
    WendlePropertyManager fits;
    fits.load(write("fits.xml", nested(levels)));
    std::string path = "root";
    for (int i = 0; i < levels; ++i)
        path += "/a";
    ASSERT_NE(fits.find_properties(path + "/b"), nullptr);
}

TEST_F(XmlFileTest, AFailedWriteKeepsTheFileAndTellsOnce) {
    const std::string file = copy_fixture("worked_example.xml");
    const std::string original = read(file);
    WendlePropertyManager m;
    m.load(file);
    m.find_properties("root/waves")->own_property("waves_count")->set_value("9");
    // Returning true makes the save fail at that step, here before the original file has been
    // touched. The hook is global, so it is cleared right after the save.
    tavik::set_safe_write_hook([](tavik::SafeWriteStep step, const std::string&) {
        return step == tavik::SafeWriteStep::write_temporary; // the disk is full
    });
    EXPECT_NO_THROW(m.save());
    tavik::set_safe_write_hook(nullptr);
    EXPECT_EQ(read(file), original);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Properties was not saved: " + file);
    EXPECT_EQ(boxes_[0].caption, "Error");
    EXPECT_EQ(boxes_[0].flags, platform::MB_ICONASTERISK);
    // The failed save still clears the modified mark, so the same change is not tried or reported
    // a second time. The value set below marks the tree as modified again, and that save goes
    // through.
    EXPECT_FALSE(m.is_modified());
    EXPECT_TRUE(m.is_file_held());

    // A folder at the temporary file's name stops no save, and stays.
    std::filesystem::create_directories(file + ".tmp/inside");
    m.find_properties("root/waves")->own_property("waves_count")->set_value("8");
    m.save();
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_NE(read(file).find("<waves waves_count=\"8\">"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(file + ".tmp/inside"));
}

TEST_F(XmlFileTest, AReadOnlyFileIsMadeWritableBeforeItIsReplaced) {
    const std::string file = copy_fixture("worked_example.xml");
    ::chmod(file.c_str(), 0444);
    WendlePropertyManager m;
    m.load(file);
    m.find_properties("root/waves")->own_property("waves_count")->set_value("5");
    m.save();
    // The struct keyword is needed because stat also names the function called below.
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    EXPECT_NE(read(file).find("waves_count=\"5\""), std::string::npos);
    EXPECT_TRUE(boxes_.empty());
}

} // namespace
