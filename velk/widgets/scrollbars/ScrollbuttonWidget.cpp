/*
 * Paints a scroll bar's arrow button from plain rectangles: the grey box, then its edge, then an
 * arrow of four runs 1, 3, 5 and 7 pixels long. The pressed state moves the arrow one pixel right
 * and down and swaps the bevel for an outline.
 */
#include "velk/widgets/scrollbars/ScrollbuttonWidget.h"

#include "velk/graphics/Graphics.h"

namespace Velk {

void ScrollbuttonWidget::DrawRaisedBevel(Graphics& g, int bx, int by, int bw, int bh) {
    g.SetColor(Color(255, 255, 255));
    g.FillRect(bx + 1, by + 1, bw - 2, 1);
    g.FillRect(bx + 1, by + 1, 1, bh - 2);
    g.SetColor(Color(0, 0, 0));
    g.FillRect(bx, by + bh - 1, bw, 1);
    g.FillRect(bx + bw - 1, by, 1, bh);
    g.SetColor(Color(132, 132, 132));
    g.FillRect(bx + 1, by + bh - 2, bw - 2, 1);
    g.FillRect(bx + bw - 2, by + 1, 1, bh - 2);
}

void ScrollbuttonWidget::Draw(Graphics& g) {
    const int w = width, h = height;
    g.SetColor(Color(212, 212, 212));
    g.FillRect(0, 0, w, h);
    int o = 0;
    if (IsButtonDown()) {
        o = 1;
        g.SetColor(Color(132, 132, 132));
        g.DrawRect(0, 0, w - 1, h - 1);
    } else {
        DrawRaisedBevel(g, 0, 0, w, h);
    }
    g.SetColor(disabled ? Color(132, 132, 132) : Color(0, 0, 0));
    const bool across = horizontal || arrowType == 3 || arrowType == 4;
    for (int i = 0; i < 4; ++i) {
        const int run = 2 * i + 1;
        if (!across) {
            const bool down = id != 0 && arrowType != 1;
            // With h 16 and the button up, the up arrow takes rows 6 to 9, narrow to wide; the
            // down arrow is laid from row 9 back to 6, so both fill the same rows.
            const int rowY = down ? (h - 4) / 2 - i + o + 3 : (h - 4) / 2 + i + o;
            g.FillRect(w / 2 - i + o - 1, rowY, run, 1);
        } else {
            const bool right = id != 0 && arrowType != 3;
            const int colX = right ? (w - 4) / 2 - i + o + 3 : (w - 4) / 2 + i + o;
            g.FillRect(colX, h / 2 - i + o - 1, 1, run);
        }
    }
}

} // namespace Velk
