// The crash helper's windows and their flow: "Fatal Error!" → ("Send Report"
// → "Error Details" → "Continue" → "Submitting Report" and the upload) or
// "Close Now". Without a display each window takes the next scripted answer.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/window/msgbox.h"
#include "velk/common/Common.h"
#include "velk/common/FrameworkTexts.h"
#include "velk/crash/CrashHelper.h"
#include "velk/crash/CrashUpload.h"
#include "velk/net/HTTPTransfer.h"

namespace Velk {

using platform::crashui::Control;
using platform::crashui::Event;
using platform::crashui::Font;
using platform::crashui::Kind;
using platform::crashui::Window;

namespace {

const Font kArial{false, 9, true};
const Font kCourier{true, 8, false};
const Font kSmallTahoma{false, 8, false};
const Font kLargeTahoma{false, 10, true};

// Makes a plain text control; the buttons, the edit box and the status line start from it and then
// change the kind and flags.
Control text_box(int id, platform::crashui::Rect r, const std::string& text, Font font) {
    Control c;
    c.id = id;
    c.kind = Kind::Text;
    c.rect = r;
    c.text = text;
    c.font = font;
    return c;
}

Control button(int id, platform::crashui::Rect r, const std::string& text, Font font, bool disabled) {
    Control c = text_box(id, r, text, font);
    c.kind = Kind::Button;
    c.isDefault = true;
    c.disabled = disabled;
    return c;
}

// A window's answer: the next scripted one, else its default.
std::string answer_or(const char* fallback) {
    std::string a = NextCrashUiAnswer();
    return a.empty() ? fallback : a;
}

// The upload's progress, polled every 20 ms.
class Upload {
public:
    // The transfer starts in the constructor, so the first Poll already has one to follow. Host
    // and form are kept as copies because Retry builds the same request from them again.
    Upload(const std::string& host, const CrashUploadForm& form) : host_(host), form_(form) {
        transfer_.SetRecording(nullptr); // the helper records nothing
        upload_crash_report(transfer_, host_, form_);
    }
    enum Result { kWaiting, kEnded, kFailed };
    // Moves the transfer on and reduces its status to what the callers act on. A cancelled
    // transfer counts as ended, so it raises no failure prompt.
    Result Poll() {
        transfer_.UpdateStatus();
        const int status = transfer_.GetStatus();
        if (status == HTTPTransfer::kIdle || status == HTTPTransfer::kInProgress)
            return kWaiting;
        if (status == HTTPTransfer::kDone || status == HTTPTransfer::kCancelled)
            return kEnded;
        // Reset comes before the failure is reported, so that Retry can start the next request on
        // the same object.
        transfer_.Reset();
        return kFailed;
    }
    void Retry() { upload_crash_report(transfer_, host_, form_); }
    void Abort() { transfer_.Abort(); }

private:
    std::string host_;
    CrashUploadForm form_;
    HTTPTransfer transfer_;
};

// Runs until the upload ends or a failure is answered with anything but "retry". An empty script
// answer counts as "cancel", so an unattended run does not retry by itself.
void run_upload_headless(const std::string& host, const CrashUploadForm& form) {
    Upload upload(host, form);
    int ticks = 0;
    auto lastSecond = std::chrono::steady_clock::now();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (std::chrono::steady_clock::now() - lastSecond >= std::chrono::seconds(1)) {
            // Adds a second instead of taking the current time, so late wake-ups do not add up: a
            // tick noticed at 1.015 s still leaves the next one due at 2 s.
            lastSecond += std::chrono::seconds(1);
            std::fprintf(stderr, "%s\n", CrashProgressLine(++ticks).c_str());
        }
        const Upload::Result r = upload.Poll();
        if (r == Upload::kEnded)
            return;
        if (r == Upload::kFailed) {
            std::fprintf(stderr, "Connection Failed: %s\n", WStringToString(kCrashUploadFailed).c_str());
            if (answer_or("cancel") != "retry")
                return;
            upload.Retry();
        }
    }
}

// The window's event handler drives the upload. Timer 1 redraws the status line and the other
// timer events poll the transfer; returning false ends the window.
void run_upload_window(const std::string& host, const CrashUploadForm& form) {
    Upload upload(host, form);
    Window w = ProgressWindowLayout();
    int dots = 0;
    platform::crashui::RunWindow(w, true, [&](Window& win, const Event& e) {
        if (e.type == Event::Close || (e.type == Event::Button && e.id == kAbortId)) {
            // The window stays open after an abort; it goes away when a later poll finds the
            // transfer over.
            upload.Abort();
            return true;
        }
        if (e.type == Event::Timer && e.id == 1) {
            win.Find(kStatusLineId)->text = CrashProgressLine(++dots);
            return true;
        }
        if (e.type != Event::Timer)
            return true;
        const Upload::Result r = upload.Poll();
        if (r == Upload::kEnded)
            return false;
        if (r == Upload::kFailed) {
            // Any answer but Retry ends the window and with it the upload. After Retry the same
            // window goes on, and its dots keep counting.
            if (platform::message_box(nullptr, WStringToString(kCrashUploadFailed), "Connection Failed",
                                      platform::MB_RETRYCANCEL) != platform::IDRETRY)
                return false;
            upload.Retry();
        }
        return true;
    });
}

// Joins the report, the application's message and the player's words into one form. The error text
// is the report after the map-file symbols, not the raw copy.
CrashUploadForm make_form(const CrashReport& report, const CrashAppMessage& app, const std::string& userText) {
    CrashUploadForm form;
    form.fields = app.fields;
    form.product = app.productName;
    form.version = app.productVersion;
    // The cut is made here so that it also covers scripted answers, which pass through no edit
    // box.
    form.userText = CutCrashUserText(userText);
    form.errorTitle = report.title;
    form.errorText = report.text;
    form.recordingPath = app.recordingPath;
    form.minidumpPath = app.minidumpPath;
    return form;
}

} // namespace

