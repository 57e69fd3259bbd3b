// The crash helper program's body: `quorvanel-crash <dump> <pid> <fd>`. It
// reads the application's message from descriptor `fd` (5 s at most), the
// dump, writes "crash.txt" in its current folder, shows the report and, when
// asked, uploads it. Exit status 1 for a damaged dump.
#pragma once
#include <cstdint>
#include <string>

#include "platform/crash/crashui.h"
#include "velk/crash/CrashReport.h"

namespace tavik {
struct CrashDump;
}

namespace Velk {

class DumpModules;

// The crash windows: "Fatal Error!", and from its "Send Report" the "Error
// Details" window and the upload with its progress window. Headless, the
// report goes to stderr and each window takes the next scripted answer.
void ShowCrashWindows(const CrashReport& report, const CrashAppMessage& app);
// The three windows' layouts (sizes, places, titles and texts).
// "Fatal Error!": "Send Report" only with a host, enabled only with an
// application; "Close Now" alone spans the width.
platform::crashui::Window CrashWindowLayout(const CrashReport& report, bool offerSending, bool application);
// "Error Details": the prompt, the description box with the focus,
// "Continue" (enabled only with an application) and "Abort".
platform::crashui::Window DetailsWindowLayout(bool application);
// "Submitting Report": the status line and "Abort".
platform::crashui::Window ProgressWindowLayout();
enum CrashControl { kHeaderId = 1, kReportId, kSendId, kCloseId, kPromptId, kDescriptionId, kContinueId, kAbortId,
                    kStatusLineId };

// The crash-report server: QV_CRASH_REPORT_HOST when set, else the
// configured host (none: sending is not offered).
std::string CrashReportHost();

int RunCrashHelper(int argc, char** argv);

// The crashed thread's call stack with the functions' parameters and their
// values, to the helper's log ("quorvanel-crash.log"); the walk is given
// 5000 ms. `modules` are the dump's, opened beforehand (OpenForWalk).
void LogCrashCallStack(DumpModules& modules, uint32_t pid);
// The report as it was before the map-file symbols goes to the clipboard,
// only when an application sent its part and it was not playing back.
void CopyCrashReportToClipboard(const CrashReport& report, const CrashAppMessage& app);
// How long the crashed process may live on after the windows closed.
inline constexpr int kCrashedProcessGraceMs = 5000;
// The time the helper gives each of its waits (the application's message,
// the call-stack walk, the crashed process's grace): `normalMs`, unless
// QV_CRASH_HELPER_WAIT_MS holds a number of milliseconds from 1 to 3600000.
// Only the tests set it, so that a loaded machine does not end a wait early
// and so that a tiny value shows the time-out path.
int CrashHelperWaitMs(int normalMs);
// Kills process `pid` (SIGKILL) when it still lives `graceMs` after this
// call; returns at once (a forked watcher waits).
void KillCrashedProcessLater(uint32_t pid, int graceMs);

// The next answer of the headless script QV_CRASH_UI_SCRIPT (";"-separated:
// close, send, abort, continue:<text>, retry, cancel); empty when the script
// is used up.
std::string NextCrashUiAnswer();

} // namespace Velk
