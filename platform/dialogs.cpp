/*
 * Routes list and text prompts to installed hooks and checks what they answer. Each dialog
 * function copies its hook under g_lock, calls the copy unlocked, normalizes the answer and
 * reports it as a diagnostic. With no hook installed, the caller gets an empty optional, just as
 * when the dialog is closed.
 */
#include "platform/dialogs.h"

#include <mutex>

#include "platform/msgbox.h"
#include "platform/text.h"

namespace platform {
namespace {

std::mutex g_lock;
ListDialogHook g_list_hook;
PromptDialogHook g_prompt_hook;

// At most `max` characters of UTF-8 text.
std::string cut_characters(const std::string& text, int max) {
    std::wstring wide = utf8_to_wide(text);
    // A negative max means no limit, so the text passes through uncut.
    if (max >= 0 && wide.size() > std::size_t(max))
        wide.resize(std::size_t(max));
    return wide_to_utf8(wide);
}

} // namespace

void set_list_dialog_hook(ListDialogHook hook) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_list_hook = std::move(hook);
}

void set_prompt_dialog_hook(PromptDialogHook hook) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_prompt_hook = std::move(hook);
}

std::optional<int> choose_from_list_dialog(const std::string& title,
                                           const std::vector<std::string>& entries) {
    // The hook runs on a copy, outside the lock, so it may itself install another hook without
    // deadlocking.
    ListDialogHook hook;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        hook = g_list_hook;
    }
    std::optional<int> answer;
    if (hook)
        answer = hook(title, entries);
    // An index outside the list counts as closed: with 3 entries, -1 and 3 are dropped. Callers
    // can index entries directly.
    if (answer && (*answer < 0 || std::size_t(*answer) >= entries.size()))
        answer.reset();
    report_diagnostic("dialog \"" + title + "\" with " + std::to_string(entries.size()) +
                      " entries: " + (answer ? "picked " + std::to_string(*answer) : "closed"));
    return answer;
}

std::optional<std::string> prompt_text_dialog(const std::string& title, const std::string& initial,
                                              int maxChars) {
    PromptDialogHook hook;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        hook = g_prompt_hook;
    }
    std::optional<std::string> answer;
    if (hook)
        answer = hook(title, cut_characters(initial, maxChars));
    // The hook need not respect the limit, so its answer is cut again.
    if (answer)
        answer = cut_characters(*answer, maxChars);
    report_diagnostic("dialog \"" + title + "\": " + (answer ? "\"" + *answer + "\"" : "cancelled"));
    return answer;
}

} // namespace platform
