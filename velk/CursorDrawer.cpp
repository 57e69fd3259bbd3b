/*
 * Draws the cursor picture centred on the pointer position, or nothing without a picture.
 */
#include "velk/CursorDrawer.h"

#include "velk/Graphics.h"

namespace Velk {

void BaseCursorDrawer::Update(float) {}

void CursorImageDrawer::Draw(Graphics& g, int x, int y) {
    if (!picture)
        return;
    g.DrawImage(picture, x - picture->GetWidth() / 2, y - picture->GetHeight() / 2);
}

} // namespace Velk
