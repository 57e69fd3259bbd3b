// What a push button reports to its owner; every operation is empty by
// default. The button passes its id in every call.
#pragma once

namespace Velk {

class ButtonListener {
public:
    virtual ~ButtonListener() = default;
    // A press of any mouse button; the default reports ButtonPress(id).
    virtual void ButtonPress(int id, int clickCount) {
        (void)clickCount;
        ButtonPress(id);
    }
    virtual void ButtonPress(int id) { (void)id; }
    // A release while the pointer is over the button and the window has focus.
    virtual void ButtonDepress(int id) { (void)id; }
    // Once per update while pressed with the pointer over it.
    virtual void ButtonDownTick(int id) { (void)id; }
    virtual void ButtonMouseEnter(int id) { (void)id; }
    virtual void ButtonMouseLeave(int id) { (void)id; }
    virtual void ButtonMouseMove(int id, int x, int y) {
        (void)id;
        (void)x;
        (void)y;
    }
};

} // namespace Velk
