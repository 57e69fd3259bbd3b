/*
 * Turns widget events into listener calls and draws the button from its current state. The enter
 * and leave handlers set the starting value of overAlpha, the opacity of the over picture. Update
 * then moves it one step per pass, and Draw blends with it. Handlers that change the look call
 * MarkDirty so that the button is painted again.
 */
#include "velk/widgets/buttons/ButtonWidget.h"

#include <algorithm>

#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "velk/text/SysFont.h"
#include "velk/widgets/buttons/ButtonListener.h"
#include "velk/widgets/WidgetManager.h"

namespace Velk {

namespace {

// Rows 0 and 1 are equal, so a plain frame button with these colours needs no repaint when the
// pointer merely enters or leaves.
const int kButtonColors[6][3] = {{0, 0, 0},       {0, 0, 0},       {0, 0, 0},
                                 {255, 255, 255}, {132, 132, 132}, {212, 212, 212}};

} // namespace

ButtonWidget::ButtonWidget(int buttonId, ButtonListener* buttonListener)
    : id(buttonId), listener(buttonListener) {
    hasAlpha = true;
    SetColorsRGB(kButtonColors, 6);
}

ButtonWidget::~ButtonWidget() = default;

void ButtonWidget::Update() {
    Widget::Update();
    if (isDown && isOver && listener)
        listener->ButtonDownTick(id);
    // With fadeInSpeed 0.25 the over picture reaches full opacity in four updates. While the
    // button is held with the pointer elsewhere, overAlpha keeps its value, and the fade-out
    // starts only after the release.
    if (isOver) {
        if (fadeInSpeed > 0 && overAlpha < 1) {
            overAlpha = std::min(1.0, overAlpha + fadeInSpeed);
            MarkDirty();
        }
    } else if (!isDown && overAlpha > 0) {
        overAlpha = fadeOutSpeed > 0 ? std::max(0.0, overAlpha - fadeOutSpeed) : 0.0;
        MarkDirty();
    }
}

bool ButtonWidget::LooksChangeWithOver() {
    // A held button counts because its pressed look depends on isOver as well as isDown.
    return isDown || overImage || overRect.width != 0 || GetColor(0) != GetColor(1);
}

void ButtonWidget::MouseEnter() {
    // Without a fade-in, Update would never raise a value left over from a fade-out, and the
    // picture would stay half transparent. At 0, Draw takes its isOver branch and shows the
    // picture whole.
    if (fadeInSpeed == 0 && overAlpha > 0)
        overAlpha = 0;
    if (LooksChangeWithOver())
        MarkDirty();
    if (listener)
        listener->ButtonMouseEnter(id);
}

void ButtonWidget::MouseLeave() {
    // Without a fade-in the over picture was shown whole while overAlpha stayed 0, so a fade-out
    // must start from 1. A fade-in cut short at 0.4 fades out from 0.4.
    if (fadeOutSpeed == 0 && overAlpha > 0)
        overAlpha = 0;
    else if (fadeOutSpeed > 0 && overAlpha == 0)
        overAlpha = 1;
    if (LooksChangeWithOver())
        MarkDirty();
    if (listener)
        listener->ButtonMouseLeave(id);
}

void ButtonWidget::MouseMove(int px, int py) {
    if (listener)
        listener->ButtonMouseMove(id, px, py);
}

void ButtonWidget::MouseDown(int, int, int, int clickCount) {
    if (listener)
        listener->ButtonPress(id, clickCount);
    MarkDirty();
}

void ButtonWidget::MouseUp(int, int, int, int) {
    // Dragging off the button before letting go therefore cancels the click.
    if (isOver && manager && manager->windowHasFocus && listener)
        listener->ButtonDepress(id);
    MarkDirty();
}

void ButtonWidget::SetDisabled(bool isDisabled) {
    Widget::SetDisabled(isDisabled);
    if (disabledImage || disabledRect.width != 0)
        MarkDirty();
}

void ButtonWidget::DrawButtonImage(Graphics& g, Image* image, const Rect& cell, int px, int py) {
    if (cell.width != 0)
        g.DrawImage(buttonImage.get(), px, py, cell);
    else
        g.DrawImage(image, px, py);
}

void ButtonWidget::SetFont(std::shared_ptr<Font> newFont) { font = std::move(newFont); }

bool ButtonWidget::IsButtonDown() { return isDown && isOver && !disabled; }

Point ButtonWidget::LabelPosition() {
    if (!font)
        return Point{};
    // A 40 pixel label in a 100 pixel button starts at 30 when centred and at 60 when
    // right-aligned. For height 24 and ascent 12, y is (12 + 24 - 2 - 1) / 2 = 16.
    const int w = font->StringWidth(label);
    const int px = labelAlignment == 0 ? (width - w) / 2 : labelAlignment == 1 ? width - w : 0;
    const int a = font->GetAscent();
    return Point{px, (a + height - a / 6 - 1) / 2};
}

void ButtonWidget::Draw(Graphics& g) {
    if (noDraw)
        return;
    if (!font && !label.empty())
        font = std::make_shared<SysFont>(manager ? manager->app : nullptr, "Arial Unicode MS", 10,
                                         0, false, false, false);
    // An inverted button looks pressed at rest and released while held.
    const bool pressed = IsButtonDown() != inverted;
    const Point at = LabelPosition();
    g.SetFont(font);
    const Color& labelColor = GetColor(isOver ? 1 : 0);

    // An over or disabled image alone does not leave the frame style.
    if (!buttonImage && !downImage) {
        if (!frameNoDraw) {
            g.SetColor(GetColor(5));
            g.FillRect(0, 0, width, height);
        }
        // Pressed: dark top and left, light bottom and right, the inner edge
        // along the top and left; released the other way round.
        if (!frameNoDraw) {
            g.SetColor(GetColor(pressed ? 2 : 3));
            // The top and left lines stop one pixel short, so the two corners they share with the
            // other edges belong to the bottom and right lines.
            g.FillRect(0, 0, width - 1, 1);
            g.FillRect(0, 0, 1, height - 1);
            g.SetColor(GetColor(pressed ? 3 : 2));
            g.FillRect(0, height - 1, width, 1);
            g.FillRect(width - 1, 0, 1, height);
            g.SetColor(GetColor(4));
            if (pressed) {
                g.FillRect(1, 1, width - 3, 1);
                g.FillRect(1, 1, 1, height - 3);
            } else {
                g.FillRect(1, height - 2, width - 2, 1);
                g.FillRect(width - 2, 1, 1, height - 2);
            }
        }
        const int shift = pressed ? 1 : 0;
        g.SetColor(labelColor);
        g.DrawString(label, at.x + shift, at.y + shift);
        return;
    }

    const bool hasNormal = HasPicture(buttonImage, normalRect);
    const bool hasOver = HasPicture(overImage, overRect);
    const bool hasDown = HasPicture(downImage, downRect);
    const bool hasDisabled = HasPicture(disabledImage, disabledRect);
    // This comes before the disabled case, so an inverted button that is disabled still shows its
    // pressed look. Without a down picture, the one-pixel shift of another picture suggests the
    // press.
    if (pressed) {
        if (hasDown)
            DrawButtonImage(g, downImage.get(), downRect, 0, 0);
        else if (hasOver)
            DrawButtonImage(g, overImage.get(), overRect, 1, 1);
        else
            DrawButtonImage(g, buttonImage.get(), normalRect, 1, 1);
        g.SetColor(GetColor(1));
        g.DrawString(label, at.x + 1, at.y + 1);
        return;
    }
    if (disabled && hasDisabled) {
        DrawButtonImage(g, disabledImage.get(), disabledRect, 0, 0);
    } else if (overAlpha > 0 && hasOver) {
        // The normal picture lies beneath a partly transparent over picture; at overAlpha 0.4 the
        // over picture is drawn with alpha 102.
        if (hasNormal && overAlpha < 1)
            DrawButtonImage(g, buttonImage.get(), normalRect, 0, 0);
        g.SetTintImages(true);
        g.SetColor(Color(255, 255, 255, int(overAlpha * 255)));
        DrawButtonImage(g, overImage.get(), overRect, 0, 0);
        g.SetTintImages(false);
    } else if ((isOver || isDown) && hasOver) {
        DrawButtonImage(g, overImage.get(), overRect, 0, 0);
    } else if (hasNormal) {
        DrawButtonImage(g, buttonImage.get(), normalRect, 0, 0);
    }
    g.SetColor(labelColor);
    g.DrawString(label, at.x, at.y);
}

} // namespace Velk
