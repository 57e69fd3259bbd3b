#include "velk/crash/CrashHelper.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/clipboard.h"
#include "platform/window/msgbox.h"
#include "t/Log.h"
#include "t/Minidump.h"
#include "velk/crash/CallStack.h"
#include "velk/crash/CrashReport.h"
#include "velk/crash/DumpModules.h"

namespace Velk {
namespace {

// The application's message: everything until the writer closes, 5 s at most.
// Nothing, or a message that does not decode, counts as no application.
CrashAppMessage read_app_message(int fd) {
    std::string bytes;
    ReadPipeUntilClosed(fd, CrashHelperWaitMs(5000), bytes, std::size_t(16) << 20);
    CrashAppMessage m;
    if (!DecodeCrashAppMessage(bytes, m))
        m = CrashAppMessage{};
    return m;
}

std::size_t g_scriptPos = 0;

} // namespace

int CrashHelperWaitMs(int normalMs) {
    const char* text = std::getenv("QV_CRASH_HELPER_WAIT_MS");
    if (!text || !*text)
        return normalMs;
    char* end = nullptr;
    const long ms = std::strtol(text, &end, 10);
    return *end == 0 && ms > 0 && ms <= 3600000 ? int(ms) : normalMs;
}

std::string NextCrashUiAnswer() {
    const char* script = std::getenv("QV_CRASH_UI_SCRIPT");
    if (!script)
        return {};
    const std::string s = script;
    if (g_scriptPos >= s.size())
        return {};
    std::size_t end = s.find(';', g_scriptPos);
    if (end == std::string::npos)
        end = s.size();
    std::string answer = s.substr(g_scriptPos, end - g_scriptPos);
    g_scriptPos = end + 1;
    return answer;
}

int RunCrashHelper(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: quorvanel-crash <dump> <pid> <fd>\n");
        return 2;
    }
    const std::string dumpPath = argv[1];
    const uint32_t pid = uint32_t(std::strtoul(argv[2], nullptr, 10));
    const int fd = int(std::strtol(argv[3], nullptr, 10));
    const CrashAppMessage app = read_app_message(fd);
    ::close(fd);

    std::string bytes;
    const bool readOk = ReadDiskFile(dumpPath, bytes, std::size_t(64) << 20);
    tavik::CrashDump dump;
    std::string error;
    const bool damaged = !readOk || !tavik::read_crash_dump(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), dump, error);
    if (damaged) {
        std::fprintf(stderr, "quorvanel-crash: %s: %s\n", dumpPath.c_str(),
                     error.empty() ? "damaged dump: cannot be read" : error.c_str());
        if (!app.application)
            return 1;
    }
    // The crashed process is read only while it is this dump's.
    const uint32_t readPid = dump.pid == pid ? pid : 0;
    // The modules' files and debug information, opened once for the
    // call-stack walk and the report.
    DumpModules modules(dump);
    if (!damaged) {
        modules.OpenForWalk(readPid);
        LogCrashCallStack(modules, readPid);
    }
    const CrashReport report = BuildCrashReport(modules, app, readPid);
    CopyCrashReportToClipboard(report, app);
    WriteCrashText("crash.txt", report.text);
    ShowCrashWindows(report, app);
    // Only the process that started this helper.
    if (pid_t(pid) == ::getppid())
        KillCrashedProcessLater(pid, CrashHelperWaitMs(kCrashedProcessGraceMs));
    return damaged ? 1 : 0;
}

void LogCrashCallStack(DumpModules& modules, uint32_t pid) {
    tavik::CallStack stack;
    stack.set_context(&modules.dump(), pid);
    stack.set_modules(&modules);
    stack.set_timeout_ms(CrashHelperWaitMs(5000));
    std::ostringstream text;
    stack.log_with_timeout(text);
    if (tavik::LogEntry e = tavik::info_log.open_entry(0))
        *e.stream() << text.str() << std::endl;
}

void CopyCrashReportToClipboard(const CrashReport& report, const CrashAppMessage& app) {
    // A replay never touches the player's clipboard.
    if (app.application && !app.playing)
        platform::set_clipboard_text(nullptr, report.raw);
}

void KillCrashedProcessLater(uint32_t pid, int graceMs) {
    if (pid == 0 || pid_t(pid) == ::getpid())
        return;
    // The descriptor names this very process, so a later process that gets
    // its number is never hit.
    const int process = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (process < 0)
        return;
    // A watcher of its own, so that this helper ends now and the crashed
    // process, which waits for it, can go on to its end.
    const pid_t watcher = ::fork();
    if (watcher == 0) {
        pollfd p{process, POLLIN, 0};
        int r;
        while ((r = ::poll(&p, 1, graceMs)) < 0 && errno == EINTR) {
        }
        if (r == 0)
            ::syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0);
        ::_exit(0);
    }
    ::close(process);
}

} // namespace Velk
