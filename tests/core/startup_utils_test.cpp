/*
 * Checks three start-up helpers by their visible results: the text form of a new Guid, the dump
 * name derived from a program path, and the entries a directory pattern yields. The dump's name
 * and suffix are settings that outlast a call, so the order of the setter calls matters. The
 * listing test works in a directory named after its process id, which keeps parallel runs apart.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "t/DirectoryListing.h"
#include "t/Guid.h"
#include "t/Minidump.h"

namespace fs = std::filesystem;

namespace {

TEST(Guid, RegistryTextForm) {
    std::ostringstream a, b;
    tavik::write_guid(a, tavik::new_guid());
    tavik::write_guid(b, tavik::new_guid());
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(a.str().size(), 38u);
    EXPECT_TRUE(std::regex_match(
        a.str(), std::regex("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}")))
        << a.str();
    EXPECT_NE(a.str(), b.str());
}

TEST(Minidump, NameOfTheProgram) {
    EXPECT_EQ(tavik::minidump_name("/opt/q.v/quorvanel"), "quorvanel.dmp");
    EXPECT_EQ(tavik::minidump_name("C:\\games\\x.exe"), "x.dmp");
    EXPECT_EQ(tavik::minidump_name(""), "minidump.dmp");
    tavik::set_minidump_suffix("_1");
    EXPECT_EQ(tavik::minidump_name("/p/x"), "x_1.dmp");
    // A set name replaces the derived one whole: the suffix "_1" is still set here but does not
    // appear.
    tavik::set_minidump_name("crash.dmp");
    EXPECT_EQ(tavik::minidump_name("/p/x"), "crash.dmp");
    tavik::set_minidump_name("");
    tavik::set_minidump_suffix("");
}

TEST(DirectoryListing, FilesFoldersAndNothing) {
    std::string dir = ::testing::TempDir() + "qv_listing_" + std::to_string(::getpid());
    fs::remove_all(dir);
    fs::create_directories(dir + "/Sub");
    std::ofstream(dir + "/a.DMO") << "x";
    std::ofstream(dir + "/b.txt") << "x";
    auto names = [&](const std::string& pattern, int flags) {
        std::set<std::string> out;
        tavik::DirectoryListing listing(pattern, flags);
        for (auto it = listing.begin(); it != listing.end(); it.next())
            out.insert(it.name());
        return out;
    };
    EXPECT_EQ(names(dir + "/*.*", tavik::kListFiles), (std::set<std::string>{"a.DMO", "b.txt"}));
    EXPECT_EQ(names(dir + "/*", tavik::kListFolders), (std::set<std::string>{".", "..", "Sub"}));
    // The pattern ignores case, so "*.dmo" finds "a.DMO".
    EXPECT_EQ(names(dir + "/*.dmo", tavik::kListFiles), (std::set<std::string>{"a.DMO"}));
    tavik::DirectoryListing none(dir + "/*.zzz", 3);
    EXPECT_TRUE(none.begin() == none.end());
    fs::remove_all(dir);
}

} // namespace
