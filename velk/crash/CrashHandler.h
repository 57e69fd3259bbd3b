// The process's last line of defence: fault signals (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) and uncaught exceptions reach `crash_filter`, which
// captures the faulting thread (registers, stack copy, module list), writes
// the dump, starts the crash helper ("quorvanel-crash <dump> <pid> <fd>"),
// lets the application add its part on a pipe, waits for the helper and ends
// the process by the original signal.
#pragma once
#include <csignal>
#include <string>

namespace Velk {

class VelkAppBase;

// Installs the handler: the signal actions (the previous ones are kept), the
// terminate handler and an alternate signal stack for the calling thread.
// The helper's path (QV_CRASH_HELPER, else "quorvanel-crash" beside the
// executable) and the dump paths are fixed here.
void install_crash_handler();
// Puts the previous signal actions and terminate handler back.
void restore_crash_handler();

// Gives the calling thread an alternate signal stack so that a stack
// overflow still reaches the handler. The first call of every thread the
// program starts.
void PrepareThreadForCrashes();

// The application-data folder the dump may go to (second choice after the
// executable's folder).
void SetCrashDumpAppDataFolder(const std::string& folder);

// The signal handler.
void crash_filter(int signal, siginfo_t* info, void* context);

// The application's part of a crash, run on the faulting thread: the crash
// notice, the report information, the recording saved with its final
// record, recording and playback off. Returns the pipe message.
std::string RunCrashApplicationSteps(VelkAppBase* app, bool mainThread);

// The process-wide object that installs the handler at construction and
// restores the previous one at destruction.
struct CrashHandlerInstaller {
    CrashHandlerInstaller() { install_crash_handler(); }
    ~CrashHandlerInstaller() { restore_crash_handler(); }
    CrashHandlerInstaller(const CrashHandlerInstaller&) = delete;
    CrashHandlerInstaller& operator=(const CrashHandlerInstaller&) = delete;
};

} // namespace Velk
