/*
 * Asks the user to pick from a list or type a line of text, in a small SDL window drawn in
 * software. Each dialog call copies its hook under the lock; a hook that is set answers instead of
 * a window, and without one a headless run gets no answer. Otherwise a loop draws the whole state,
 * waits for one event, then changes the state or finishes. Answers from either source are checked
 * or cut to the limits and reported as a diagnostic. An empty optional covers cancelling, closing
 * and a window that could not be opened.
 */
#include "platform/window/dialogs.h"

#include <SDL.h>

#include <algorithm>
#include <mutex>

#include "platform/system/diagnostic.h"
#include "platform/system/quit_signals.h"
#include "platform/text/font.h"
#include "platform/text/text.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"

namespace platform {
namespace {

// Guards the two hooks below, which may be replaced while another thread is starting a dialog.
std::mutex g_lock;
ListDialogHook g_list_hook;
PromptDialogHook g_prompt_hook;

// At most `max` characters of UTF-8 text.
std::string cut_characters(const std::string& text, int max) {
    std::wstring wide = utf8_to_wide(text);
    // Wide text has one element per character, so the cut cannot split a UTF-8 sequence. A
    // negative max means no limit.
    if (max >= 0 && wide.size() > std::size_t(max))
        wide.resize(std::size_t(max));
    return wide_to_utf8(wide);
}

// The next event for a dialog, or false when there is none to wait for or a
// quit signal came: the dialog then closes with its default answer and
// leaves the signal to end the program. SDL's wait goes on through signals,
// so it waits in short steps.
bool next_dialog_event(SDL_Event* e) {
    for (;;) {
        // Tested before each wait, so a quit request closes the dialog within about 50 ms even if
        // no event arrives.
        if (quit_requested())
            return false;
        if (SDL_WaitEventTimeout(e, 50))
            return true;
        // Once SDL's video is shut down no window event can come, and waiting on would never end.
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
            return false;
    }
}

// A small modal window drawn in software: a list of lines (one may be
// highlighted) and, for the prompt, two buttons. Events of other windows are
// dropped while it is open, as a modal dialog keeps them from its owner.
class DialogWindow {
public:
    static constexpr int kWidth = 340;
    static constexpr int kLine = 18;

    // The window stays null when headless, without a display or when SDL cannot create it, so
    // callers must test open() before using id() or draw().
    DialogWindow(const std::string& title, int height) {
        if (!is_headless() && has_display())
            window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       kWidth, height, SDL_WINDOW_SHOWN);
        font::Request r;
        r.face = "Tahoma";
        r.pixel_height = 13;
        face_ = font::Face::create(r);
    }
    ~DialogWindow() {
        if (window_)
            SDL_DestroyWindow(window_);
    }
    bool open() const { return window_ != nullptr; }
    Uint32 id() const { return SDL_GetWindowID(window_); }

    // Clears the window and draws the lines from the top, the highlighted
    // one inverted.
    void draw(const std::vector<std::wstring>& lines, int highlighted, int buttonsY = -1) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        // The code below writes 32-bit pixels, so a surface of any other depth is left undrawn.
        if (!surface || surface->format->BytesPerPixel != 4)
            return;
        SDL_LockSurface(surface);
        auto* pixels = static_cast<uint32_t*>(surface->pixels);
        // SDL gives the pitch in bytes, while the fills and draw_text count in pixels.
        const int pitch = surface->pitch / 4;
        for (int y = 0; y < surface->h; ++y)
            std::fill(pixels + y * pitch, pixels + y * pitch + surface->w, 0xFF202020u);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int top = 6 + int(i) * kLine;
            // The highlight has to stop at the surface's bottom edge itself; draw_text does its
            // own clipping.
            if (int(i) == highlighted)
                for (int y = top; y < std::min(surface->h, top + kLine); ++y)
                    std::fill(pixels + y * pitch, pixels + y * pitch + surface->w, 0xFF3050A0u);
            if (face_)
                face_->draw_text(pixels, surface->w, surface->h, pitch, 8, top + 2, lines[i]);
        }
        if (buttonsY >= 0 && face_) {
            // The button positions 60 and 200 are matched by the click ranges in
            // run_prompt_window, so they have to change together.
            face_->draw_text(pixels, surface->w, surface->h, pitch, 60, buttonsY, L"[ Ok ]");
            face_->draw_text(pixels, surface->w, surface->h, pitch, 200, buttonsY, L"[ Cancel ]");
        }
        SDL_UnlockSurface(surface);
        SDL_UpdateWindowSurface(window_);
    }

private:
    SDL_Window* window_ = nullptr;
    std::unique_ptr<font::Face> face_;
};

