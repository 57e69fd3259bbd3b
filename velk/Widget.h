// The base of every element of the widget tree. So far a rectangle and a
// virtual destructor, which the application's deferred deletion needs; the
// tree itself comes with the widget tree.
#pragma once
#include "velk/Color.h"

namespace Velk {

class Widget {
public:
    Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;
    virtual ~Widget() = default;

    void Resize(int x, int y, int width, int height) {
        mX = x;
        mY = y;
        mWidth = width;
        mHeight = height;
    }
    Rect GetRect() const { return Rect(mX, mY, mWidth, mHeight); }

    int mX = 0;
    int mY = 0;
    int mWidth = 0;
    int mHeight = 0;
};

} // namespace Velk
