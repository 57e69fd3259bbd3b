/*
 * Passes texts drawn on the screen to a test's hook, and turns text with colour codes into what it
 * shows. Note adds the Graphics translation to the caller's position and reads per-thread state
 * that the scope classes keep. DrawingWidget and DrawingScreen each save the previous value and
 * put it back, so nested scopes must end in reverse order, while Quiet keeps a count so that
 * scopes can overlap.
 */
#include "velk/text/DrawnText.h"

#include <atomic>
#include <cmath>

#include "velk/graphics/Graphics.h"

namespace Velk::drawn_text {
namespace {

// Set by a test before the program runs; read by whichever thread draws.
std::atomic<Hook> gHook{nullptr};
thread_local int gQuiet = 0;
thread_local const WidgetContainer* gWidget = nullptr;
thread_local const void* gScreen = nullptr;

} // namespace

void SetHook(Hook hook) {
    gHook.store(hook, std::memory_order_relaxed);
}

bool Noting() {
    return gHook.load(std::memory_order_relaxed) != nullptr;
}

void Note(const Graphics& g, const std::wstring& text, int x, int y, int width, int height,
          const std::string& part) {
    const Hook hook = gHook.load(std::memory_order_relaxed);
    // With no DrawingScreen alive gScreen is null, so a text drawn into any picture is dropped.
    if (!hook || gQuiet > 0 || text.empty() || !gScreen || g.destImage != gScreen)
        return;
    DrawnText drawn;
    drawn.widget = gWidget;
    drawn.part = part;
    drawn.text = text;
    drawn.rect =
        Rect(x + int(std::lround(g.transX)), y + int(std::lround(g.transY)), width, height);
    drawn.clip = g.ownClip;
    hook(drawn);
}

Quiet::Quiet() {
    ++gQuiet;
}

Quiet::~Quiet() {
    --gQuiet;
}

DrawingWidget::DrawingWidget(const WidgetContainer* widget) : previous_(gWidget) {
    gWidget = widget;
}

DrawingWidget::~DrawingWidget() {
    gWidget = previous_;
}

DrawingScreen::DrawingScreen(const void* image) : previous_(gScreen) {
    gScreen = image;
}

DrawingScreen::~DrawingScreen() {
    gScreen = previous_;
}

std::wstring ShownText(const std::wstring& text) {
    std::wstring shown;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != L'^') {
            shown += text[i++];
        } else if (i + 1 < text.size() && text[i + 1] == L'^') {
            shown += L'^';
            i += 2;
        } else if (text.size() - i < 8) {
            break; // a code cut short ends the line, as the writer does
        } else {
            // Both codes are 8 characters long, so "^FF0000^Hi" shows "Hi".
            i += 8;
        }
    }
    return shown;
}

} // namespace Velk::drawn_text
