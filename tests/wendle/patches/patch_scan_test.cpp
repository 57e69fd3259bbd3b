/*
 * Tests the scan for installed patches at program start. The main test lays out paks and plain
 * folders in the user's patches folder and in the program's, runs check_installed_patches() once,
 * and checks three separate results: which patches are registered, which pak files can be opened,
 * and which XML files are merged. A patch may pass one of these and fail another. The second test
 * covers finding a descriptor in a pak and reading its game version.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "paklib/PakInterface.h"
#include "paklib/PakWriter.h"
#include "patches_fixture.h"
#include "platform/files/folders.h"
#include "wendle/patches/PatchScan.h"
#include "wendle/xml/PugiXmlNodeReader.h"

using namespace tavik::wendle::patches;
namespace fs = std::filesystem;

namespace {

std::string descriptor(const std::string& id, const std::string& version) {
    return "<root><patch id=\"" + id + "\" game_version=\"" + version +
           "\" patch_size=\"12\" url=\"http://x/" + id + ".pak\" name_en=\"Patch " + id +
           "\" desc_en=\"About " + id + "\"/></root>";
}
// The marker stands for the value before this patch, so the merged text records which patches took
// part and in what order: "base" becomes "base,7", then "base,7,9".
std::string vegetation(const std::string& n) {
    return "<root><a v=\"#prev_value#," + n + "\"/></root>";
}
// Reads at most 64 bytes, enough for the short texts used here. A file that cannot be opened gives
// "(missing)", which differs from an empty one.
std::string pak_text(const char* path) {
    paklib::PakFileHandle* f = paklib::pak_fopen(path, "rb");
    if (!f)
        return "(missing)";
    char buffer[64] = {};
    const std::size_t n = paklib::pak_fread(buffer, 1, sizeof buffer, f);
    paklib::pak_fclose(f);
    return std::string(buffer, n);
}

class PatchScanTest : public PatchesTest {
protected:
    void SetUp() override {
        // The base must run first: dir_ and patches_ are used right below.
        PatchesTest::SetUp();
        program_ = dir_ + "/prog";
        fs::create_directories(program_ + "/patches");
        fs::create_directories(patches_);
        old_folder_ = platform::current_folder();
        // The tests load files by relative names such as "xml/vegetation.xml", so the program
        // folder has to exist and be current before they run.
        platform::set_current_folder(program_);
        paklib::ClearFolderFiles();
    }
    void TearDown() override {
        // The current folder belongs to the whole process; left as it is, it would carry over into
        // later tests.
        platform::set_current_folder(old_folder_);
        PatchesTest::TearDown();
    }

    std::string program_;
    std::string old_folder_;
};

} // namespace

TEST_F(PatchScanTest, ServesRegistersAndMergesInstalledPatches) {
    paklib::WritePak(patches_ + "7.pak", {{"patches\\7\\patch.dat", descriptor("7", "1.03")},
                                          {"patches\\7\\xml\\vegetation.xml", vegetation("7")},
                                          {"data\\x.txt", "x from 7"}});
    // Version 1.031 is above the game's 1.030, so patch 8 is not registered, yet its data files
    // are served.
    paklib::WritePak(patches_ + "8.pak",
                     {{"patches\\8\\Patch.DAT", descriptor("8", "1.031")}, {"data\\y.txt", "y from 8"}});
    paklib::WritePak(patches_ + "bad.pak",
                     {{"patches\\bad\\patch.dat", "<root><patch id=\"bad\""}, {"data\\z.txt", "z"}});
    // A link to a file that does not exist: the folder lists it, but it cannot be opened. The scan
    // must log it and go on.
    fs::create_symlink(dir_ + "/nowhere.pak", patches_ + "gone.pak");
    paklib::WritePak(program_ + "/patches/9.pak", {{"patches\\9\\patch.dat", descriptor("9", "1.0")},
                                                   {"patches\\9\\xml\\vegetation.xml", vegetation("9")}});
    // Patches 10 and 11 are plain folders. 10 is merged but not registered; 11 asks for version
    // 2.0 and is not merged. The .svn folder has no descriptor and must be passed over.
    write_bytes(program_ + "/patches/10/patch.dat", descriptor("10", "1.0"));
    write_bytes(program_ + "/patches/10/xml/vegetation.xml", vegetation("10"));
    write_bytes(program_ + "/patches/11/patch.dat", descriptor("11", "2.0"));
    write_bytes(program_ + "/patches/11/xml/vegetation.xml", vegetation("11"));
    write_bytes(program_ + "/patches/.svn/xml/vegetation.xml", vegetation("svn"));
    write_bytes(program_ + "/xml/vegetation.xml", "<root><a v=\"base\"/></root>");

    check_installed_patches("en", program_);

    const std::vector<PatchInfo>& installed = installed_patches();
    ASSERT_EQ(installed.size(), 2u);
    EXPECT_EQ(installed[0].id, "7");
    EXPECT_EQ(installed[0].md5, md5_text(read_file(patches_ + "7.pak")));
    EXPECT_EQ(installed[0].file_name, "7.pak");
    EXPECT_EQ(installed[0].name, L"Patch 7");
    EXPECT_EQ(installed[0].description, L"About 7");
    EXPECT_EQ(installed[0].patch_size, 12u);
    EXPECT_EQ(installed[0].url, "http://x/7.pak");
    EXPECT_EQ(installed[1].id, "9");
    // A patch from the program's own folder has neither digest nor file name, unlike one from the
    // user's folder.
    EXPECT_EQ(installed[1].md5, "");
    EXPECT_EQ(installed[1].file_name, "");

    EXPECT_EQ(pak_text("data/x.txt"), "x from 7");
    EXPECT_EQ(pak_text("data/y.txt"), "y from 8"); // too new, yet served
    EXPECT_EQ(pak_text("data/z.txt"), "z");         // descriptor not XML, yet served

    tavik::wendle::xml::PugiXmlNodeReader reader;
    ASSERT_TRUE(reader.load("xml/vegetation.xml"));
    // 11 and svn are absent, and the user's patch comes before the program's.
    EXPECT_STREQ(reader.find_node("root/a").attribute("v").value(), "base,7,9,10");

    const std::string log = log_text();
    EXPECT_NE(log.find("Patch descriptor not readable: patches\\bad\\patch.dat"), std::string::npos) << log;
    EXPECT_NE(log.find("Patch pak skipped: "), std::string::npos) << log;
    EXPECT_NE(log.find("gone.pak"), std::string::npos);
}

TEST_F(PatchScanTest, DescriptorsAndTheirVersions) {
    paklib::WritePak(dir_ + "/none.pak", {{"data\\x.txt", "x"}});
    paklib::WritePak(dir_ + "/two.pak", {{"a\\PATCH.DAT", "1"}, {"b\\patch.dat", "2"}});
    write_bytes(dir_ + "/notapak.pak", "not a pak at all");
    EXPECT_EQ(find_patch_descriptor(dir_ + "/none.pak"), "");
    // The name comes back as the pak spells it, although the search ignores case.
    EXPECT_EQ(find_patch_descriptor(dir_ + "/two.pak"), "a\\PATCH.DAT");
    EXPECT_EQ(find_patch_descriptor(dir_ + "/notapak.pak"), "");
    EXPECT_EQ(find_patch_descriptor(dir_ + "/missing.pak"), "");

    // Text without a patch element, or that is not XML, reads as 1e9, far above the game's
    // version. A patch element whose version is absent or not a number reads as 0, which is below
    // it.
    const struct {
        const char* text;
        float version;
    } cases[] = {
        {"<root><patch game_version=\"1.03\"/></root>", 1.03f},
        {"<root><patch/></root>", 0.0f},
        {"<root><other/></root>", 1e9f},
        {"<root><patch game_version=\"abc\"/></root>", 0.0f},
        {"<root><patch", 1e9f},
    };
    for (const auto& c : cases) {
        // Written by full path but read by bare name, which works because SetUp made this folder
        // current.
        write_bytes(program_ + "/d.xml", c.text);
        EXPECT_EQ(read_patch_game_version("d.xml"), c.version) << c.text;
    }
    EXPECT_EQ(read_patch_game_version(""), 1e9f);
    EXPECT_EQ(read_patch_game_version("missing.xml"), 1e9f);
}
