// Damaged files read through the pak layer: the program's own files in a pak
// are never touched, the player's disk files are set aside.
#include <gtest/gtest.h>

#include <filesystem>

#include "paklib/PakInterface.h"
#include "paklib/PakWriter.h"
#include "platform/files/folders.h"
#include "wendle/files/DamagedFiles.h"
#include "wendle/wendle_fixture.h"

namespace {

class DamagedFilesTest : public WendleTest {
protected:
    // The working folder changes first, because the tests pass relative names such as
    // config/own.xml. A fresh interface then starts without paks from earlier tests; its
    // constructor makes it the one get_pak_interface() returns, so the pointer isn't kept here.
    void SetUp() override {
        WendleTest::SetUp();
        old_ = platform::current_folder();
        platform::set_current_folder(dir_);
        delete paklib::get_pak_interface();
        new paklib::PakInterface;
    }
    void TearDown() override {
        delete paklib::get_pak_interface();
        new paklib::PakInterface; // as the program starts
        platform::set_current_folder(old_);
        WendleTest::TearDown();
    }
    std::string old_;
};

TEST_F(DamagedFilesTest, OnlyAFileOutsideThePaksIsSetAside) {
    // The pak entry is spelled with a backslash and asked for with a slash below; both must name
    // the same file.
    paklib::WritePak(path("data.pak"), {{"config\\held.xml", "<broken"}});
    ASSERT_TRUE(paklib::get_pak_interface()->AddPakFile(path("data.pak")));
    write("config/held.xml", "<broken on disk too");
    write("config/own.xml", "<broken");

    // The stale text shows that kept is emptied when nothing is moved, although the call still
    // returns true.
    std::string kept = "stale";
    EXPECT_TRUE(tavik::wendle::set_aside_bad_disk_file("config/held.xml", &kept));
    EXPECT_EQ(kept, "");
    EXPECT_EQ(read(path("config/held.xml")), "<broken on disk too");
    EXPECT_FALSE(std::filesystem::exists(path("config/held.xml.bad")));

    EXPECT_TRUE(tavik::wendle::set_aside_bad_disk_file("config/own.xml", &kept));
    // The reported name stays relative, like the name passed in.
    EXPECT_EQ(kept, "config/own.xml.bad");
    EXPECT_FALSE(std::filesystem::exists(path("config/own.xml")));
    EXPECT_EQ(read(path("config/own.xml.bad")), "<broken");
}

} // namespace