// The list chooser with a display: a double click (or Enter) on an entry
// picks it, closing the window (or Escape) answers none.
std::optional<int> run_list_window(const std::string& title, const std::vector<std::string>& entries) {
    // At most 20 rows are shown and longer lists scroll. An empty list still gets the height of
    // one row, 12 + 18 = 30 pixels.
    const int shown = std::min<int>(int(entries.size()), 20);
    DialogWindow w(title, 12 + std::max(shown, 1) * DialogWindow::kLine);
    if (!w.open())
        return std::nullopt;
    std::vector<std::wstring> lines;
    for (const std::string& e : entries)
        lines.push_back(utf8_to_wide(e));
    // With no entries the selection is -1, which highlights nothing and makes Enter do nothing.
    int selected = entries.empty() ? -1 : 0;
    int first = 0;
    for (;;) {
        // Only the rows from `first` on are passed to draw, so the highlight is given relative to
        // `first` as well.
        std::vector<std::wstring> visible(lines.begin() + first,
                                          lines.begin() + std::min<int>(int(lines.size()), first + shown));
        w.draw(visible, selected - first);
        SDL_Event e;
        if (!next_dialog_event(&e))
            return std::nullopt;
        if (e.type == SDL_QUIT)
            return std::nullopt;
        if (e.type == SDL_WINDOWEVENT && e.window.windowID == w.id() &&
            e.window.event == SDL_WINDOWEVENT_CLOSE)
            return std::nullopt;
        if (e.type == SDL_KEYDOWN && e.key.windowID == w.id()) {
            const SDL_Keycode k = e.key.keysym.sym;
            if (k == SDLK_ESCAPE)
                return std::nullopt;
            if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && selected >= 0)
                return selected;
            if (k == SDLK_DOWN && selected + 1 < int(lines.size()))
                ++selected;
            if (k == SDLK_UP && selected > 0)
                --selected;
            // Scrolls just far enough to keep the selection on the last visible row: with 30
            // entries, 20 shown and entry 25 selected, first becomes 25 - 20 + 1 = 6. The next
            // line keeps it from passing the last full page, 10 here.
            first = std::clamp(selected - shown + 1, 0, std::max(0, selected));
            first = std::min(first, std::max(0, int(lines.size()) - shown));
        }
        if (e.type == SDL_MOUSEBUTTONDOWN && e.button.windowID == w.id() &&
            e.button.button == SDL_BUTTON_LEFT) {
            // Undoes the layout of draw(): a click at y = 50 with first = 6 gives (50 - 6) / 18 =
            // 2, so entry 8.
            const int row = (e.button.y - 6) / DialogWindow::kLine + first;
            if (row >= 0 && row < int(lines.size())) {
                selected = row;
                if (e.button.clicks >= 2)
                    return row;
            }
        }
    }
}

// The text prompt with a display: the initial text is selected (the first
// typed character replaces it); Enter or "Ok" answers the text, Escape,
// "Cancel" or closing answers none.
std::optional<std::string> run_prompt_window(const std::string& title, const std::string& initial,
                                             int maxChars) {
    DialogWindow w(title, 12 + 3 * DialogWindow::kLine);
    if (!w.open())
        return std::nullopt;
    std::wstring text = utf8_to_wide(initial);
    // An empty initial text has nothing to replace, so it starts unselected.
    bool allSelected = !text.empty();
    const int buttonsY = 6 + 2 * DialogWindow::kLine;
    // Needed for SDL_TEXTINPUT events. From here on the loop is left by break or `done`, not by
    // return, so that SDL_StopTextInput is reached.
    SDL_StartTextInput();
    std::optional<std::string> answer;
    for (bool done = false; !done;) {
        // The underscore is a drawn insertion mark and never becomes part of the answer.
        w.draw({text + L"_"}, allSelected ? 0 : -1, buttonsY);
        SDL_Event e;
        if (!next_dialog_event(&e) || e.type == SDL_QUIT)
            break;
        if (e.type == SDL_WINDOWEVENT && e.window.windowID == w.id() &&
            e.window.event == SDL_WINDOWEVENT_CLOSE)
            break;
        if (e.type == SDL_TEXTINPUT && e.text.windowID == w.id()) {
            if (allSelected)
                text.clear();
            allSelected = false;
            text += utf8_to_wide(e.text.text);
            // One event can carry several characters, so the limit is applied after appending.
            if (maxChars >= 0 && text.size() > std::size_t(maxChars))
                text.resize(std::size_t(maxChars));
        } else if (e.type == SDL_KEYDOWN && e.key.windowID == w.id()) {
            const SDL_Keycode k = e.key.keysym.sym;
            if (k == SDLK_ESCAPE) {
                done = true;
            } else if (k == SDLK_RETURN || k == SDLK_KP_ENTER) {
                answer = wide_to_utf8(text);
                done = true;
            } else if (k == SDLK_BACKSPACE) {
                // Backspace on selected text clears all of it; otherwise it removes one character
                // from the end.
                if (allSelected)
                    text.clear();
                else if (!text.empty())
                    text.pop_back();
                allSelected = false;
            }
        } else if (e.type == SDL_MOUSEBUTTONDOWN && e.button.windowID == w.id() &&
                   e.button.y >= buttonsY && e.button.y < buttonsY + DialogWindow::kLine) {
            if (e.button.x >= 60 && e.button.x < 140) {
                answer = wide_to_utf8(text);
                done = true;
            } else if (e.button.x >= 200 && e.button.x < 300) {
                // Cancel finishes with `answer` still empty, as Escape does.
                done = true;
            }
        }
    }
    SDL_StopTextInput();
    return answer;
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
    ListDialogHook hook;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // The hook is copied and then called with the lock released, so a hook may itself set
        // hooks without deadlocking.
        hook = g_list_hook;
    }
    std::optional<int> answer;
    if (hook) {
        answer = hook(title, entries);
    } else if (!is_headless()) {
        // Held only while the window loop runs; a hook is called without it.
        QuitDeferral deferral;
        answer = run_list_window(title, entries);
    }
    // Checks hook answers too: with 3 entries, an answer of 3 or -1 becomes none, so callers can
    // index with the result.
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
    if (hook) {
        // The hook receives the initial text already cut, the same text the window would show.
        answer = hook(title, cut_characters(initial, maxChars));
    } else if (!is_headless()) {
        QuitDeferral deferral;
        answer = run_prompt_window(title, cut_characters(initial, maxChars), maxChars);
    }
    // Cut again because a hook may answer with more than maxChars characters; an empty text stays
    // an answer, distinct from cancelling.
    if (answer)
        answer = cut_characters(*answer, maxChars);
    report_diagnostic("dialog \"" + title + "\": " + (answer ? "\"" + *answer + "\"" : "cancelled"));
    return answer;
}

} // namespace platform
