// The crash helper's small window toolkit, over SDL2 software surfaces and
// platform/text/font.h only, so that it works after the game's own framework has
// failed: read-only and editable multi-line text, push buttons (default and
// disabled), one-line text, two timers. Any window renders into memory and
// lists its controls' rectangles, with or without a display.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::crashui {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

enum class Kind { Text, Edit, Button, Line };

struct Font {
    bool fixed = false; // DejaVu Sans Mono, else DejaVu Sans
    int points = 8;
    bool bold = false;
};

struct Control {
    int id = 0;
    Kind kind = Kind::Text;
    Rect rect;
    std::string text; // UTF-8
    Font font;
    bool border = false;
    bool scrollBar = false;
    bool isDefault = false;
    bool disabled = false;
    std::size_t maxLength = 8191; // Edit only
    int scroll = 0;               // first line shown
};

struct Window {
    std::string title;
    Rect client; // screen position and size of the client area
    std::vector<Control> controls;
    int focus = 0; // id of the control with the keyboard focus, 0 for none

    Control* Find(int id);
    const Control* Find(int id) const;
};

inline constexpr uint32_t kButtonFace = 0xFFF0F0F0u;
inline constexpr uint32_t kButtonFrame = 0xFF505050u;
inline constexpr uint32_t kDefaultFrame = 0xFF000000u;
inline constexpr uint32_t kEditFace = 0xFFFFFFFFu;
inline constexpr uint32_t kTextColour = 0xFF000000u;
inline constexpr uint32_t kDisabledText = 0xFF8C8C8Cu;

// The font's em height in pixels: MulDiv(points, 96, 72).
int PixelHeight(const Font& font);

// The client area, width x height ARGB words: button-face background and
// every control.
std::vector<uint32_t> Render(const Window& window);

// One line per control: "<id> <kind> <x> <y> <w> <h>[ default][ disabled][ focus] <text>".
std::string LayoutList(const Window& window);

// What the window loop reports to its owner.
struct Event {
    enum Type { Button, Close, Timer } type = Close;
    int id = 0; // the button, or the timer (0: 20 ms, 1: 1000 ms)
};
// Shows the window above all others and runs it until the handler answers
// false. The handler may change the window (texts, flags); it is drawn again
// after each event. False when no window could be made (no display).
bool RunWindow(Window& window, bool timers, const std::function<bool(Window&, const Event&)>& handler);

} // namespace platform::crashui
