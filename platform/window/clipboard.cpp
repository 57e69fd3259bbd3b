/*
 * Exchanges text with SDL's clipboard, or with a string in the process when there is no display. A
 * handle is a pointer to a heap Memory block in disguise. Writers open, empty, set and close;
 * nothing is published until the close, which also frees both the blocks handed over and those
 * given out as answers. The state is global and unlocked.
 */
#include "platform/window/clipboard.h"

#include <SDL.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/window/window.h"

namespace platform {
namespace {

struct Memory {
    std::vector<uint8_t> bytes;
};

bool g_open = false;
// Set by emptying or setting data, and tells CloseClipboard whether there is anything to publish.
bool g_changed = false;
std::map<UINT, HGLOBAL> g_owned; // what SetClipboardData handed over
// Blocks made by GetClipboardData, owned here and freed on close.
std::map<UINT, HGLOBAL> g_answers;
std::string g_process_text; // without a display

Memory* mem(HGLOBAL h) { return reinterpret_cast<Memory*>(h); }

void free_all(std::map<UINT, HGLOBAL>& m) {
    for (auto& [f, h] : m)
        GlobalFree(h);
    m.clear();
}

std::string text_of(UINT format, HGLOBAL h) {
    Memory* m = mem(h);
    if (!m)
        return {};
    if (format == CF_UNICODETEXT) {
        std::wstring w = wide_from_utf16le(m->bytes.data(), m->bytes.size());
        // Drops the terminator and any zero padding at the end; the CF_TEXT path below stops at
        // the first zero byte instead.
        while (!w.empty() && w.back() == 0)
            w.pop_back();
        return wide_to_utf8(w);
    }
    std::string s(m->bytes.begin(), m->bytes.end());
    return s.substr(0, s.find('\0'));
}

std::string published() {
    if (has_display()) {
        char* t = SDL_GetClipboardText();
        std::string s = t ? t : "";
        // SDL allocates the returned string, so it is copied first and then released with SDL's
        // own free.
        SDL_free(t);
        return s;
    }
    return g_process_text;
}

HGLOBAL make(const void* data, size_t n) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
    std::memcpy(mem(h)->bytes.data(), data, n);
    return h;
}

} // namespace

HGLOBAL GlobalAlloc(UINT, size_t bytes) {
    auto* m = new Memory;
    // The memory is zero-filled whatever the flags say.
    m->bytes.assign(bytes, 0);
    return reinterpret_cast<HGLOBAL>(m);
}
void* GlobalLock(HGLOBAL h) { return h ? mem(h)->bytes.data() : nullptr; }
BOOL GlobalUnlock(HGLOBAL h) { return h ? 1 : 0; }
HGLOBAL GlobalFree(HGLOBAL h) {
    delete mem(h);
    return nullptr;
}
size_t GlobalSize(HGLOBAL h) { return h ? mem(h)->bytes.size() : 0; }

BOOL OpenClipboard(HWND) {
    if (g_open)
        return 0;
    g_open = true;
    g_changed = false;
    return 1;
}

BOOL EmptyClipboard() {
    if (!g_open)
        return 0;
    free_all(g_owned);
    g_changed = true;
    return 1;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL h) {
    // On a null answer ownership has not moved, so the caller still has to free the block.
    if (!g_open || !h ||
        (format != CF_TEXT && format != CF_OEMTEXT && format != CF_UNICODETEXT && format != CF_LOCALE))
        return nullptr;
    if (g_owned.count(format))
        GlobalFree(g_owned[format]);
    g_owned[format] = h;
    g_changed = true;
    return h;
}

HGLOBAL GetClipboardData(UINT format) {
    if (format != CF_TEXT && format != CF_UNICODETEXT)
        return nullptr;
    std::string text = published();
    if (text.empty())
        return nullptr;
    if (g_answers.count(format))
        GlobalFree(g_answers[format]);
    // Both answers include a terminator: one zero byte for CF_TEXT, two for CF_UNICODETEXT.
    HGLOBAL h;
    if (format == CF_TEXT) {
        h = make(text.c_str(), text.size() + 1);
    } else {
        std::string u = utf16le_from_wide(utf8_to_wide(text));
        u.append(2, '\0');
        h = make(u.data(), u.size());
    }
    g_answers[format] = h;
    return h;
}

BOOL CloseClipboard() {
    if (!g_open)
        return 0;
    g_open = false;
    // Answers of GetClipboardData are good until the clipboard closes.
    free_all(g_answers);
    // A session that only read must not overwrite the published text.
    if (!g_changed)
        return 1;
    // Unicode text wins over CF_TEXT. With neither set, as after a bare EmptyClipboard, empty text
    // is published.
    std::string text;
    if (g_owned.count(CF_UNICODETEXT))
        text = text_of(CF_UNICODETEXT, g_owned[CF_UNICODETEXT]);
    else if (g_owned.count(CF_TEXT))
        text = text_of(CF_TEXT, g_owned[CF_TEXT]);
    if (has_display())
        SDL_SetClipboardText(text.c_str());
    else
        g_process_text = text;
    // The text is published; the memory handed over is done with.
    free_all(g_owned);
    return 1;
}

bool set_clipboard_text(HWND owner, const std::string& utf8) {
    if (!OpenClipboard(owner))
        return false;
    EmptyClipboard();
    // The new block passes to the clipboard here, so it is not freed in this function.
    SetClipboardData(CF_TEXT, make(utf8.c_str(), utf8.size() + 1));
    std::string utf16 = utf16le_from_wide(utf8_to_wide(utf8));
    utf16.append(2, '\0');
    SetClipboardData(CF_UNICODETEXT, make(utf16.data(), utf16.size()));
    CloseClipboard();
    return true;
}

} // namespace platform
