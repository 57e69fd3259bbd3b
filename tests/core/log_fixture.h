// A fixture that gives each test a fresh log state writing into a folder of
// its own, and records the message boxes shown.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/folders.h"
#include "platform/window/msgbox.h"
#include "t/Log.h"
#include "t/Raise.h"

struct RecordedBox {
    std::string text;
    std::string caption;
    uint32_t flags;
};

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs apart, and the counter, which lives as long as the
        // process, gives each test in a run its own folder.
        static int counter = 0;
        dir_ = platform::temp_folder() + "qv_core_log_" + std::to_string(::getpid()) + "_" +
               std::to_string(++counter);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        log_path_ = dir_ + "/test.log";
        tavik::reset_log_state_for_tests(log_path_);
        tavik::set_assertion_dialog_enabled(false);
        answer_ = platform::IDOK;
        // The hook reads answer_ when a box is shown, so a test can change the reply midway.
        platform::set_message_box_hook(
            [this](HWND, const std::string& text, const std::string& caption, uint32_t flags) {
                boxes_.push_back({text, caption, flags});
                return answer_;
            });
    }
    void TearDown() override {
        // The hook holds a pointer to this fixture and has to go before the fixture does, or a
        // later box would write into a destroyed object.
        platform::set_message_box_hook(nullptr);
        tavik::set_assertion_dialog_enabled(false);
        tavik::reset_log_state_for_tests(log_path_);
        std::filesystem::remove_all(dir_);
    }

    // A missing file reads as an empty string, the same as an empty one; log_exists() tells them
    // apart.
    static std::string read_file(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::string log_text() const { return read_file(log_path_); }
    bool log_exists() const { return std::filesystem::exists(log_path_); }
    // The program's start-up: all output off.
    static void switch_all_output_off() {
        // The thresholds end at -2147483648, so level 0 and the negative levels down to
        // -2147483647 are refused too.
        tavik::set_log_threshold(tavik::kLogAllKinds, -2147483647);
    }

    std::string dir_;
    std::string log_path_;
    int answer_ = platform::IDOK;
    std::vector<RecordedBox> boxes_;
};
