// The crash helper's windows and their flow: "Fatal Error!" → ("Send Report"
// → "Error Details" → "Continue" → "Submitting Report" and the upload) or
// "Close Now".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/msgbox.h"
#include "velk/CrashHelper.h"
#include "velk/CrashUpload.h"
#include "velk/FrameworkTexts.h"
#include "velk/HTTPTransfer.h"
#include "velk/Common.h"

namespace Velk {
namespace {

// A window's answer: the next scripted one, else its default.
std::string answer_or(const char* fallback) {
    std::string a = NextCrashUiAnswer();
    return a.empty() ? fallback : a;
}

// The upload with its progress window; returns when it has ended.
void run_upload(const std::string& host, const CrashUploadForm& form, bool headless) {
    HTTPTransfer transfer;
    transfer.SetRecording(nullptr); // the helper records nothing
    upload_crash_report(transfer, host, form);
    int ticks = 0;
    auto lastSecond = std::chrono::steady_clock::now();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (std::chrono::steady_clock::now() - lastSecond >= std::chrono::seconds(1)) {
            lastSecond += std::chrono::seconds(1);
            ++ticks;
            if (headless)
                std::fprintf(stderr, "%s\n", CrashProgressLine(ticks).c_str());
        }
        transfer.UpdateStatus();
        const int status = transfer.GetStatus();
        if (status == HTTPTransfer::kIdle || status == HTTPTransfer::kInProgress)
            continue;
        if (status == HTTPTransfer::kDone || status == HTTPTransfer::kCancelled)
            return;
        transfer.Reset();
        int choice;
        if (headless) {
            std::fprintf(stderr, "Connection Failed: %s\n", WStringToString(kCrashUploadFailed).c_str());
            choice = answer_or("cancel") == "retry" ? platform::IDRETRY : platform::IDCANCEL;
        } else {
            choice = platform::message_box(nullptr, WStringToString(kCrashUploadFailed), "Connection Failed",
                                           platform::MB_RETRYCANCEL);
        }
        if (choice != platform::IDRETRY)
            return;
        upload_crash_report(transfer, host, form);
    }
}

} // namespace

std::string CrashReportHost() {
    const char* host = std::getenv("QV_CRASH_REPORT_HOST");
    return host ? host : kCrashReportHost;
}

void ShowCrashWindows(const CrashReport& report, const CrashAppMessage& app) {
    const bool headless = platform::is_headless();
    const std::string host = CrashReportHost();
    const bool offered = !host.empty();
    if (headless) {
        std::fprintf(stderr, "Fatal Error!\n%s\n%s\n", report.title.c_str(), report.text.c_str());
    } else {
        // Stand-in until the helper has windows of its own: the system's box.
        platform::message_box(nullptr, WStringToString(kCrashHeading) + "\n\n" + report.text, "Fatal Error!",
                              platform::MB_OK | platform::MB_ICONHAND);
        return;
    }
    // "Send Report" exists only with a host and is enabled only with an
    // application; "Continue" likewise.
    if (answer_or("close") != "send" || !offered || !app.application)
        return;
    const std::string details = answer_or("abort");
    if (details.rfind("continue:", 0) != 0)
        return;
    CrashUploadForm form;
    form.fields = app.fields;
    form.product = app.productName;
    form.version = app.productVersion;
    form.userText = CutCrashUserText(details.substr(9));
    form.errorTitle = report.title;
    form.errorText = report.text;
    form.recordingPath = app.recordingPath;
    form.minidumpPath = app.minidumpPath;
    run_upload(host, form, headless);
}

} // namespace Velk
