/*
 * Turns a fatal signal or uncaught exception into a dump on disk and a helper process, then lets
 * the process die by the same signal. crash_filter drives this on the faulting thread: it fills
 * g_capture, writes it out, starts the helper, sends it the application's message through a pipe
 * and waits for it to end. Paths and capture buffers are global storage set up beforehand, because
 * the signal may have interrupted the heap allocator. terminate_handler leaves the exception's
 * text in globals before raising SIGABRT, and atomics decide which thread reports and whether a
 * second fault may leave the application steps.
 */
#include "velk/crash/CrashHandler.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <sched.h>
#include <setjmp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "platform/crash/signal_stack.h"
#include "platform/files/folders.h"
#include "t/Minidump.h"
#include "velk/app/VelkAppBase.h"
#include "velk/crash/CrashReport.h"

extern char** environ;

namespace Velk {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kAltStackSize = platform::kCrashSignalStackSize;
constexpr std::size_t kPathMax = 4096;
constexpr int kHelperFd = 63;

// Holds the replaced action of each signal at the same index as in kSignals, so installing and
// restoring must walk both arrays together.
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];
bool g_installed = false;
std::terminate_handler g_previousTerminate = nullptr;

// Fixed at install time: the helper and the dump paths.
char g_helper[kPathMax];
char g_dumpPaths[3][kPathMax];
// Points at whichever half of g_appDataDumpStore was completed last; null until a folder has been
// set.
std::atomic<const char*> g_appDataDump{nullptr};
char g_appDataDumpStore[2][kPathMax];
std::atomic<int> g_appDataSlot{0};

// Set by the first fault and not cleared again, so one process reports one crash.
std::atomic<int> g_crashing{0};
std::atomic<long> g_crashThread{0};
// The application steps of the crashing thread, abandoned by a fault.
sigjmp_buf g_stepsJump;
// True while g_stepsJump may be jumped to, that is, during RunCrashApplicationSteps inside
// crash_filter.
std::atomic<bool> g_inSteps{false};

// Carries the stack copy and the module list, so that capturing needs neither the heap nor much
// room on the alternate signal stack.
tavik::CrashCapture g_capture;
char g_exceptionText[tavik::kCrashExceptionTextMax];
std::atomic<std::size_t> g_exceptionLength{0};

long current_tid() { return ::syscall(SYS_gettid); }

// Text longer than 4095 bytes is cut, which keeps the terminating zero inside the buffer.
void copy_path(char* out, const std::string& text) {
    std::size_t n = text.size() < kPathMax - 1 ? text.size() : kPathMax - 1;
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// A pipe may take fewer bytes than offered, so the loop goes on from where the last write stopped.
// An interrupted write is repeated; another error, such as a reader that has gone, drops the rest
// silently.
void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t w = ::write(fd, data, size);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        data += w;
        size -= std::size_t(w);
    }
}

// Signal-safe number formatting.
char* put_unsigned(char* p, uint64_t v, int base) {
    // Digits come out lowest first and are copied back reversed. The do loop makes 0 print as "0",
    // and 20 decimal digits of the largest value fit. No terminating zero is written: the caller
    // gets the position after the last digit and adds its own.
    char digits[24];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[v % uint64_t(base)];
        v /= uint64_t(base);
    } while (v);
    while (n)
        *p++ = digits[--n];
    return p;
}

// Asking the kernel to copy our own memory turns an unmapped address into an error return, where a
// plain memcpy would fault again inside the handler. A partial copy counts as failure.
bool read_self(uint64_t address, void* out, std::size_t size) {
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(address)), size};
    return ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

// Up to 256 KiB from the stack pointer, page by page, to the first unreadable
// page.
void capture_stack(uint64_t sp) {
    const uint64_t page = 4096;
    g_capture.stackStart = sp;
    g_capture.stackSize = 0;
    uint64_t at = sp;
    while (g_capture.stackSize < tavik::kCrashStackMax) {
        // The first chunk ends at the page boundary, so later ones are whole pages and one
        // unreadable page does not spoil the bytes before it. With a stack pointer ending in F38
        // the first chunk is 4096 - 3896 = 200 bytes, then 4096 each, the last one cut to the room
        // left.
        uint64_t chunk = page - (at % page);
        if (chunk > tavik::kCrashStackMax - g_capture.stackSize)
            chunk = tavik::kCrashStackMax - g_capture.stackSize;
        if (!read_self(at, g_capture.stack + g_capture.stackSize, chunk))
            break;
        g_capture.stackSize += uint32_t(chunk);
        at += chunk;
    }
}

