// The crash helper program's body: `quorvanel-crash <dump> <pid> <fd>`. It
// reads the application's message from descriptor `fd` (5 s at most), the
// dump, writes "crash.txt" in its current folder, shows the report and, when
// asked, uploads it. Exit status 1 for a damaged dump.
#pragma once
#include <string>

#include "velk/CrashReport.h"

namespace Velk {

// The crash windows: "Fatal Error!", and from its "Send Report" the "Error
// Details" window and the upload with its progress window. Headless, the
// report goes to stderr and each window takes the next scripted answer.
void ShowCrashWindows(const CrashReport& report, const CrashAppMessage& app);
// The crash-report server: QV_CRASH_REPORT_HOST when set, else the
// configured host (none: sending is not offered).
std::string CrashReportHost();

int RunCrashHelper(int argc, char** argv);

// The next answer of the headless script QV_CRASH_UI_SCRIPT (";"-separated:
// close, send, abort, continue:<text>, retry, cancel); empty when the script
// is used up.
std::string NextCrashUiAnswer();

} // namespace Velk
