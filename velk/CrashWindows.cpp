// The crash helper's windows and their flow.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/msgbox.h"
#include "velk/CrashHelper.h"
#include "velk/FrameworkTexts.h"
#include "velk/TextUtils.h"

namespace Velk {
namespace {

std::string answer_or(const char* fallback) {
    std::string a = NextCrashUiAnswer();
    return a.empty() ? fallback : a;
}

} // namespace

std::string CrashReportHost() {
    const char* host = std::getenv("QV_CRASH_REPORT_HOST");
    return host ? host : kCrashReportHost;
}

void ShowCrashWindows(const CrashReport& report, const CrashAppMessage& app) {
    const bool headless = platform::is_headless();
    if (headless)
        std::fprintf(stderr, "%s\n%s\n", report.title.c_str(), report.text.c_str());
    else
        platform::message_box(nullptr, "An unexpected error has occured!\n\n" + report.text,
                              "Fatal Error!", platform::MB_OK | platform::MB_ICONHAND);
    (void)app;
    answer_or("close");
}

} // namespace Velk
