// The per-user folders of the game tests. The user data folder is kept once
// an application exists, so the first fixture that needs it points
// XDG_DATA_HOME at a temporary folder of this process; each test then starts
// with the publisher folder "Pub" (an application's start sets its own),
// empty profile folders and a log file of its own.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game/session/profiles/ProfilePaths.h"
#include "game/session/settings/StartupValues.h"
#include "platform/files/folders.h"
#include "t/Log.h"
#include "velk/common/Common.h"

namespace qv_test {

inline const std::string& data_home() {
    // Kept for the whole run: the clean-up at exit still needs it.
    static const std::string* folder = [] {
        // A run driven by another test process shares that process's folder.
        if (const char* shared = std::getenv("QV_TEST_DATA_HOME")) {
            auto* f = new std::string(shared);
            ::setenv("XDG_DATA_HOME", f->c_str(), 1);
            Velk::SetAppDataSubfolder("Tavishkorn/Quorvanel/");
            tavik::quorvanel::set_publisher_folder("Pub");
            return f;
        }
        auto* f = new std::string(platform::temp_folder() + "qv_game_profiles_" +
                                  std::to_string(::getpid()));
        std::filesystem::remove_all(*f);
        std::filesystem::create_directories(*f);
        ::setenv("XDG_DATA_HOME", f->c_str(), 1);
        Velk::SetAppDataSubfolder("Tavishkorn/Quorvanel/");
        tavik::quorvanel::set_publisher_folder("Pub");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(data_home(), ignored);
        });
        return f;
    }();
    return *folder;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class ProfilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        data_home();
        tavik::quorvanel::set_publisher_folder("Pub");
        std::filesystem::remove_all(tavik::quorvanel::profiles_folder());
        std::filesystem::remove_all(tavik::quorvanel::legacy_profiles_folder());
        log_path_ = data_home() + "/test.log";
        std::filesystem::remove(log_path_);
        tavik::reset_log_state_for_tests(log_path_);
    }
    void TearDown() override { tavik::reset_log_state_for_tests(log_path_); }

    std::string log_text() const { return read_file(log_path_); }
    static std::string profiles(const std::string& name) {
        return tavik::quorvanel::profiles_folder() + "/" + name;
    }
    static std::string legacy(const std::string& name) {
        return tavik::quorvanel::legacy_profiles_folder() + "/" + name;
    }

    std::string log_path_;
};

} // namespace qv_test
