/*
 * Reports exceptions and failed assertions to the log and, when enabled, in a dialog, and turns
 * the user's answer into a decision. The reporting functions ask through show_assertion_message(),
 * write a log entry, and return true to break or false to go on, or abort the process. The throw
 * helpers build a standard exception and pass it with its site to raise(). In namespace t, the
 * assertion dialog keeps to one box at a time and calls report_error(), which assembles the text
 * with recent log lines and maps the pressed button to an answer.
 */
#include "t/Raise.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "platform/window/msgbox.h"
#include "platform/window/window.h"
#include "t/Exception.h"
#include "t/Log.h"
#include "t/TypeName.h"

namespace tavik {
namespace {

// Off at first, so failures go to the log alone until a program turns the dialog on; atomic
// because any thread may read it.
std::atomic<bool> g_dialog_enabled{false};

bool answer_to_break(t::RaiseAnswer answer) {
    if (answer == t::kRaiseDebug)
        return true;
    if (answer == t::kRaiseContinue)
        return false;
    // Reached for every answer other than debug and continue, so an unknown value also ends the
    // process.
    std::abort();
}

} // namespace

// Builds a prefix such as "main.cpp(42) : run : ". A null or empty part is left out, the line
// number goes with the file, and without both the text is empty.
std::string site_text(const SourceLocation& site) {
    std::string text;
    if (site.file && *site.file) {
        text += site.file;
        // GCC 12 at -O3 reports an overlapping copy of 2^63 bytes inside std::string
        // here, which cannot happen (GCC bug 105329): silenced for this line only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        text += "(" + std::to_string(site.line) + ") : ";
#pragma GCC diagnostic pop
    }
    if (site.function && *site.function) {
        text += site.function;
        text += " : ";
    }
    return text;
}

bool report_exception(const SourceLocation& site, const std::exception& exception) {
    // Without the dialog this answer stands, and the function returns false.
    t::RaiseAnswer answer = t::kRaiseContinue;
    if (g_dialog_enabled)
        answer = t::show_assertion_message(site, exception.what());
    // typeid on the reference gives the type of the object actually thrown, not std::exception.
    if (LogEntry entry = exception_log.open_entry(0)) {
        *entry.stream() << type_name(typeid(exception)) << "\n    " << site_text(site) << "\n    "
                        << exception.what() << std::endl;
    }
    // Comes after the log entry has been written and flushed, because an abort answer does not
    // return.
    return answer_to_break(answer);
}

bool report_non_standard_raise(const SourceLocation& site) {
    t::RaiseAnswer answer = t::kRaiseContinue;
    if (g_dialog_enabled)
        answer = t::show_assertion_message(site, "Unknown Exception");
    if (LogEntry entry = exception_log.open_entry(0))
        *entry.stream() << "Unknown Exception: "
                        << "    " << site_text(site) << "..." << std::endl;
    return answer_to_break(answer);
}

// A null text becomes an empty one here and in the other const char* helpers, since a standard
// exception must not be built from a null pointer.
void throw_logic_error(const SourceLocation& site, const char* text) {
    raise(site, std::logic_error(text ? text : ""));
}
void throw_logic_error(const SourceLocation& site, const std::string& text) {
    raise(site, std::logic_error(text));
}
void throw_domain_error(const SourceLocation& site, const char* text) {
    raise(site, std::domain_error(text ? text : ""));
}
void throw_domain_error(const SourceLocation& site, const std::string& text) {
    raise(site, std::domain_error(text));
}
void throw_runtime_error(const SourceLocation& site, const char* text) {
    raise(site, std::runtime_error(text ? text : ""));
}
void throw_runtime_error(const SourceLocation& site, const std::string& text) {
    raise(site, std::runtime_error(text));
}

// Takes no site and throws directly, without going through raise().
void throw_exception(const char* text) {
    throw Exception(text);
}

void set_assertion_dialog_enabled(bool enabled) {
    g_dialog_enabled = enabled;
}
bool assertion_dialog_enabled() {
    return g_dialog_enabled;
}

} // namespace tavik

