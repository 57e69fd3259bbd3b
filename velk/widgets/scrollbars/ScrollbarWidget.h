// A scroll bar over a double range: two arrow buttons (children, owned), a
// trough that pages while pressed and a thumb that can be dragged. Every
// value the bar takes is reported to its listener (not owned, never null).
// The bar, and its buttons with it, is disabled while nothing can scroll
// (maxValue not above pageSize).
//
// A value given as NaN or infinity counts as 0. A thumb drag on a track no
// longer than its thumb leaves the value alone.
#pragma once
#include "velk/widgets/buttons/ButtonListener.h"
#include "velk/widgets/Widget.h"

namespace Velk {

class ScrollbuttonWidget;
class ScrollListener;

class ScrollbarWidget : public Widget, public ButtonListener {
public:
    ScrollbarWidget(int id, ScrollListener* listener);
    ~ScrollbarWidget() override;

    virtual void SetInvisIfNoScroll(bool invisible);
    virtual void SetMaxValue(double newMax);
    virtual void SetPageSize(double newPageSize);
    virtual void SetValue(double newValue);
    virtual void SetHorizontal(bool isHorizontal);
    virtual void ResizeScrollbar(int newX, int newY, int newWidth, int newHeight);
    virtual bool AtBottom();
    virtual void GoToBottom();
    virtual void DrawThumb(Graphics& g, int tx, int ty, int tw, int th);
    virtual int GetTrackSize();
    virtual int GetThumbSize();
    virtual int GetThumbPosition();
    virtual void ClampValue();
    virtual void SetThumbPosition(int position);
    // -1 before the thumb, 1 at or past its end, 0 on it.
    virtual int ThumbCompare(int px, int py);

    void Update() override;
    void Draw(Graphics& g) override;
    using Widget::MouseDown;
    using Widget::MouseUp;
    void MouseDown(int px, int py, int button, int clickCount) override;
    void MouseUp(int px, int py, int button, int clickCount) override;
    void MouseDrag(int px, int py) override;

    using ButtonListener::ButtonPress;
    void ButtonPress(int buttonId) override;
    void ButtonDownTick(int buttonId) override;

    ScrollbuttonWidget* upButton;
    ScrollbuttonWidget* downButton;
    bool invisIfNoScroll = false;
    int id;
    double value = 0;
    double maxValue = 0;
    double pageSize = 0;
    bool horizontal = false;
    bool pressedOnThumb = false;
    int mouseDownThumbPos = 0;
    int mouseDownX = 0, mouseDownY = 0;
    int updateMode = 0;
    int updateAcc = 0;
    int buttonAcc = 0;
    int lastMouseX = 0, lastMouseY = 0;
    ScrollListener* listener;
};

} // namespace Velk