// Advances the caller's position past the digits and stops at the first character that is not a
// lowercase hex digit. Without any digit the result is 0 and the position stays put.
uint64_t parse_hex(const char*& p, const char* end) {
    uint64_t v = 0;
    while (p < end) {
        char c = *p;
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0)
            break;
        v = v * 16 + uint64_t(d);
        ++p;
    }
    return v;
}

// One line of /proc/self/maps: "start-end perms offset dev inode   path".
void take_maps_line(const char* p, const char* end) {
    if (g_capture.moduleCount >= tavik::kCrashModulesMax)
        return;
    // The slot is filled in place but counted only at the end, so a line rejected halfway leaves a
    // slot that the next line overwrites. For "7f10a000-7f10c000 r-xp 00002000 08:01 131
    // /usr/lib/libx.so" it gets start 7f10a000, end 7f10c000, offset 2000 and the path.
    tavik::CrashModule& m = g_capture.modules[g_capture.moduleCount];
    m.start = parse_hex(p, end);
    if (p >= end || *p != '-')
        return;
    ++p;
    m.end = parse_hex(p, end);
    for (int field = 0; field < 2; ++field) { // perms, then offset
        while (p < end && *p == ' ')
            ++p;
        if (field == 1)
            m.offset = parse_hex(p, end);
        else
            while (p < end && *p != ' ')
                ++p;
    }
    for (int field = 0; field < 2; ++field) { // dev, inode
        while (p < end && *p == ' ')
            ++p;
        while (p < end && *p != ' ')
            ++p;
    }
    while (p < end && *p == ' ')
        ++p;
    // Anonymous mappings have no path and special ones such as "[stack]" start with a bracket;
    // neither has a file to look up symbols in.
    if (p >= end || *p != '/')
        return; // not file-backed
    std::size_t n = std::size_t(end - p);
    if (n > tavik::kCrashPathMax)
        n = tavik::kCrashPathMax;
    std::memcpy(m.path, p, n);
    m.pathLength = uint16_t(n);
    ++g_capture.moduleCount;
}

void capture_modules() {
    g_capture.moduleCount = 0;
    int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Static, to spare the signal stack 16 KiB. Only one thread gets as far as capturing, so
    // sharing them is no conflict.
    static char buf[8192];
    static char line[8192];
    std::size_t lineLength = 0;
    bool overlong = false;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // A read can end in the middle of a line, so characters are gathered in `line` across
        // reads and parsed at the newline. A line longer than the buffer is dropped whole instead
        // of being recorded with a cut path.
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == '\n') {
                if (!overlong)
                    take_maps_line(line, line + lineLength);
                lineLength = 0;
                overlong = false;
            } else if (lineLength < sizeof line) {
                line[lineLength++] = buf[i];
            } else {
                overlong = true;
            }
        }
    }
    ::close(fd);
}

void capture(int signal, siginfo_t* info, ucontext_t* uc) {
    g_capture.signal = uint32_t(signal);
    g_capture.siCode = info ? info->si_code : 0;
    g_capture.siAddr = info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
    g_capture.pid = uint32_t(::getpid());
    g_capture.tid = uint32_t(current_tid());
    // Registers come before the steps below because the exception code and the stack copy both
    // take RSP from them. Without a context they are all 0.
    for (int i = 0; i < tavik::kCrashRegisterCount; ++i)
        g_capture.regs[i] = uc ? uint64_t(uc->uc_mcontext.gregs[i]) : 0;
    g_capture.code = CrashExceptionCode(signal, g_capture.siCode, g_capture.siAddr,
                                        g_capture.regs[tavik::kRegRsp]);
    capture_stack(g_capture.regs[tavik::kRegRsp]);
    capture_modules();
    std::size_t textLength = g_exceptionLength.load();
    std::memcpy(g_capture.exception, g_exceptionText, textLength);
    g_capture.exceptionLength = uint16_t(textLength);
}

const char* write_dump() {
    // Tried in order: beside the executable, the application-data folder, the temporary folder.
    // The first complete write wins, and null means that none succeeded.
    const char* candidates[3] = {g_dumpPaths[0], g_appDataDump.load(), g_dumpPaths[2]};
    for (const char* path : candidates)
        if (path && *path && tavik::write_minidump_to(path, g_capture))
            return path;
    return nullptr;
}

