// An 800 x 600 layer application whose widgets are driven through its
// widget manager and drawn into a frame filled with one colour first.
#pragma once
#include <algorithm>
#include <cstdint>

#include "support/test_app.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/widgets/WidgetManager.h"

namespace qv_test {

// The application as an 800 x 600 window whose mouse maps one to one.
template <class A> void use_800_by_600(A& app) {
    app.mWidth = 800;
    app.mHeight = 600;
    app.GetWidgetManager()->SetMouseMapping(Velk::Rect(0, 0, 800, 600), Velk::Rect(0, 0, 800, 600));
}

// A left click as the shell feeds it: a move there, a press and a release.
inline void left_click(Velk::WidgetManager& wm, int x, int y) {
    wm.MouseMove(x, y, -1);
    wm.MouseDown(x, y, 1, -1);
    wm.MouseUp(x, y, 1, -1);
}

class GameArea {
public:
    GameArea() : wm(*app.GetWidgetManager()) {
        use_800_by_600(app);
        frame.Create(800, 600);
        frame.SetAlphaFlags(false, false);
    }
    void draw(uint32_t background) {
        std::fill(frame.GetBits(), frame.GetBits() + 800 * 600, background);
        frame.BitsChanged();
        Velk::Graphics g(&frame);
        wm.DrawWidgetsTo(g);
    }
    uint32_t at(int x, int y) { return frame.GetBits()[y * 800 + x]; }

    LayerApp app;
    Velk::WidgetManager& wm;
    Velk::MemoryImage frame;
};

} // namespace qv_test
