// A record of the texts drawn on the screen, for tests that check what the
// player reads. Code that draws a text calls Note where it draws it (the
// whole text, at the place the player sees it); nothing is kept unless a
// hook is set, so the product pays one test of a pointer per text.
//
// Only texts drawn on the picture the widget manager draws (the screen) are
// noted: a control that draws its text into a picture of its own notes it
// where it puts that picture on the screen. Main thread only.
#pragma once
#include <string>

#include "velk/graphics/Color.h"

namespace Velk {

class Graphics;
class WidgetContainer;

struct DrawnText {
    // The widget whose Draw drew the text; null outside a widget's Draw.
    const WidgetContainer* widget = nullptr;
    // A named part of the widget that drew it ("" for the widget itself).
    std::string part;
    std::wstring text;
    // Where the text stands, in screen pixels: the pen's start and width, the
    // font's full height.
    Rect rect;
    // The clip rectangle in force, in screen pixels.
    Rect clip;
};

namespace drawn_text {

using Hook = void (*)(const DrawnText& text);

// Null stops the noting.
void SetHook(Hook hook);
bool Noting();

// A text drawn through g with its top-left at (x, y) of g's coordinates.
void Note(const Graphics& g, const std::wstring& text, int x, int y, int width, int height,
          const std::string& part = {});

// While one lives, notes on this thread are dropped: the caller notes the
// whole text itself (a line drawn in runs of colours).
class Quiet {
public:
    Quiet();
    ~Quiet();
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
};

// Kept by the widget tree: the widget whose Draw runs, and the picture the
// manager draws on.
class DrawingWidget {
public:
    explicit DrawingWidget(const WidgetContainer* widget);
    ~DrawingWidget();
    DrawingWidget(const DrawingWidget&) = delete;
    DrawingWidget& operator=(const DrawingWidget&) = delete;

private:
    const WidgetContainer* previous_;
};

class DrawingScreen {
public:
    explicit DrawingScreen(const void* image);
    ~DrawingScreen();
    DrawingScreen(const DrawingScreen&) = delete;
    DrawingScreen& operator=(const DrawingScreen&) = delete;

private:
    const void* previous_;
};

// Control codes ("^RRGGBB^", "^oldclr^") taken out, "^^" made one caret:
// the characters a line written with codes shows.
std::wstring ShownText(const std::wstring& text);

} // namespace drawn_text
} // namespace Velk
