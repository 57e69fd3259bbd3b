// The root of the widget tree, which the application hands every input event
// in game coordinates, its update pass and its screen draw. So far: the mouse
// mapping from the window's client area into the game area, the key table,
// the held buttons, the widget list, and the input processor, which receives
// every input event after the manager; the routing to widgets, focus, modal
// layers and drawing come with the widget tree.
#pragma once
#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "velk/Color.h"

namespace Velk {

class Image;
class VelkAppBase;
class Widget;

// The layer's receiver of input events (manager coordinates).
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
    virtual void KeyChar(wchar_t character) = 0;
};

class WidgetManager {
public:
    explicit WidgetManager(VelkAppBase* app);
    WidgetManager(const WidgetManager&) = delete;
    WidgetManager& operator=(const WidgetManager&) = delete;
    virtual ~WidgetManager();

    // Both rectangles are published together: the cursor thread maps points
    // every 10 ms.
    void SetMouseMapping(const Rect& destination, const Rect& source);
    // Maps a client point into the game area, clamped into it; keeps the
    // point while either rectangle is empty.
    void MapMousePoint(int& x, int& y) const;

    bool MouseMove(int x, int y, int touchId);
    bool MouseDown(int x, int y, int clickCode, int touchId);
    bool MouseUp(int x, int y, int clickCode, int touchId);
    bool MouseWheel(int steps);
    bool MouseHover(int x, int y);
    bool MouseLeaveWindow();
    bool MouseExit(int x, int y);
    bool KeyDown(int key);
    bool KeyUp(int key);
    bool KeyChar(wchar_t character);
    void GotFocus();
    void LostFocus();
    // Ends a held press: every held button is released.
    void CancelPress();
    // Clears the key table without KeyUp calls.
    void ClearKeyStates();

    bool UpdateWidgets();
    bool UpdateWidgetsF(float fraction);
    bool DrawToScreen();
    void MarkAllDirty();
    void SysColorChangedAll();
    void AddWidget(Widget* widget);
    void RemoveWidget(Widget* widget);
    void PushModal(Widget* widget);
    void PopModal(Widget* widget);
    void SetInputProcessor(std::shared_ptr<InputProcessorBase> processor);

    bool IsKeyDown(int key) const { return key >= 0 && key < 255 && mKeyDown[size_t(key)]; }
    bool HasWidget(Widget* widget) const;

    VelkAppBase* mApp;
    Image* mImage = nullptr;
    int mWidth = 0;
    int mHeight = 0;
    bool mHasFocus = true;
    int mHeldButtons = 0;
    int mButtonsDown = 0;
    int mLastMouseX = 0;
    int mLastMouseY = 0;
    std::array<bool, 255> mKeyDown{};
    std::vector<Widget*> mWidgets;
    std::vector<Widget*> mModalStack;

private:
    mutable std::mutex mMappingLock;
    Rect mDestination;
    Rect mSource;
    std::shared_ptr<InputProcessorBase> mInputProcessor;
};

} // namespace Velk
