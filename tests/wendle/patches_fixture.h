// A user data folder of the test's own (XDG_DATA_HOME), the product postfix
// "Co/Game/", and empty installed-patch tables, for the patch system's tests.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/log_fixture.h"
#include "t/crypt/Hash.h"
#include "wendle/PathManager.h"
#include "wendle/patches/PatchFiles.h"
#include "wendle/patches/PatchInfo.h"

class PatchesTest : public LogTest {
protected:
    // The order counts: dir_ comes from the base class, the variable must be set before the paths
    // are reset, and patches_folder() is asked last, when both the data folder and the postfix are
    // in place.
    void SetUp() override {
        LogTest::SetUp();
        const char* old = ::getenv("XDG_DATA_HOME");
        // Kept apart from the value, because a variable that was not set must be removed again
        // later, not set to an empty string.
        had_data_home_ = old != nullptr;
        old_data_home_ = old ? old : "";
        ::setenv("XDG_DATA_HOME", (dir_ + "/share").c_str(), 1);
        tavik::wendle::reset_paths_for_tests();
        tavik::wendle::set_postfix("Co/Game/");
        tavik::wendle::patches::installed_patches().clear();
        tavik::wendle::patches::installed_digests().clear();
        patches_ = tavik::wendle::patches::patches_folder();
    }
    void TearDown() override {
        // The tables are global to the process, so they are emptied here too, for tests that do
        // not use this fixture.
        tavik::wendle::patches::installed_patches().clear();
        tavik::wendle::patches::installed_digests().clear();
        tavik::wendle::reset_paths_for_tests();
        if (had_data_home_)
            ::setenv("XDG_DATA_HOME", old_data_home_.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        LogTest::TearDown();
    }

    static void write_bytes(const std::string& path, const std::string& bytes) {
        // An output stream does not create missing folders and would fail without a word.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The temporary stream closes at the end of the statement, so the bytes can be read back
        // at once.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }
    // Names in the patches folder, sorted; empty when it does not exist.
    std::string patches_listing() const {
        std::string names;
        if (!exists(patches_))
            return names;
        std::vector<std::string> v;
        for (const auto& e : std::filesystem::directory_iterator(patches_))
            v.push_back(e.path().filename().string());
        // The order of a directory iterator is unspecified; sorting makes the joined text
        // comparable.
        std::sort(v.begin(), v.end());
        for (const std::string& n : v)
            names += (names.empty() ? "" : " ") + n;
        return names;
    }
    static std::string md5_text(const std::string& bytes) {
        // init, update, finish and hex have to run in this order; the hex text is the form
        // manifests and tables use.
        tavik::crypt::Md5 md5;
        md5.init();
        md5.update(bytes.data(), bytes.size());
        md5.finish();
        return md5.hex();
    }

    std::string patches_;
    std::string old_data_home_;
    bool had_data_home_ = false;
};
