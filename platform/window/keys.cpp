/*
 * Turns SDL keys into virtual-key codes and keeps a table of which codes are down. The mapping
 * tries the layout's letter or digit first and falls back to the key's position. Mapping does not
 * touch the table: the event translation calls virtual_key, then records the result with
 * set_key_down, and the state queries read it back by the same code.
 */
#include "platform/window/keys.h"

#include <SDL.h>

#include <array>
#include <atomic>

namespace platform {
namespace {

// Indexed by virtual key. Each flag is atomic, so another thread can read a key while the pump
// writes it, but reading several keys gives no common snapshot.
std::array<std::atomic<bool>, 256> g_down{};

// Left and right Shift, Ctrl and Alt share one code each, so callers cannot tell the sides apart.
int scancode_key(int sc) {
    switch (sc) {
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return VK_SHIFT;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return VK_CONTROL;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return VK_MENU;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    default: break;
    }
    // SDL numbers keypad 1 to 9 in a row with 0 after 9, so 0 has its own case above. Keypad 5
    // gives 96 + 1 + 4 = 101.
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
        return VK_NUMPAD0 + 1 + (sc - SDL_SCANCODE_KP_1);
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return VK_F1 + (sc - SDL_SCANCODE_F1);
    return 0;
}

// The US position of a letter or digit scancode.
int us_letter_or_digit(int sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return 'A' + (sc - SDL_SCANCODE_A);
    // SDL's digit row also runs 1 to 9 and then 0, so 0 cannot be part of the range.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return '1' + (sc - SDL_SCANCODE_1);
    if (sc == SDL_SCANCODE_0)
        return '0';
    return 0;
}

} // namespace

// On a French layout the key at the US A position sends 'q' and gives 'Q', and the unshifted 1 key
// sends '&' and gives '1'. On Dvorak the US semicolon key sends 's' and gives 'S', which is why
// letters are tested again before the scancode table.
int virtual_key(int sc, int32_t keycode) {
    if (int us = us_letter_or_digit(sc)) {
        if (keycode >= 'a' && keycode <= 'z')
            return int(keycode - 'a' + 'A');
        if (keycode >= '0' && keycode <= '9')
            return int(keycode);
        return us; // a non-Latin layout, or a symbol on a digit key: the US position
    }
    // A letter the layout puts on a punctuation key counts by its symbol.
    if (keycode >= 'a' && keycode <= 'z')
        return int(keycode - 'a' + 'A');
    return scancode_key(sc);
}

short GetAsyncKeyState(int vk) {
    if (vk < 0 || vk >= 256)
        return 0;
    // The value is negative as a short, so both a test for below zero and a mask with 0x8000 see a
    // held key.
    return g_down[size_t(vk)].load() ? short(0x8000) : short(0);
}

short GetKeyState(int vk) { return GetAsyncKeyState(vk); }

void set_key_down(int vk, bool down) {
    // Code 0 means no key and is never stored, so asking for its state answers 0.
    if (vk > 0 && vk < 256)
        g_down[size_t(vk)].store(down);
}

void clear_key_states() {
    for (auto& k : g_down)
        k.store(false);
}

} // namespace platform
