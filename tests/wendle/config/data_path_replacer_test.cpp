/*
 * Checks how data folder names in paths are replaced, first on plain strings, then through the
 * maker functions, which hand out a replacer only when a matching folder exists on disk. The
 * string cases touch no files. The maker cases create relative folders under the fixture's
 * directory, which is the current folder while they run.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "paklib/PakInterface.h"
#include "platform/files/folders.h"
#include "wendle/config/DataPathReplacer.h"
#include "wendle/wendle_fixture.h"

using tavik::wendle::DataPathReplacer;

TEST(DataPathReplacer, FirstDataFolderOfEachFormBecomesTheFolder) {
    // Each form is replaced once, at its first place: with "data", both data_low and data_high
    // change in one path, while with "F" the second data/ stays.
    const struct {
        const char* folder;
        const char* path;
        const char* expected;
    } cases[] = {
        {"data_low", "data_high/x.png", "data_low/x.png"},
        {"F", "a/data/b/data/c", "a/F/b/data/c"},
        {"data_low", "data\\x.png", "data_low/x.png"},
        {"data/en", "data/sounds/a.ogg", "data/en/sounds/a.ogg"},
        {"data", "data_low/a/data_high/b", "data/a/data/b"},
        {"data_low", "Data/x.png", "Data/x.png"}, // case must match
        {"data_low", "images/x.png", "images/x.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataPathReplacer(c.folder).localize(c.path), c.expected) << c.path;
}

class DataPathMakersTest : public WendleTest {
protected:
    void SetUp() override {
        WendleTest::SetUp();
        old_ = platform::current_folder();
        // Needs dir_ from the base SetUp, and old_ saved beforehand for TearDown to return to.
        platform::set_current_folder(dir_);
        paklib::ClearFolderFiles();
    }
    void TearDown() override {
        platform::set_current_folder(old_);
        WendleTest::TearDown();
    }
    std::string old_;
};

TEST_F(DataPathMakersTest, ReplacersOnlyForFoldersThatExist) {
    using namespace tavik::wendle;
    EXPECT_EQ(make_language_replacer("en"), nullptr);
    EXPECT_EQ(make_language_replacer(""), nullptr);
    EXPECT_EQ(make_quality_replacer(0), nullptr);
    std::filesystem::create_directories(dir_ + "/data/en");
    std::filesystem::create_directories(dir_ + "/data-de");
    std::filesystem::create_directories(dir_ + "/data_low");
    ASSERT_NE(make_language_replacer("en"), nullptr);
    EXPECT_EQ(make_language_replacer("en")->localize("data/sounds/a.ogg"), "data/en/sounds/a.ogg");
    ASSERT_NE(make_language_replacer("de"), nullptr);
    EXPECT_EQ(make_language_replacer("de")->folder(), "data-de");
    // Quality 0 gives no replacer even though data_low now exists.
    EXPECT_EQ(make_quality_replacer(0), nullptr);
    ASSERT_NE(make_quality_replacer(1), nullptr);
    EXPECT_EQ(make_quality_replacer(1)->folder(), "data_low");
    EXPECT_EQ(make_quality_replacer(2), nullptr);
}
