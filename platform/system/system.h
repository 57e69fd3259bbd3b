// Process queries in the shape of the Windows calls: the command line as
// Windows would give it, the program path, thread ids, memory counters and
// the no-op timer and COM calls.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

struct PROCESS_MEMORY_COUNTERS {
    DWORD cb;
    DWORD PageFaultCount;
    size_t PeakWorkingSetSize;
    size_t WorkingSetSize;
};

// The fields of the memory status the framework reads.
struct MEMORYSTATUS {
    DWORD dwLength;
    size_t dwAvailPhys;
};

inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;

namespace platform {

// Keeps the process's arguments (main's argc and argv) for GetCommandLineW.
void set_command_line(int argc, const char* const* argv);
void set_command_line(std::vector<std::string> args);
// The program path in double quotes, then each argument after one blank, in
// double quotes when it holds a blank or a double quote; inside the quotes a
// double quote of the argument is written twice.
std::wstring GetCommandLineW();

// /proc/self/exe.
std::wstring GetModuleFileNameW();
DWORD GetCurrentThreadId();
unsigned processor_count();
// VmRSS and VmHWM of /proc/self/status; false (and zeros) when unreadable.
BOOL GetProcessMemoryInfo(PROCESS_MEMORY_COUNTERS* counters);
// dwAvailPhys is MemAvailable of /proc/meminfo in bytes; 0 when the file is
// missing or the field cannot be read.
void GlobalMemoryStatus(MEMORYSTATUS* status);
// Best effort; a refused raise is ignored.
BOOL SetThreadPriority(int priority);
// Runs `work` on the calling thread kept to the one processor (its index
// modulo 32, as a Windows affinity mask of one bit names it), then gives the
// thread back the processors it had. False, `work` never run, when the
// thread cannot be kept there.
bool run_on_processor(int processor, const std::function<void()>& work);
void CoInitialize();
void timeBeginPeriod(UINT ms);
void timeEndPeriod(UINT ms);

namespace testing {
// Reads "status" and "meminfo" from this folder in place of /proc/self and
// /proc; empty puts the system's files back.
void set_proc_folder(const std::string& folder);
} // namespace testing

} // namespace platform
