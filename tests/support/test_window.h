// A hidden window of the platform's window stand-in for tests that need a
// window handle (devices, sound): w x h client area, default procedure.
#pragma once
#include "platform/window/window.h"

namespace qv_test {

class TestWindow {
public:
    TestWindow(int width = 16, int height = 16) {
        WNDCLASSEXW wc{};
        wc.lpfnWndProc = platform::DefWindowProcW;
        wc.lpszClassName = L"QvTestWindow";
        platform::RegisterClassExW(&wc); // 0 once registered: the class stays
        window_ = platform::CreateWindowExW(0, L"QvTestWindow", L"test", 0, 0, 0, width, height,
                                            nullptr, nullptr, nullptr, nullptr);
    }
    ~TestWindow() {
        if (window_)
            platform::DestroyWindow(window_);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND handle() const { return window_; }

private:
    HWND window_ = nullptr;
};

} // namespace qv_test