// Without a message from the application the send button is still shown but disabled. When sending
// is not offered at all it is left out, and "Close Now" takes the whole row: 188 + 8 + 188 = 384.
Window CrashWindowLayout(const CrashReport& report, bool offerSending, bool application) {
    Window w;
    w.title = "Fatal Error!";
    w.client = {64, 64, 400, 300};
    w.controls.push_back(text_box(kHeaderId, {8, 8, 384, 84}, WStringToString(kCrashHeading), kArial));
    Control text = text_box(kReportId, {8, 92, 384, 168}, report.text, kCourier);
    text.border = true;
    text.scrollBar = true;
    w.controls.push_back(text);
    if (offerSending) {
        w.controls.push_back(button(kSendId, {8, 268, 188, 24}, "Send Report", kArial, !application));
        w.controls.push_back(button(kCloseId, {204, 268, 188, 24}, "Close Now", kArial, false));
    } else {
        w.controls.push_back(button(kCloseId, {8, 268, 384, 24}, "Close Now", kArial, false));
    }
    return w;
}

// ShowCrashWindows finds the description by its control id after the window has run, so the edit
// box has to keep kDescriptionId.
Window DetailsWindowLayout(bool application) {
    Window w;
    w.title = "Error Details";
    w.client = {80, 80, 400, 300};
    w.controls.push_back(text_box(kPromptId, {8, 8, 384, 84}, WStringToString(kCrashRequest), kArial));
    Control edit = text_box(kDescriptionId, {8, 92, 384, 168}, "", kSmallTahoma);
    edit.kind = Kind::Edit;
    edit.border = true;
    edit.scrollBar = true;
    edit.maxLength = kCrashUserTextMax;
    w.controls.push_back(edit);
    w.controls.push_back(button(kContinueId, {8, 268, 188, 24}, "Continue", kArial, !application));
    w.controls.push_back(button(kAbortId, {204, 268, 188, 24}, "Abort", kArial, false));
    w.focus = kDescriptionId;
    return w;
}

Window ProgressWindowLayout() {
    Window w;
    w.title = "Submitting Report";
    w.client = {64, 64, 240, 64};
    // Starts at tick 0, without dots. run_upload_window looks this control up by its id on each
    // tick.
    Control line = text_box(kStatusLineId, {24, 10, 224, 24}, CrashProgressLine(0), kLargeTahoma);
    line.kind = Kind::Line;
    w.controls.push_back(line);
    w.controls.push_back(button(kAbortId, {72, 36, 96, 22}, "Abort", kSmallTahoma, false));
    return w;
}

std::string CrashReportHost() {
    // A variable that is set but empty gives an empty host, and ShowCrashWindows then offers no
    // sending. Only an unset one falls back to the built-in host.
    const char* host = std::getenv("QV_CRASH_REPORT_HOST");
    return host ? host : kCrashReportHost;
}

// Tries the real windows first and falls through to the scripted flow when there is no display or
// when the first window could not be shown. Both ways build the same form.
void ShowCrashWindows(const CrashReport& report, const CrashAppMessage& app) {
    const std::string host = CrashReportHost();
    const bool offered = !host.empty();
    if (!platform::is_headless()) {
        Window crash = CrashWindowLayout(report, offered, app.application);
        bool send = false;
        const bool shown = platform::crashui::RunWindow(crash, false, [&](Window&, const Event& e) {
            if (e.type == Event::Button && e.id == kSendId)
                send = true;
            // Timer events keep the window open; any other event ends it, after a press on the
            // send button has been noted.
            return e.type == Event::Timer;
        });
        if (shown) {
            if (!send)
                return;
            // Reached only through the send button, which is enabled only when the application
            // sent its message.
            Window details = DetailsWindowLayout(app.application);
            bool go = false;
            platform::crashui::RunWindow(details, false, [&](Window&, const Event& e) {
                if (e.type == Event::Button && e.id == kContinueId)
                    go = true;
                return e.type == Event::Timer;
            });
            // The description is read from the window object after the window has ended. Closing
            // or aborting leaves `go` false and sends nothing.
            if (go)
                run_upload_window(host, make_form(report, app, details.Find(kDescriptionId)->text));
            return;
        }
    }
    // No display: the report to stderr, the answers from the script.
    std::fprintf(stderr, "Fatal Error!\n%s\n%s\n", report.title.c_str(), report.text.c_str());
    // The answer is fetched before the other two conditions are tested, so one script entry is
    // used up even when sending is impossible.
    if (answer_or("close") != "send" || !offered || !app.application)
        return;
    const std::string details = answer_or("abort");
    // The answer carries the description behind a prefix of nine characters: "continue:it froze"
    // sends "it froze", and "continue:" alone sends an empty description.
    if (details.rfind("continue:", 0) != 0)
        return;
    run_upload_headless(host, make_form(report, app, details.substr(9)));
}

} // namespace Velk
