// A user data folder of the test's own (XDG_DATA_HOME), the product postfix
// "Co/Game/", and empty installed-patch tables, for the patch system's tests.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/log_fixture.h"
#include "t/crypt/Hash.h"
#include "wendle/config/PathManager.h"
#include "wendle/patches/PatchFiles.h"
#include "wendle/patches/PatchInfo.h"

// While it lives: the user data folder is `data_home` with the product
// postfix "Co/Game/", and the installed-patch tables start empty.
class ScratchUserData {
public:
    explicit ScratchUserData(const std::string& data_home) {
        const char* old = ::getenv("XDG_DATA_HOME");
        had_data_home_ = old != nullptr;
        old_data_home_ = old ? old : "";
        ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
        tavik::wendle::reset_paths_for_tests();
        tavik::wendle::set_postfix("Co/Game/");
        clear_tables();
    }
    ~ScratchUserData() {
        clear_tables();
        tavik::wendle::reset_paths_for_tests();
        if (had_data_home_)
            ::setenv("XDG_DATA_HOME", old_data_home_.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    ScratchUserData(const ScratchUserData&) = delete;
    ScratchUserData& operator=(const ScratchUserData&) = delete;

private:
    static void clear_tables() {
        tavik::wendle::patches::installed_patches().clear();
        tavik::wendle::patches::installed_digests().clear();
    }
    std::string old_data_home_;
    bool had_data_home_ = false;
};

inline std::string md5_text(const std::string& bytes) {
    tavik::crypt::Md5 md5;
    md5.init();
    md5.update(bytes.data(), bytes.size());
    md5.finish();
    return md5.hex();
}

class PatchesTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        user_data_.emplace(dir_ + "/share");
        patches_ = tavik::wendle::patches::patches_folder();
    }
    void TearDown() override {
        user_data_.reset();
        LogTest::TearDown();
    }

    static void write_bytes(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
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
        std::sort(v.begin(), v.end());
        for (const std::string& n : v)
            names += (names.empty() ? "" : " ") + n;
        return names;
    }
    std::string patches_;
    std::optional<ScratchUserData> user_data_;
};
