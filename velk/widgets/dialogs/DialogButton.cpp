/*
 * Paints a button in two layers: a stretched box for the current state, then the centred label
 * over it. When normalRect has a width, the state picks a cell of the image; otherwise the whole
 * image is stretched and the state shows through the pressed shift and the label colour. A press
 * translates the caller's Graphics, so Draw takes the same offset back before it ends.
 */
#include "velk/widgets/dialogs/DialogButton.h"

#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "velk/text/SysFont.h"
#include "velk/widgets/WidgetManager.h"

namespace Velk {

namespace {

const int kDialogButtonColors[6][3] = {{255, 255, 255}, {255, 255, 255}, {0, 0, 0},
                                       {255, 255, 255}, {132, 132, 132}, {212, 212, 212}};

} // namespace

DialogButton::DialogButton(std::shared_ptr<Image> component, int buttonId,
                           ButtonListener* buttonListener)
    : ButtonWidget(buttonId, buttonListener), componentImage(std::move(component)) {
    handCursor = true;
    SetColorsRGB(kDialogButtonColors, 6);
}

void DialogButton::Draw(Graphics& g) {
    if (noDraw)
        return;
    if (!componentImage) {
        ButtonWidget::Draw(g);
        return;
    }
    if (!font && !label.empty())
        font = std::make_shared<SysFont>(manager ? manager->app : nullptr, "Arial Unicode MS", 12,
                                         1, false, false, false);
    const bool pressed = IsButtonDown();
    const Rect box(0, 0, width, height);
    Image* image = componentImage.get();
    if (normalRect.width != 0) {
        if (disabled && disabledRect.width > 0 && disabledRect.height > 0) {
            g.DrawImageBox(disabledRect, box, image);
        } else if (pressed) {
            g.DrawImageBox(downRect, box, image);
        } else if (overAlpha > 0) {
            // During a fade the normal cell goes down first and the over cell is tinted on top:
            // overAlpha 0.5 gives alpha int(127.5) = 127. From 1 up the over cell is drawn alone.
            if (overAlpha < 1)
                g.DrawImageBox(normalRect, box, image);
            g.SetTintImages(true);
            g.SetColor(Color(255, 255, 255, int(overAlpha * 255)));
            g.DrawImageBox(overRect, box, image);
            g.SetTintImages(false);
        } else {
            g.DrawImageBox(isOver ? overRect : normalRect, box, image);
        }
        if (pressed)
            g.Translate(pressedOffsetX, pressedOffsetY);
    } else {
        if (pressed)
            g.Translate(pressedOffsetX, pressedOffsetY);
        g.DrawImageBox(box, image);
    }
    if (font) {
        g.SetFont(font);
        g.SetColor(GetColor(isOver ? 1 : 0));
        const int a = font->GetAscent();
        const int px = (width - font->StringWidth(label)) / 2 + labelOffsetX;
        // Baseline that centres the label by its ascent: height 30, ascent 12, no padding or
        // offset gives (12 + 30 - 2 - 0 - 1) / 2 = 19.
        const int py = (a + height - a / 6 - font->GetAscentPadding() - 1) / 2 + labelOffsetY;
        g.DrawString(label, px, py);
    }
    if (pressed)
        g.Translate(-pressedOffsetX, -pressedOffsetY);
}

} // namespace Velk
