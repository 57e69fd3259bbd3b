/*
 * Centres a picture on the cursor position and reports the rectangle it covers, so a caller can
 * tell what a draw will touch.
 */
#include "velk/app/CursorDrawer.h"

#include "velk/graphics/Graphics.h"

namespace Velk {

void BaseCursorDrawer::Update(float) {}

bool BaseCursorDrawer::Area(int, int, Rect&) { return false; }

bool CursorImageDrawer::Area(int x, int y, Rect& area) {
    // A pixel of margin on each side.
    area = picture ? Rect(x - picture->GetWidth() / 2 - 1, y - picture->GetHeight() / 2 - 1,
                          picture->GetWidth() + 2, picture->GetHeight() + 2)
                   : Rect();
    // True without a picture too, since Draw then changes nothing.
    return true;
}

void CursorImageDrawer::Draw(Graphics& g, int x, int y) {
    if (!picture)
        return;
    g.DrawImage(picture, x - picture->GetWidth() / 2, y - picture->GetHeight() / 2);
}

} // namespace Velk
