// The input hook the widget manager calls after its own routing of every
// event. Coordinates are the manager's; click codes are 1 left, 2 left double,
// -1 right, -2 right double, 3 middle; characters arrive whole (UTF-32).
#pragma once

namespace Velk {

class InputProcessorBase {
public:
    virtual ~InputProcessorBase() = default;
    virtual void MouseMove(int x, int y) = 0;
    virtual void MouseDown(int x, int y, int clickCode) = 0;
    virtual void MouseUp(int x, int y, int clickCode) = 0;
    virtual void MouseWheel(int steps) = 0;
    virtual void MouseHover(int x, int y) = 0;
    virtual void MouseLeave() = 0;
    virtual void TouchDown(int x, int y, int touchId) = 0;
    virtual void TouchMove(int x, int y, int touchId) = 0;
    virtual void TouchUp(int x, int y, int touchId) = 0;
    virtual void KeyUp(int key) = 0;
    virtual void KeyDown(int key) = 0;
    virtual void KeyChar(wchar_t ch) = 0;
};

} // namespace Velk
