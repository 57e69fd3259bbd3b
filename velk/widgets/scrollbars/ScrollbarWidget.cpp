/*
 * Keeps a scroll value between 0 and maxValue - pageSize and reports it to a listener. Changes to
 * the range or value go through ClampValue, which also disables the bar and its buttons when there
 * is nothing to scroll. The thumb's size and place are computed from these numbers when needed,
 * and dragging runs the same formula backwards. A press on the trough pages at once and leaves a
 * mode behind that Update repeats, while the two buttons step through ButtonPress and
 * ButtonDownTick.
 */
#include "velk/widgets/scrollbars/ScrollbarWidget.h"

#include <algorithm>

#include "velk/common/Common.h"
#include "velk/graphics/Graphics.h"
#include "velk/widgets/scrollbars/ScrollbuttonWidget.h"
#include "velk/widgets/scrollbars/ScrollListener.h"

namespace Velk {

namespace {

const Color kTroughIdle(232, 232, 232);
const Color kTroughPaging(48, 48, 48);

} // namespace

ScrollbarWidget::ScrollbarWidget(int barId, ScrollListener* scrollListener)
    : id(barId), listener(scrollListener) {
    // There is no range yet; ClampValue enables the bar and buttons once the maximum exceeds the
    // page size.
    SetDisabled(true);
    upButton = new ScrollbuttonWidget(0, this, 0);
    downButton = new ScrollbuttonWidget(1, this, 0);
    upButton->SetDisabled(true);
    downButton->SetDisabled(true);
    AddWidget(upButton);
    AddWidget(downButton);
}

ScrollbarWidget::~ScrollbarWidget() { RemoveAllWidgets(true, false); }

void ScrollbarWidget::SetInvisIfNoScroll(bool invisible) {
    invisIfNoScroll = invisible;
    if (invisible) {
        SetVisible(false);
        downButton->SetVisible(false);
        upButton->SetVisible(false);
    }
}

void ScrollbarWidget::SetMaxValue(double newMax) {
    maxValue = FiniteOrZero(newMax);
    ClampValue();
    MarkDirty();
}

void ScrollbarWidget::SetPageSize(double newPageSize) {
    pageSize = FiniteOrZero(newPageSize);
    ClampValue();
    MarkDirty();
}

void ScrollbarWidget::SetValue(double newValue) {
    value = FiniteOrZero(newValue);
    ClampValue();
    // Reports even an unchanged value, unlike ClampValue, which reports only when it had to
    // correct one. The listener is called without a null test, so it must exist as long as the bar
    // is used.
    listener->ScrollPosition(id, value);
    MarkDirty();
}

void ScrollbarWidget::SetHorizontal(bool isHorizontal) {
    horizontal = isHorizontal;
    upButton->horizontal = isHorizontal;
    downButton->horizontal = isHorizontal;
}

void ScrollbarWidget::ResizeScrollbar(int newX, int newY, int newWidth, int newHeight) {
    Resize(newX, newY, newWidth, newHeight);
    // The buttons are squares as wide as the bar is thick, one at each end.
    if (horizontal) {
        upButton->Resize(0, 0, newHeight, newHeight);
        downButton->Resize(newWidth - newHeight, 0, newHeight, newHeight);
    } else {
        upButton->Resize(0, 0, newWidth, newWidth);
        downButton->Resize(0, newHeight - newWidth, newWidth, newWidth);
    }
}

// Up to one unit from the end still counts: with maximum 20 and page 5, a value of 14 is at the
// bottom.
bool ScrollbarWidget::AtBottom() { return maxValue - pageSize - value <= 1.0; }

void ScrollbarWidget::GoToBottom() {
    value = maxValue - pageSize;
    ClampValue();
    SetValue(value);
}

void ScrollbarWidget::DrawThumb(Graphics& g, int tx, int ty, int tw, int th) {
    g.SetColor(Color(212, 212, 212));
    g.FillRect(tx, ty, tw, th);
    ScrollbuttonWidget::DrawRaisedBevel(g, tx, ty, tw, th);
}

// The buttons are square, so their width is also the length they take from a vertical bar.
int ScrollbarWidget::GetTrackSize() { return (horizontal ? width : height) - 2 * upButton->width; }

int ScrollbarWidget::GetThumbSize() {
    if (maxValue < pageSize)
        return 0;
    // An empty range (0 and 0) has the smallest thumb; no 0 / 0.
    if (maxValue <= 0)
        return 8;
    // The thumb covers the same share of the track as the page does of the range, rounded: track
    // 100, page 10 and maximum 40 give 25. It does not shrink below 8 pixels, so it can still be
    // grabbed.
    return std::max(8, TruncToInt(GetTrackSize() * pageSize / maxValue + 0.5));
}

int ScrollbarWidget::GetThumbPosition() {
    const int button = upButton->width;
    if (maxValue <= pageSize)
        return button;
    const int travel = GetTrackSize() - GetThumbSize();
    // Spreads the value over the pixels the thumb can move. With travel 75, range 30, value 15 and
    // a 16-pixel button this is 38 + 16 = 54.
    return TruncToInt(travel * value / (maxValue - pageSize) + 0.5) + button;
}

void ScrollbarWidget::ClampValue() {
    const double before = value;
    // When the page is larger than the range the limit is negative, and the test below brings the
    // value back to 0.
    value = std::min(value, maxValue - pageSize);
    if (value < 0)
        value = 0;
    const bool off = !(maxValue > pageSize);
    SetDisabled(off);
    upButton->SetDisabled(off);
    downButton->SetDisabled(off);
    if (invisIfNoScroll) {
        SetVisible(!off);
        downButton->SetVisible(!off);
        upButton->SetVisible(!off);
    }
    if (value != before)
        listener->ScrollPosition(id, value);
}

void ScrollbarWidget::SetThumbPosition(int position) {
    // A thumb that fills its track has nowhere to travel: the value stays.
    const int travel = GetTrackSize() - GetThumbSize();
    if (travel <= 0)
        return;
    // The reverse of GetThumbPosition: in its example position 54 gives 30 * 38 / 75 = 15.2, a
    // pixel being coarser than the value. Positions beyond the track are clamped by SetValue.
    SetValue((maxValue - pageSize) * (position - upButton->width) / travel);
}

int ScrollbarWidget::ThumbCompare(int px, int py) {
    const int along = horizontal ? px : py;
    const int start = GetThumbPosition();
    if (along < start)
        return -1;
    // The end is exclusive, so the first pixel after the thumb already belongs to the trough.
    if (along >= start + GetThumbSize())
        return 1;
    return 0;
}

void ScrollbarWidget::Update() {
    Widget::Update();
    if (updateMode != 1 && updateMode != 2)
        return;
    const int toward = updateMode == 1 ? -1 : 1;
    // Paging goes on only while the pointer is still on the pressed side; once the thumb reaches
    // it, the mode ends.
    if (ThumbCompare(lastMouseX, lastMouseY) == toward) {
        if (++updateAcc >= 25) {
            SetValue(value + toward * pageSize);
            // The first repeat waits 25 updates, later ones only 5, as counting resumes from 20.
            updateAcc = 20;
        }
    } else {
        updateMode = 0;
        MarkDirty();
    }
}

void ScrollbarWidget::Draw(Graphics& g) {
    const int thumbSize = GetThumbSize();
    const int thumbPos = GetThumbPosition();
    // The part of the trough being paged through is drawn dark, on the side that updateMode names.
    const Color& before = updateMode == 1 ? kTroughPaging : kTroughIdle;
    const Color& after = updateMode == 2 ? kTroughPaging : kTroughIdle;
    if (horizontal) {
        g.SetColor(before);
        g.FillRect(0, 0, thumbPos, height);
        if (thumbSize > 0)
            DrawThumb(g, thumbPos, 0, thumbSize, height);
        g.SetColor(after);
        g.FillRect(thumbPos + thumbSize, 0, width - thumbPos - thumbSize, height);
    } else {
        g.SetColor(before);
        g.FillRect(0, 0, width, thumbPos);
        if (thumbSize > 0)
            DrawThumb(g, 0, thumbPos, width, thumbSize);
        g.SetColor(after);
        g.FillRect(0, thumbPos + thumbSize, width, height - thumbPos - thumbSize);
    }
}

void ScrollbarWidget::MouseDown(int px, int py, int, int) {
    if (!disabled) {
        switch (ThumbCompare(px, py)) {
        case -1:
            SetValue(value - pageSize);
            updateMode = 1;
            updateAcc = 0;
            break;
        case 1:
            SetValue(value + pageSize);
            updateMode = 2;
            updateAcc = 0;
            break;
        default:
            pressedOnThumb = true;
            // A drag is measured from where the thumb and pointer were at the press, so the thumb
            // does not jump to the pointer.
            mouseDownThumbPos = GetThumbPosition();
            mouseDownX = px;
            mouseDownY = py;
            break;
        }
    }
    lastMouseX = px;
    lastMouseY = py;
}

void ScrollbarWidget::MouseUp(int, int, int, int) {
    updateMode = 0;
    pressedOnThumb = false;
    MarkDirty();
}

void ScrollbarWidget::MouseDrag(int px, int py) {
    if (pressedOnThumb)
        SetThumbPosition(mouseDownThumbPos + (horizontal ? px - mouseDownX : py - mouseDownY));
    lastMouseX = px;
    lastMouseY = py;
}

void ScrollbarWidget::ButtonPress(int buttonId) {
    buttonAcc = 0;
    SetValue(buttonId == 0 ? value - 1 : value + 1);
}

void ScrollbarWidget::ButtonDownTick(int buttonId) {
    // The first repeat comes at the 25th tick of a held button; going back to 24 then makes each
    // further tick a step.
    if (++buttonAcc >= 25) {
        SetValue(buttonId == 0 ? value - 1 : value + 1);
        buttonAcc = 24;
    }
}

} // namespace Velk
