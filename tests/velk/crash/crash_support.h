// Runs a crashing program in a folder of its own (the program hard-linked or
// copied into it, so that its dump lands there too) and collects what it left.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/wait.h"
#include "tests/support/build_paths.h"

extern char** environ;

namespace qv_crash {

namespace fs = std::filesystem;

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct CrashRun {
    fs::path folder;
    int signal = 0;     // the signal that ended the process, 0 when it exited
    int exitCode = -1;
    std::string crashText;
    std::string dump;
    std::string output; // stderr of the program and its helper
};

class CrashFolder {
public:
    explicit CrashFolder(const std::string& tag) {
        std::string pattern = (fs::current_path() / ("crash_" + tag + "_XXXXXX")).string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~CrashFolder() {
        std::error_code ec;
        if (std::getenv("QV_KEEP_CRASH_FOLDERS") == nullptr)
            fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The helper's waits (the application's message, the call-stack walk, the
// grace of the crashed process) as long as a hang, so that a loaded machine
// never ends them early; a test of the time-out path sets a tiny one first.
inline std::string helper_wait_entry() {
    return "QV_CRASH_HELPER_WAIT_MS=" + std::to_string(qv_test::kHangLimit.count());
}

// Runs `program` (placed into the folder) with `args`; the environment gets
// the helper, headless mode, the helper's long waits and the sanitizer's
// leave to handle faults.
inline CrashRun run_crashing(const CrashFolder& folder, const std::string& program,
                             const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                             const std::string& dumpName) {
    CrashRun run;
    run.folder = folder.path();
    const fs::path exe = folder.path() / fs::path(program).filename();
    std::error_code ec;
    fs::create_hard_link(program, exe, ec);
    if (ec)
        fs::copy_file(program, exe, ec);
    std::vector<std::string> envTexts;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("ASAN_OPTIONS=", 0) == 0 || entry.rfind("QV_CRASH_", 0) == 0)
            continue;
        envTexts.push_back(entry);
    }
    // The caller's entries come first: getenv takes the first of a name.
    envTexts.insert(envTexts.begin(), extraEnv.begin(), extraEnv.end());
    envTexts.push_back("ASAN_OPTIONS=allow_user_segv_handler=1:detect_leaks=0:handle_abort=0");
    envTexts.push_back("QV_HEADLESS=1");
    envTexts.push_back(std::string("QV_CRASH_HELPER=") + QV_CRASH_HELPER_EXE);
    envTexts.push_back(helper_wait_entry());
    std::vector<char*> env;
    for (std::string& t : envTexts)
        env.push_back(t.data());
    env.push_back(nullptr);
    std::vector<std::string> argTexts{exe.string()};
    argTexts.insert(argTexts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& t : argTexts)
        argv.push_back(t.data());
    argv.push_back(nullptr);

    const std::string outPath = (folder.path() / "output.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
    posix_spawn_file_actions_addopen(&actions, 2, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), env.data()) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFSIGNALED(status))
            run.signal = WTERMSIG(status);
        else if (WIFEXITED(status))
            run.exitCode = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.crashText = read_file((folder.path() / "crash.txt").string());
    run.dump = read_file((folder.path() / dumpName).string());
    run.output = read_file(outPath);
    return run;
}

} // namespace qv_crash
