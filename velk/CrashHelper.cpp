/*
 * Runs the crash helper from its arguments to its exit status. RunCrashHelper first collects the
 * application's message from the descriptor, then reads and decodes the dump, and builds one
 * report from both, which it writes to a file before showing the windows. NextCrashUiAnswer serves
 * those windows in headless runs; its position is kept for the whole process, so each call
 * continues where the last one stopped.
 */
#include "velk/CrashHelper.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/msgbox.h"
#include "t/Minidump.h"
#include "velk/CrashReport.h"

namespace Velk {
namespace {

// The application's message: everything until the writer closes, 5 s at most.
// Nothing, or a message that does not decode, counts as no application.
CrashAppMessage read_app_message(int fd) {
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        // The remaining time is worked out anew on each round, so a writer sending small pieces
        // cannot stretch the total wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, int(left.count()));
        if (r <= 0)
            break;
        char buf[4096];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        bytes.append(buf, std::size_t(n));
        if (bytes.size() > (std::size_t(16) << 20))
            break;
    }
    CrashAppMessage m;
    if (!DecodeCrashAppMessage(bytes, m))
        m = CrashAppMessage{};
    return m;
}

std::size_t g_scriptPos = 0;

} // namespace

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
    // Steps over the ';'. For "send;abort" the position goes from 0 to 5 and then to 11, past the
    // end, so the third call answers empty.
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
        // A damaged dump ends the run only without an application message; with one, the report is
        // still built and shown, and the exit status stays 1.
        if (!app.application)
            return 1;
    }
    // Code bytes of the crashed process are read only while it is this dump's.
    const CrashReport report = BuildCrashReport(dump, app, dump.pid == pid ? pid : 0);
    WriteCrashText("crash.txt", report.text);
    ShowCrashWindows(report, app);
    return damaged ? 1 : 0;
}

} // namespace Velk
