/*
 * Draws a slider and turns mouse input into its value. Value and thumb position are tied by the
 * free travel, the slider's length less the thumb's: drawing multiplies it by the value, dragging
 * divides by it. A press either grabs the thumb or jumps to the clicked place, and later drag
 * calls change the value only after a grab. The release ends both.
 */
#include "velk/widgets/sliders/Slider.h"

#include <algorithm>
#include <memory>

#include "velk/common/Common.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "velk/widgets/sliders/SliderListener.h"

namespace Velk {

Slider::Slider(std::shared_ptr<Image> track, std::shared_ptr<Image> thumb, int sliderId,
               SliderListener* sliderListener)
    : listener(sliderListener), id(sliderId), trackImage(std::move(track)),
      thumbImage(std::move(thumb)) {}

Slider::~Slider() = default;

void Slider::SetValue(double newValue) {
    value = std::clamp(FiniteOrZero(newValue), 0.0, 1.0);
    MarkDirtyFull();
}

int Slider::ThumbLength() const {
    if (!thumbImage)
        return 0;
    return horizontal ? thumbImage->GetWidth() : thumbImage->GetHeight();
}

int Slider::ThumbStart() const { return TruncToInt((Size() - ThumbLength()) * value); }

void Slider::Draw(Graphics& g) {
    if (trackImage) {
        if (horizontal) {
            const int pw = trackImage->GetWidth() / 3, ph = trackImage->GetHeight();
            const int y0 = (height - ph) / 2;
            g.DrawImage(trackImage.get(), 0, y0, Rect(0, 0, pw, ph));
            if (pw > 0) {
                std::unique_ptr<Graphics> middle(g.Clone());
                middle->ClipRect(pw, y0, width - 2 * pw, ph);
                // Rounds up the number of middle pieces: width 95 with pw 10 gives 8, placed at 10
                // to 80, and the clip cuts the last one at 85, where the right end begins.
                const int count = (width - pw - 1) / pw;
                for (int i = 1; i <= count; ++i)
                    middle->DrawImage(trackImage.get(), i * pw, y0, Rect(pw, 0, pw, ph));
            }
            g.DrawImage(trackImage.get(), width - pw, y0, Rect(2 * pw, 0, pw, ph));
        } else {
            const int pw = trackImage->GetWidth(), ph = trackImage->GetHeight() / 3;
            g.DrawImage(trackImage.get(), 0, 0, Rect(0, 0, pw, ph));
            if (ph > 0) {
                std::unique_ptr<Graphics> middle(g.Clone());
                middle->ClipRect(0, ph, pw, height - 2 * ph);
                const int count = (height - ph - 1) / ph;
                for (int i = 1; i <= count; ++i)
                    middle->DrawImage(trackImage.get(), 0, i * ph, Rect(0, ph, pw, ph));
            }
            g.DrawImage(trackImage.get(), 0, height - ph, Rect(0, 2 * ph, pw, ph));
        }
    }
    if (thumbImage) {
        const int tw = thumbImage->GetWidth(), th = thumbImage->GetHeight();
        if (horizontal)
            g.DrawImage(thumbImage.get(), TruncToInt((width - tw) * value), (height - th) / 2);
        else
            g.DrawImage(thumbImage.get(), (width - tw) / 2, TruncToInt((height - th) * value));
    }
}

// A drag may leave the slider, so the cursor then stays until MouseUp resets it.
void Slider::MouseLeave() {
    if (!dragging)
        SetAppCursor(0);
}

void Slider::MouseMove(int px, int py) {
    const int at = Along(px, py) - ThumbStart();
    SetAppCursor(at >= 0 && at < ThumbLength() ? 2 : 0);
}

void Slider::MouseDown(int px, int py, int) {
    const int along = Along(px, py);
    const int start = ThumbStart();
    if (along >= start && along < start + ThumbLength()) {
        SetAppCursor(2);
        // Keeps the grabbed point under the pointer. MouseDrag reads only the offset along the
        // slider's axis.
        dragOffsetX = px - start;
        dragOffsetY = py - start;
        dragging = true;
    } else if (Size() > 0) {
        // Divides by the full length, not the travel, so the thumb lands under the pointer: length
        // 200, thumb 20, click at 50 gives 0.25 and a thumb from 45 to 65.
        SetValue(double(along) / Size());
    }
}

void Slider::MouseDrag(int px, int py) {
    if (!dragging)
        return;
    // A thumb that fills the slider has nowhere to travel: the value stays.
    const int travel = Size() - ThumbLength();
    if (travel <= 0)
        return;
    const int offset = horizontal ? dragOffsetX : dragOffsetY;
    const double next = std::clamp(double(Along(px, py) - offset) / travel, 0.0, 1.0);
    // Pulling on past an end yields the same clamped value, so nothing more is reported.
    if (next != value) {
        value = next;
        if (listener)
            listener->SliderValue(id, value);
        MarkDirtyFull();
    }
}

void Slider::MouseUp(int, int) {
    dragging = false;
    SetAppCursor(0);
    if (listener)
        listener->SliderValue(id, value);
}

} // namespace Velk
