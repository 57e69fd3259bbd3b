// Virtual-key codes with their Windows values, the mapping of SDL's keys onto
// them, and the key table behind GetAsyncKeyState. Letters and digits follow
// the key the layout puts there (a non-Latin layout gives the key's US
// position); every other key follows its scancode. A key without a code here
// makes no message.
#pragma once
#include <cstdint>

#include "platform/types.h"

inline constexpr int VK_BACK = 8;
inline constexpr int VK_TAB = 9;
inline constexpr int VK_RETURN = 13;
inline constexpr int VK_SHIFT = 16;
inline constexpr int VK_CONTROL = 17;
inline constexpr int VK_MENU = 18;
inline constexpr int VK_PAUSE = 19;
inline constexpr int VK_CAPITAL = 20;
inline constexpr int VK_ESCAPE = 27;
inline constexpr int VK_SPACE = 32;
inline constexpr int VK_PRIOR = 33;
inline constexpr int VK_NEXT = 34;
inline constexpr int VK_END = 35;
inline constexpr int VK_HOME = 36;
inline constexpr int VK_LEFT = 37;
inline constexpr int VK_UP = 38;
inline constexpr int VK_RIGHT = 39;
inline constexpr int VK_DOWN = 40;
inline constexpr int VK_INSERT = 45;
inline constexpr int VK_DELETE = 46;
inline constexpr int VK_LWIN = 91;
inline constexpr int VK_RWIN = 92;
inline constexpr int VK_NUMPAD0 = 96;
inline constexpr int VK_MULTIPLY = 106;
inline constexpr int VK_ADD = 107;
inline constexpr int VK_SUBTRACT = 109;
inline constexpr int VK_DECIMAL = 110;
inline constexpr int VK_DIVIDE = 111;
inline constexpr int VK_F1 = 112;
inline constexpr int VK_F3 = 114;
inline constexpr int VK_F4 = 115;
inline constexpr int VK_F5 = 116;
inline constexpr int VK_F8 = 119;
inline constexpr int VK_F9 = 120;
inline constexpr int VK_F10 = 121;
inline constexpr int VK_F11 = 122;
inline constexpr int VK_F12 = 123;
inline constexpr int VK_NUMLOCK = 144;
inline constexpr int VK_SCROLL = 145;
inline constexpr int VK_OEM_1 = 186;
inline constexpr int VK_OEM_PLUS = 187;
inline constexpr int VK_OEM_COMMA = 188;
inline constexpr int VK_OEM_MINUS = 189;
inline constexpr int VK_OEM_PERIOD = 190;
inline constexpr int VK_OEM_2 = 191;
inline constexpr int VK_OEM_3 = 192;
inline constexpr int VK_OEM_4 = 219;
inline constexpr int VK_OEM_5 = 220;
inline constexpr int VK_OEM_6 = 221;
inline constexpr int VK_OEM_7 = 222;

namespace platform {

// The virtual key of an SDL scancode and key symbol; 0 for a key that makes
// no message.
int virtual_key(int sdl_scancode, int32_t sdl_keycode);

// 0x8000 while the key is down (as the pump last saw it), else 0.
short GetAsyncKeyState(int vk);
// The key's state as the messages handled so far left it: the pump records a
// key as its message is made, so this is the same table (0x8000 while down).
short GetKeyState(int vk);
// The pump's record of a key going down or up.
void set_key_down(int vk, bool down);
// Forgets every key (focus loss: the releases never arrive).
void clear_key_states();

} // namespace platform
