// The two small modal dialogs of recording playback: a list to pick an entry
// from, and a one-line text prompt. With a display each opens a small modal
// window whose text is drawn with the system fonts; headless (see
// platform/window/msgbox.h) each call reports a line to the diagnostic sink and
// answers what the test hook scripts, none without a hook. A quit signal
// closes an open dialog as closing its window does (platform/window/msgbox.h).
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The entry picked by double click, or none when the dialog was closed.
std::optional<int> choose_from_list_dialog(const std::string& title,
                                           const std::vector<std::string>& entries);
// The text confirmed with "Ok" (at most maxChars characters; the initial
// text is shown all selected), or none for "Cancel" or a closed dialog.
std::optional<std::string> prompt_text_dialog(const std::string& title, const std::string& initial,
                                              int maxChars);

// Test hooks answering the dialogs; empty functions remove them.
using ListDialogHook =
    std::function<std::optional<int>(const std::string& title, const std::vector<std::string>& entries)>;
using PromptDialogHook =
    std::function<std::optional<std::string>(const std::string& title, const std::string& initial)>;
void set_list_dialog_hook(ListDialogHook hook);
void set_prompt_dialog_hook(PromptDialogHook hook);

} // namespace platform
