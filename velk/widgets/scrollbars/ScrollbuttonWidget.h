// The arrow button of a scroll bar: a grey bevelled box (flat and outlined
// while pressed) with a black arrow of four one-pixel runs (grey when
// disabled). The arrow points by orientation and id: id 0 up or left, other
// ids down or right; arrowType 1 forces up, 3 forces left, 3 and 4 force
// the horizontal orientation.
#pragma once
#include "velk/widgets/buttons/ButtonWidget.h"

namespace Velk {

class ScrollbuttonWidget : public ButtonWidget {
public:
    ScrollbuttonWidget(int id, ButtonListener* listener, int arrowType = 0)
        : ButtonWidget(id, listener), arrowType(arrowType) {}

    void Draw(Graphics& g) override;
    // The raised edges of the bar's thumb and of these buttons: white top and
    // left, black bottom and right, grey inside those.
    static void DrawRaisedBevel(Graphics& g, int bx, int by, int bw, int bh);

    bool horizontal = false;
    int arrowType;
};

} // namespace Velk
