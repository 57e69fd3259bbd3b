// What start-up reads from the data: the language and the publisher folder,
// read again at every call from the folder and paks of the moment.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game/session/game_fixture.h"
#include "game/session/settings/StartupValues.h"
#include "paklib/PakInterface.h"

namespace fs = std::filesystem;

namespace {

class StartupValuesTest : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        old_ = fs::current_path();
        fs::current_path(dir_);
        // Relative paths reach this folder on disk, whatever ran before.
        paklib::ClearFolderFiles();
    }
    void TearDown() override {
        fs::current_path(old_);
        GameTest::TearDown();
    }
    fs::path old_;
};

} // namespace

TEST_F(StartupValuesTest, ReadFromTheDataEachTime) {
    using tavik::quorvanel::read_startup_values;
    // This folder holds neither "xml/language_id.xml" nor "xml/publisher.xml".
    EXPECT_EQ(read_startup_values().language_id, "");
    EXPECT_EQ(read_startup_values().publisher_folder, "");
    const auto write = [](const char* language, const char* publisher) {
        fs::create_directories("xml");
        std::ofstream("xml/language_id.xml")
            << "<settings><language lang=\"" << language << "\"/></settings>";
        std::ofstream("xml/publisher.xml")
            << "<publisher><path folder=\"" << publisher << "\"/></publisher>";
    };
    write("de", "Other Games");
    EXPECT_EQ(read_startup_values().language_id, "de");
    EXPECT_EQ(read_startup_values().publisher_folder, "Other Games");
    // A reading keeps nothing for the next one.
    write("fr", "Third Games");
    EXPECT_EQ(read_startup_values().language_id, "fr");
    EXPECT_EQ(read_startup_values().publisher_folder, "Third Games");
    fs::remove_all("xml");
    EXPECT_EQ(read_startup_values().language_id, "");
    // The fixture folder names only its language.
    fs::current_path(old_);
    EXPECT_EQ(read_startup_values().language_id, "en");
    EXPECT_EQ(read_startup_values().publisher_folder, "");
}