namespace t {
namespace {

// The dialog's lock and nesting counter (-1: no dialog open). Never
// destroyed, so that a failure during exit still finds them.
struct DialogState {
    // Recursive, so that a second failure on the thread that shows the box gets in and sees the
    // raised counter, while other threads wait for their turn.
    std::recursive_mutex lock;
    int32_t nesting = -1;
};

DialogState& dialog() {
    static DialogState* d = new DialogState;
    return *d;
}

constexpr std::size_t kSlots = 10;
constexpr std::size_t kSlotSize = 260;
// Leaves room for the terminating zero within a slot.
constexpr std::size_t kLineMax = 258;

// Reads one line of at most kLineMax characters into the slot (the line feed
// is dropped). Fails at the end of the file and at a longer line, whose first
// kLineMax characters stay in the slot.
bool read_line(std::FILE* file, char* slot) {
    std::size_t n = 0;
    for (;;) {
        const int c = std::getc(file);
        if (c == EOF) {
            slot[n] = '\0';
            // A last line without a line feed still counts; after a final line feed there is
            // nothing left and the read fails with an empty slot.
            return n > 0;
        }
        if (c == '\n') {
            slot[n] = '\0';
            return true;
        }
        // Tested after the line feed, so a line of exactly 258 characters is accepted and only the
        // 259th makes it fail.
        if (n == kLineMax) {
            slot[n] = '\0';
            return false;
        }
        slot[n++] = static_cast<char>(c);
    }
}

// "Recent log entries ("name"):" and the last lines of the default log.
std::string recent_log_section(tavik::LogStream& stream) {
    tavik::LogFileBuf* buffer = stream.buffer();
    std::string name, path;
    if (buffer) {
        // Held only while both names are copied; the file is then read through a handle of its
        // own.
        std::lock_guard<std::recursive_mutex> lock(buffer->lock());
        name = buffer->file_name();
        if (!name.empty())
            path = buffer->file_path();
    }
    std::string text = "Recent log entries (\"" + name + "\"):\n";
    if (std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb")) {
        char slots[kSlots][kSlotSize] = {};
        std::size_t index = 0;
        while (read_line(file, slots[index]))
            index = (index + 1) % kSlots;
        std::fclose(file);
        for (std::size_t i = 1; i <= kSlots; ++i) {
            const char* line = slots[(index + i) % kSlots];
            if (*line) {
                text += line;
                text += '\n';
            }
        }
    }
    text += '\n';
    return text;
}

} // namespace

RaiseAnswer show_assertion_message(const tavik::SourceLocation& site, const char* message) {
    DialogState& d = dialog();
    std::lock_guard<std::recursive_mutex> lock(d.lock);
    ++d.nesting;
    // The counter goes back down on every path out, a throw included.
    struct Leave {
        DialogState& d;
        ~Leave() { --d.nesting; }
    } leave{d};
    try {
        // Only the thread that already shows a box can get here with a raised counter. It logs the
        // failure and continues instead of opening a second box.
        if (d.nesting > 0) {
            if (tavik::LogEntry entry = tavik::assertion_log.open_entry(0)) {
                *entry.stream() << "Nested failed assertion: \n"
                                << "    " << tavik::site_text(site) << (message ? message : "")
                                << std::endl;
            }
            return kRaiseContinue;
        }

        HWND owner = platform::active_window();
        if (owner)
            owner = platform::last_active_popup(owner);
        // A waiting quit message would close the box at once: keep it aside
        // and put it back afterwards, whatever happens.
        struct QuitMessage {
            int code = 0;
            // Must be declared after code: members are initialized in that order, and a later
            // initialization to 0 would overwrite the exit code stored by this call.
            bool taken = platform::take_quit_message(&code);
            ~QuitMessage() {
                if (taken)
                    platform::post_quit_message(code);
            }
        } quit;

        // Holds only what is known about the site; a line number of 0 counts as unknown.
        std::string extra;
        if (site.file && *site.file)
            extra += std::string("File:     ") + site.file + "\n";
        if (site.line != 0)
            extra += "Line:     " + std::to_string(site.line) + "\n";
        if (site.function)
            extra += std::string("Function: ") + site.function + "\n";
        extra += "\nPress 'Abort'  to stop program execution\n"
                 "Press 'Retry'  to debug program\n"
                 "Press 'Ignore' to continue program execution\n";

        const int32_t r =
            report_error(message, "Assertion failed!", kReportAbort | kReportRetry | kReportIgnore,
                         owner, extra.c_str());
        if (r == kReportIgnore)
            return kRaiseContinue;
        if (r == kReportRetry)
            return kRaiseDebug;
        // Covers the Abort button, a failure inside report_error() and an unrecognized result.
        return kRaiseAbort;
    } catch (...) {
        // The log may be what failed, so a second exception is swallowed and the answer is still
        // abort.
        try {
            if (tavik::LogEntry entry = tavik::assertion_log.open_entry(0)) {
                *entry.stream() << "\n    " << tavik::site_text(site) << std::endl
                                << "    Unexpected exception within t::show_assertion_message()"
                                << std::endl;
            }
        } catch (...) {
        }
        return kRaiseAbort;
    }
}

int32_t report_error(const char* text, const char* caption, int32_t kind, HWND owner,
                     const char* extra) {
    try {
        tavik::route_platform_diagnostics_to_log();
        // Abort has a meaning only beside Retry or Ignore; alone it is cleared.
        if (!(kind & (kReportRetry | kReportIgnore)))
            kind &= ~kReportAbort;
        std::string box;
        if (text) {
            box += text;
            box += "\n\n";
        }
        // Without a default log stream the box simply has no log lines.
        if (tavik::LogStream* stream = tavik::existing_default_log_stream())
            box += recent_log_section(*stream);
        if (extra)
            box += extra;

        // For the box with three buttons, MB_DEFBUTTON2 makes Retry the default, so a stray Enter
        // does not abort the program.
        uint32_t flags = platform::MB_OK;
        if (kind == kReportAbort)
            flags = platform::MB_OKCANCEL;
        else if (kind == (kReportAbort | kReportRetry))
            flags = platform::MB_RETRYCANCEL;
        else if (kind == (kReportAbort | kReportRetry | kReportIgnore))
            flags = platform::MB_ABORTRETRYIGNORE | platform::MB_DEFBUTTON2;
        flags |= platform::MB_ICONHAND | platform::MB_SETFOREGROUND | platform::MB_TOPMOST;

        switch (platform::message_box(owner, box, caption ? caption : "", flags)) {
        // The box with Retry and Cancel has no Abort button, so Cancel stands for it.
        case platform::IDCANCEL:
        case platform::IDABORT:
            return kReportAbort;
        case platform::IDRETRY:
        case platform::IDTRYAGAIN:
            return kReportRetry;
        case platform::IDIGNORE:
        case platform::IDCONTINUE:
            return kReportIgnore;
        // The OK button ends here, as it answers none of the three choices.
        default:
            return 0;
        }
    } catch (const std::exception& e) {
        try {
            tavik::log_text_entry(tavik::error_log,
                                  "t::report_error() failed with std::exception: ")
                << e.what() << std::endl;
        } catch (...) {
        }
    } catch (...) {
        try {
            tavik::log_text_entry(tavik::error_log, "t::report_error() failed") << std::endl;
        } catch (...) {
        }
    }
    // Reached after any exception above, so a caller that cannot ask the user gets the abort
    // answer rather than a throw.
    return kReportAbort;
}

// Uses the type name of the exception as the caption. If that name cannot be built, the caption
// stays empty and the report is still shown.
int32_t report_error(const std::exception& exception, int32_t kind, HWND owner, const char* extra) {
    std::string caption;
    try {
        caption = tavik::type_name(typeid(exception));
    } catch (...) {
    }
    return report_error(exception.what(), caption.c_str(), kind, owner, extra);
}

} // namespace t