// The default action must be back before the signal is sent, or it would enter crash_filter again.
// Unblocking lets it arrive at once, and tgkill aims it at this very thread, so the parent process
// sees the original signal as the cause of death.
void end_by_signal(int signal) {
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(signal, &dfl, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::syscall(SYS_tgkill, ::getpid(), current_tid(), signal);
    // A fault signal comes back when the faulting instruction runs again.
}

// The helper's start: the child of clone(CLONE_VM | CLONE_VFORK) only moves the
// pipe to its descriptor and executes the helper.
struct SpawnArgs {
    int readFd = -1;
    int targetFd = kHelperFd;
    char* argv[5] = {};
    volatile bool failed = false; // written by the child, which shares our memory
} g_spawn;
alignas(16) char g_spawnStack[64 * 1024];

// Runs in the parent's memory but with its own descriptor table, so the dup2 does not touch the
// parent's descriptors. The duplicate lacks the close-on-exec flag and thus survives execve.
// Reaching the line after execve means it failed, and _exit avoids running the parent's exit
// handlers.
__attribute__((no_sanitize("address", "undefined"))) int spawn_helper(void*) {
    ::dup2(g_spawn.readFd, g_spawn.targetFd);
    ::execve(g_spawn.argv[0], g_spawn.argv, environ);
    g_spawn.failed = true;
    ::_exit(127);
}

void terminate_handler() {
    // Keeps the uncaught exception's type and text for the report.
    std::string text;
    // Null when std::terminate was called with no exception in flight; the text then stays empty.
    // Otherwise it becomes, for example, "std::runtime_error: disk full", or the type alone when
    // the exception does not derive from std::exception.
    if (std::type_info* type = abi::__cxa_current_exception_type()) {
        int status = 0;
        char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        text = name && status == 0 ? name : type->name();
        std::free(name);
        try {
            std::rethrow_exception(std::current_exception());
        } catch (const std::exception& e) {
            text += std::string(": ") + e.what();
        } catch (...) {
        }
    }
    // The text is cut to the buffer and has no terminating zero, so its length is stored with it.
    // Both must be in place before abort, whose SIGABRT makes capture() copy them.
    std::size_t n = text.size() < sizeof g_exceptionText ? text.size() : sizeof g_exceptionText;
    std::memcpy(g_exceptionText, text.data(), n);
    g_exceptionLength.store(n);
    std::abort();
}

} // namespace

void SetCrashDumpAppDataFolder(const std::string& folder) {
    // Successive calls alternate between the two buffers: the new path is built in the one not
    // published, then the pointer is switched. A crash during the copy still finds the previous
    // path whole.
    int slot = g_appDataSlot.fetch_add(1) & 1;
    copy_path(g_appDataDumpStore[slot],
              folder.empty() ? std::string() : folder + "/" + tavik::minidump_name(platform::executable_path()));
    g_appDataDump.store(g_appDataDumpStore[slot]);
}

void PrepareThreadForCrashes() { platform::use_signal_stack(kAltStackSize); }

void install_crash_handler() {
    // A second installation would save crash_filter itself as the previous action, and restoring
    // could then no longer remove it.
    if (g_installed)
        return;
    const char* helper = std::getenv("QV_CRASH_HELPER");
    copy_path(g_helper, helper && *helper ? std::string(helper)
                                          : platform::executable_folder() + "/quorvanel-crash");
    const std::string exe = platform::executable_path();
    const std::string name = tavik::minidump_name(exe);
    copy_path(g_dumpPaths[0], platform::executable_folder() + "/" + name);
    const std::string appData = platform::app_data_path();
    SetCrashDumpAppDataFolder(appData);
    copy_path(g_dumpPaths[2], platform::temp_folder() + name);

    PrepareThreadForCrashes();
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = crash_filter;
    sigemptyset(&action.sa_mask);
    // SA_NODEFER: a fault inside the application steps reaches the handler
    // again, which abandons them.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    g_previousTerminate = std::set_terminate(terminate_handler);
    g_installed = true;
}

void restore_crash_handler() {
    if (!g_installed)
        return;
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    std::set_terminate(g_previousTerminate);
    g_installed = false;
}

std::string RunCrashApplicationSteps(VelkAppBase* app, bool mainThread) {
    CrashAppMessage m;
    if (app) {
        m.application = true;
        // Window calls are left to the thread that owns the window.
        if (mainThread) {
            app->HideWindowForCrashReport();
        } else {
            // The window belongs to the main thread: only silence the music.
            app->SetMusicVolume(0);
            app->mCrashHidden = true;
        }
        m.productName = app->mProductName;
        m.productVersion = app->mProductVersion;
        std::string info;
        m.info = app->AppendCrashInformation(info);
        // The playing flag is copied into the message before it is cleared below, since the helper
        // leaves the clipboard alone after a playback. The closing records go in before the file
        // is saved, and the path is sent only when saving succeeded.
        SessionRecording& rec = app->GetRecording();
        m.playing = rec.playing;
        if (rec.Writing()) {
            app->WriteUpdateGap();
            rec.RecordFiller();
            if (app->SaveRecordingFile())
                m.recordingPath = app->mDemoFile;
        }
        rec.recording = false;
        rec.playing = false;
    }
    return EncodeCrashAppMessage(m);
}

