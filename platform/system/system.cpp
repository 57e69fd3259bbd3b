#include "platform/system/system.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "platform/files/folders.h"
#include "platform/text/text.h"

namespace platform {
namespace {
std::mutex g_mutex;
std::vector<std::string> g_args;

std::string g_proc_folder; // under g_mutex; empty: the system's files

std::string proc_file(const char* system_path, const char* name) {
    std::lock_guard lock(g_mutex);
    return g_proc_folder.empty() ? std::string(system_path) : g_proc_folder + "/" + name;
}

// The number after "field:" in a file of "name: value kB" lines; 0 when the
// file or the field is missing or the value is not a number.
size_t proc_kb(const std::string& path, const std::string& field) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, field.size(), field) != 0 || line.size() <= field.size() ||
            line[field.size()] != ':')
            continue;
        // Digits only, at most 15 of them (a kB count that still fits in
        // bytes); anything else reads as 0.
        size_t i = field.size() + 1, value = 0, digits = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits)
            value = value * 10 + size_t(line[i] - '0');
        return digits > 0 && digits <= 15 ? value : 0;
    }
    return 0;
}

size_t status_kb(const std::string& field) {
    return proc_kb(proc_file("/proc/self/status", "status"), field);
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
    // Inside quotes a quote of the argument is written twice, which the
    // application's cutting reads back as one.
    auto quoted = [](const std::string& arg) {
        std::string out = "\"";
        for (char c : arg)
            out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return out + "\"";
    };
    std::string line = quoted(args.empty() ? executable_path() : args[0]);
    for (size_t i = 1; i < args.size(); ++i) {
        line += ' ';
        if (args[i].find_first_of(" \"") != std::string::npos)
            line += quoted(args[i]);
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

void GlobalMemoryStatus(MEMORYSTATUS* status) {
    if (!status)
        return;
    *status = MEMORYSTATUS{};
    status->dwLength = sizeof *status;
    status->dwAvailPhys = proc_kb(proc_file("/proc/meminfo", "meminfo"), "MemAvailable") * 1024;
}

namespace testing {
void set_proc_folder(const std::string& folder) {
    std::lock_guard lock(g_mutex);
    g_proc_folder = folder;
}
} // namespace testing

BOOL SetThreadPriority(int priority) {
    // Raising needs privileges most users lack; the answer is only a hint.
    return ::setpriority(PRIO_PROCESS, pid_t(GetCurrentThreadId()), -priority) == 0 ? 1 : 0;
}

bool run_on_processor(int processor, const std::function<void()>& work) {
    if (processor < 0)
        return false;
    const pthread_t self = ::pthread_self();
    cpu_set_t before, one;
    if (::pthread_getaffinity_np(self, sizeof before, &before) != 0)
        return false;
    CPU_ZERO(&one);
    CPU_SET(processor % 32, &one);
    if (::pthread_setaffinity_np(self, sizeof one, &one) != 0)
        return false;
    struct Restore {
        pthread_t self;
        const cpu_set_t& before;
        ~Restore() { ::pthread_setaffinity_np(self, sizeof before, &before); }
    } restore{self, before};
    work();
    return true;
}

void CoInitialize() {}
void timeBeginPeriod(UINT) {}
void timeEndPeriod(UINT) {}

} // namespace platform
