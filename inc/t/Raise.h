// Raising errors: every raise first reports itself (the "exception" log
// channel and, when switched on, the assertion dialog), then throws.
//
//     TAVIK_RAISE("tavik::io::File::open", tavik::io::Failure(info));
//     tavik::throw_runtime_error(TAVIK_SITE("tavik::wendle::Skin::image"), text);
//
// Also the assertion dialog (t::show_assertion_message) and the fatal-error
// box with the recent log lines (t::report_error).
#pragma once
#include <cstdint>
#include <exception>
#include <string>

#include "platform/crash/debugger.h"
#include "platform/types.h"

namespace tavik {

// A raise site: source file (may be null or empty), line (0: none) and the
// qualified function name (may be null).
struct SourceLocation {
    const char* file;
    int32_t line;
    const char* function;
};

// "file(line) : function : " with the parts that are given.
std::string site_text(const SourceLocation& site);

// Reports a raise: asks the assertion dialog when it is switched on, writes
// the exception's type name, the site and its text to the "exception"
// channel. True asks the caller to break into the debugger; an abort answer
// ends the process (SIGABRT) here.
bool report_exception(const SourceLocation& site, const std::exception& exception);
// The same for a thrown value that is not a standard exception.
bool report_non_standard_raise(const SourceLocation& site);

// Reports the raise, breaks into the debugger when asked to, and throws.
template <class E> [[noreturn]] void raise(const SourceLocation& site, const E& exception) {
    if (report_exception(site, exception))
        platform::debug_break();
    throw exception;
}

[[noreturn]] void throw_logic_error(const SourceLocation& site, const char* text);
[[noreturn]] void throw_logic_error(const SourceLocation& site, const std::string& text);
[[noreturn]] void throw_domain_error(const SourceLocation& site, const char* text);
[[noreturn]] void throw_domain_error(const SourceLocation& site, const std::string& text);
[[noreturn]] void throw_runtime_error(const SourceLocation& site, const char* text);
[[noreturn]] void throw_runtime_error(const SourceLocation& site, const std::string& text);
// Throws a tavik::Exception with the text; nothing is reported or logged.
[[noreturn]] void throw_exception(const char* text);

// The assertion-dialog switch; off at start, and the program never turns it
// on.
void set_assertion_dialog_enabled(bool enabled);
bool assertion_dialog_enabled();

} // namespace tavik

// The site of the current source line with the given qualified function name.
#define TAVIK_SITE(function) (::tavik::SourceLocation{__FILE__, __LINE__, (function)})
// Reports and throws the exception at the current source line.
#define TAVIK_RAISE(function, exception) ::tavik::raise(TAVIK_SITE(function), (exception))

namespace t {

// Answer of the assertion dialog.
enum RaiseAnswer : int32_t { kRaiseDebug = 0, kRaiseContinue = 1, kRaiseAbort = 2 };

// Report kinds of report_error (bit set; 0 is a plain message) and its
// results (0 is OK or no answer).
inline constexpr int32_t kReportAbort = 1;
inline constexpr int32_t kReportRetry = 2;
inline constexpr int32_t kReportIgnore = 4;

// The assertion dialog: "Assertion failed!" with the message, the recent log
// lines and the site, answered with Abort, Retry (debug) or Ignore. A failure
// on the same thread while the dialog is open is only logged.
RaiseAnswer show_assertion_message(const tavik::SourceLocation& site, const char* message);

// The fatal-error box: the text, the recent lines of the log file and the
// extra text, with the stop icon, topmost. Never throws.
int32_t report_error(const char* text, const char* caption, int32_t kind, HWND owner,
                     const char* extra);
// Shows an exception: its text, captioned with its run-time type name.
int32_t report_error(const std::exception& exception, int32_t kind, HWND owner, const char* extra);

} // namespace t
