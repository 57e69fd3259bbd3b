// Runs one test of a test program (this one, or a copy of it elsewhere) in
// a child process with extra environment entries (entries of the parent
// starting with one of the dropped prefixes are left out) and answers its
// exit status (-1 when it did not exit normally).
#pragma once
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace qv_test {

inline int run_program_in_child(std::string exe, const std::string& test,
                                const std::vector<std::string>& dropped,
                                const std::vector<std::string>& added) {
    std::vector<std::string> env_texts;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool drop = false;
        for (const std::string& prefix : dropped)
            drop = drop || entry.rfind(prefix, 0) == 0;
        if (!drop)
            env_texts.push_back(entry);
    }
    env_texts.insert(env_texts.end(), added.begin(), added.end());
    std::vector<char*> env;
    for (std::string& text : env_texts)
        env.push_back(text.data());
    env.push_back(nullptr);
    std::string filter = "--gtest_filter=" + test;
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, env.data()) != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int run_test_in_child(const std::string& test, const std::vector<std::string>& dropped,
                             const std::vector<std::string>& added) {
    return run_program_in_child(std::filesystem::read_symlink("/proc/self/exe").string(), test,
                                dropped, added);
}

} // namespace qv_test
