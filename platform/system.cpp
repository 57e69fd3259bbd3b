/*
 * Answers questions about the process from Linux sources: memory from /proc/self/status, thread
 * ids from gettid, and the command line from arguments stored earlier through set_command_line.
 * Those arguments are shared under g_mutex and copied out before the text is built.
 */
#include "platform/system.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "platform/folders.h"
#include "platform/text.h"

namespace platform {
namespace {
std::mutex g_mutex;
std::vector<std::string> g_args;

// Returns the number after the field's colon, in kB, or 0 when the file or field is absent.
// Requiring the colon keeps a name from matching a longer one that begins with it; strtoull skips
// the padding and stops before the unit.
size_t status_kb(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, field.size(), field) == 0 && line.size() > field.size() &&
            line[field.size()] == ':')
            return size_t(std::strtoull(line.c_str() + field.size() + 1, nullptr, 10));
    return 0;
}
} // namespace

void set_command_line(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.emplace_back(argv[i] ? argv[i] : "");
    set_command_line(std::move(args));
}

void set_command_line(std::vector<std::string> args) {
    std::lock_guard lock(g_mutex);
    g_args = std::move(args);
}

std::wstring GetCommandLineW() {
    std::vector<std::string> args;
    {
        std::lock_guard lock(g_mutex);
        args = g_args;
    }
    std::string program = args.empty() ? executable_path() : args[0];
    // The program is quoted even without spaces, later arguments only when they contain one: game,
    // -x and a b give "game" -x "a b".
    std::string line = "\"" + program + "\"";
    for (size_t i = 1; i < args.size(); ++i) {
        line += ' ';
        if (args[i].find(' ') != std::string::npos)
            line += "\"" + args[i] + "\"";
        else
            line += args[i];
    }
    return utf8_to_wide(line);
}

std::wstring GetModuleFileNameW() { return utf8_to_wide(executable_path()); }

DWORD GetCurrentThreadId() { return DWORD(::syscall(SYS_gettid)); }

unsigned processor_count() {
    unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

BOOL GetProcessMemoryInfo(PROCESS_MEMORY_COUNTERS* c) {
    if (!c)
        return 0;
    *c = PROCESS_MEMORY_COUNTERS{};
    c->cb = sizeof *c;
    c->WorkingSetSize = status_kb("VmRSS") * 1024;
    c->PeakWorkingSetSize = status_kb("VmHWM") * 1024;
    return c->WorkingSetSize ? 1 : 0;
}

// Nice values run opposite to priorities, hence the minus sign: priority 2 asks for nice -2. On
// Linux, PRIO_PROCESS with a thread id changes that thread alone.
BOOL SetThreadPriority(int priority) {
    // Raising needs privileges most users lack; the answer is only a hint.
    return ::setpriority(PRIO_PROCESS, pid_t(GetCurrentThreadId()), -priority) == 0 ? 1 : 0;
}

void CoInitialize() {}
void timeBeginPeriod(UINT) {}
void timeEndPeriod(UINT) {}

} // namespace platform
