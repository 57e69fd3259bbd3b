// A fresh data, configuration and runtime folder for the process, for tests
// of the application base (its registry, application-data folder and
// single-instance lock live there).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

struct AppFolders {
    explicit AppFolders(const std::string& prefix = "qv_app_") {
        root = ::testing::TempDir() + prefix + std::to_string(::getpid());
        std::filesystem::remove_all(root);
        for (const char* d : {"data", "config", "run"})
            std::filesystem::create_directories(root + "/" + d);
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    }
    ~AppFolders() { std::filesystem::remove_all(root); }
    std::string root;
};