void crash_filter(int signal, siginfo_t* info, void* context) {
    const long tid = current_tid();
    if (g_crashing.exchange(1) != 0) {
        if (g_crashThread.load() == tid && g_inSteps.load()) {
            // A fault in the application steps: abandon them.
            g_inSteps.store(false);
            // Lands at sigsetjmp in the first crash_filter call with result 1, which skips the
            // message. The helper then reads an empty pipe and reports without an application.
            siglongjmp(g_stepsJump, 1);
        }
        // Another thread: wait here until the first crash ends the process.
        for (;;)
            ::pause();
    }
    g_crashThread.store(tid);
    capture(signal, info, static_cast<ucontext_t*>(context));
    const char* dump = write_dump();

    static char pidText[24];
    *put_unsigned(pidText, uint64_t(::getpid()), 10) = 0;
    static char fdText[8];
    int fds[2] = {-1, -1};
    pid_t helper = -1;
    if (::pipe2(fds, O_CLOEXEC) == 0) {
        // dup2 onto the same number does nothing and would leave close-on-exec set, so the helper
        // would start without its pipe. If the read end already is 63, the target becomes 62.
        const int target = fds[0] == kHelperFd ? kHelperFd - 1 : kHelperFd;
        *put_unsigned(fdText, uint64_t(target), 10) = 0;
        g_spawn.readFd = fds[0];
        g_spawn.targetFd = target;
        g_spawn.argv[0] = g_helper;
        // An empty argument keeps the pid and descriptor in their places when no dump was written.
        g_spawn.argv[1] = const_cast<char*>(dump ? dump : "");
        g_spawn.argv[2] = pidText;
        g_spawn.argv[3] = fdText;
        g_spawn.argv[4] = nullptr;
        // The parent waits until the child has called execve; the child runs
        // on a stack of its own.
        helper = ::clone(spawn_helper, g_spawnStack + sizeof g_spawnStack, CLONE_VM | CLONE_VFORK | SIGCHLD,
                         nullptr);
        ::close(fds[0]);
        // CLONE_VFORK has held this thread until execve succeeded or the child exited, so the flag
        // is final here. The failed child is collected and treated like a clone that never
        // started.
        if (helper > 0 && g_spawn.failed) {
            int status = 0;
            ::waitpid(helper, &status, 0);
            helper = -1;
        }
    }
    if (helper <= 0) {
        // At most 13 + 20 + 6 + 16 + 27 = 82 characters and a zero go in, well within the buffer.
        char line[128];
        char* p = line;
        const char* a = "Fatal signal ";
        p = std::strcpy(p, a) + std::strlen(a);
        p = put_unsigned(p, uint64_t(signal), 10);
        const char* b = " at 0x";
        p = std::strcpy(p, b) + std::strlen(b);
        p = put_unsigned(p, g_capture.regs[tavik::kRegRip], 16);
        const char* c = "; crash helper not started\n";
        p = std::strcpy(p, c) + std::strlen(c);
        write_all(2, line, std::size_t(p - line));
        if (fds[1] >= 0)
            ::close(fds[1]);
        end_by_signal(signal);
        return;
    }
    ::prctl(PR_SET_PTRACER, helper, 0, 0, 0);
    // A helper that ends early must not end this process by SIGPIPE.
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);

    // The application's part, best effort.
    if (sigsetjmp(g_stepsJump, 1) == 0) {
        // Set only after sigsetjmp has filled the jump buffer, and cleared before the write, so a
        // fault outside the steps does not jump.
        g_inSteps.store(true);
        const std::string message = RunCrashApplicationSteps(gVelkApp, tid == ::getpid());
        g_inSteps.store(false);
        write_all(fds[1], message.data(), message.size());
    }
    ::close(fds[1]);

    // The write end is closed by now, which gives the helper its end of file. This process stays
    // alive meanwhile because the helper reads its memory for the call stack.
    int status = 0;
    while (::waitpid(helper, &status, 0) < 0 && errno == EINTR) {
    }
    end_by_signal(signal);
}

} // namespace Velk
