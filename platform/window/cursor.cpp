/*
 * Maps cursor handles directly onto SDL cursor pointers and tracks which one is current. The
 * pointer shows only when the counter is not negative and a cursor is set, so both SetCursor and
 * ShowCursor recompute visibility after changing their part.
 */
#include "platform/window/cursor.h"

#include <SDL.h>

#include <map>
#include <vector>

#include "platform/window/window.h"

namespace platform {
namespace {

HCURSOR g_current = nullptr;
int g_counter = 0;
// One shared SDL cursor per system id, made on first use and kept by DestroyCursor.
std::map<intptr_t, SDL_Cursor*> g_system;

void apply_visibility() {
    if (!has_display())
        return;
    SDL_ShowCursor(g_counter >= 0 && g_current ? SDL_ENABLE : SDL_DISABLE);
}

} // namespace

HCURSOR LoadCursorW(HINSTANCE, intptr_t id) {
    static const std::map<intptr_t, SDL_SystemCursor> ids = {
        {IDC_ARROW, SDL_SYSTEM_CURSOR_ARROW},     {IDC_IBEAM, SDL_SYSTEM_CURSOR_IBEAM},
        {IDC_WAIT, SDL_SYSTEM_CURSOR_WAIT},       {IDC_SIZENWSE, SDL_SYSTEM_CURSOR_SIZENWSE},
        {IDC_SIZENESW, SDL_SYSTEM_CURSOR_SIZENESW}, {IDC_SIZEWE, SDL_SYSTEM_CURSOR_SIZEWE},
        {IDC_SIZENS, SDL_SYSTEM_CURSOR_SIZENS},   {IDC_SIZEALL, SDL_SYSTEM_CURSOR_SIZEALL},
        {IDC_NO, SDL_SYSTEM_CURSOR_NO}};
    auto it = ids.find(id);
    if (it == ids.end() || !has_display())
        return nullptr;
    // A reference to the map slot, so the cursor made below is remembered; a failed creation
    // leaves null and is tried again on the next call.
    SDL_Cursor*& c = g_system[id];
    if (!c)
        c = SDL_CreateSystemCursor(it->second);
    return reinterpret_cast<HCURSOR>(c);
}

HCURSOR CreateCursor(HINSTANCE, int hot_x, int hot_y, int width, int height, const void* and_mask,
                     const void* xor_mask) {
    // The fixed size matches the 128-byte buffers: 32 rows of 4 bytes.
    if (!has_display() || width != 32 || height != 32 || !and_mask || !xor_mask)
        return nullptr;
    auto* a = static_cast<const uint8_t*>(and_mask);
    auto* x = static_cast<const uint8_t*>(xor_mask);
    std::vector<Uint8> data(128), mask(128);
    for (size_t i = 0; i < 128; ++i) {
        // SDL wants data and mask bits instead of AND and XOR. AND 0 with XOR 1 (white) gives data
        // 0, mask 1; AND 1 with XOR 0 (transparent) gives 0 and 0.
        data[i] = Uint8(~(a[i] ^ x[i]));
        mask[i] = Uint8(~a[i]);
    }
    return reinterpret_cast<HCURSOR>(
        SDL_CreateCursor(data.data(), mask.data(), width, height, hot_x, hot_y));
}

BOOL DestroyCursor(HCURSOR cursor) {
    if (!cursor)
        return 0;
    for (auto& [id, c] : g_system)
        if (reinterpret_cast<HCURSOR>(c) == cursor)
            return 1; // shared system cursors stay
    // Forgets the cursor before it is freed, so GetCursor and SetCursor cannot hand out a dead
    // handle.
    if (g_current == cursor)
        g_current = nullptr;
    SDL_FreeCursor(reinterpret_cast<SDL_Cursor*>(cursor));
    return 1;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old = g_current;
    g_current = cursor;
    if (cursor && has_display())
        SDL_SetCursor(reinterpret_cast<SDL_Cursor*>(cursor));
    apply_visibility();
    return old;
}

HCURSOR GetCursor() { return g_current; }

int ShowCursor(BOOL show) {
    g_counter += show ? 1 : -1;
    apply_visibility();
    return g_counter;
}

} // namespace platform
