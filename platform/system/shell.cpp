/*
 * Starts the opener program with one argument, either the given file or the link read out of a
 * homepage.url shortcut, and returns without waiting for it to finish. The opener and the last
 * target are shared under g_mutex, which is released before the spawn.
 */
#include "platform/system/shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "platform/crash/signal_stack.h"
#include "platform/text/text.h"

extern char** environ;

namespace platform {
namespace {
std::mutex g_mutex;
std::string g_opener = "xdg-open";
std::string g_last;

std::string url_of_shortcut(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // getline strips only the newline, so with Windows line ends a leftover \r would become
        // part of the link.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, 4, "URL=") == 0)
            return line.substr(4);
    }
    return {};
}

bool ends_with_homepage(const std::string& f) {
    const std::string n = "homepage.url";
    return f.size() >= n.size() && ascii_icompare(f.substr(f.size() - n.size()), n) == 0;
}
} // namespace

intptr_t ShellExecuteW(HWND, const wchar_t* verb, const wchar_t* file, const wchar_t*,
                       const wchar_t*, int) {
    if (!file || (verb && *verb && std::wstring(verb) != L"open"))
        return 2;
    std::string target = wide_to_utf8(file);
    if (ends_with_homepage(target)) {
        target = url_of_shortcut(target);
        if (target.empty())
            return 2;
    }
    std::string opener;
    {
        std::lock_guard lock(g_mutex);
        opener = g_opener;
        g_last = target;
    }
    std::string arg0 = opener;
    char* argv[] = {arg0.data(), target.data(), nullptr};
    pid_t pid;
    // posix_spawnp returns an error number rather than -1, so anything but 0 is a failure.
    if (posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ) != 0)
        return 2;
    // An ended child stays a zombie until it is waited for; a detached thread does that without
    // blocking the caller. The exit status is dropped, so 42 only means that the opener started.
    std::thread([pid] {
        platform::use_signal_stack();
        int status;
        waitpid(pid, &status, 0);
    }).detach();
    return 42;
}

namespace shell::testing {
void set_opener(const std::string& program) {
    std::lock_guard lock(g_mutex);
    g_opener = program.empty() ? "xdg-open" : program;
}
std::string last_argument() {
    std::lock_guard lock(g_mutex);
    return g_last;
}
} // namespace shell::testing

} // namespace platform
