/*
 * Records input state and passes input events on to an optional processor. Buttons, keys and the
 * last mouse position are stored before the processor is called, so a callback reads the new
 * state. Mouse events with a touch id of 0 or more go to the touch callbacks instead. Mapping
 * client points is a separate step: the event methods take coordinates as given.
 */
#include "velk/WidgetManager.h"

#include <algorithm>

namespace Velk {
namespace {
// A negative code gives bit 2, code 3 gives bit 4, and the rest, 0 included, give bit 1.
int button_bit(int clickCode) {
    if (clickCode < 0)
        return 2;
    if (clickCode == 3)
        return 4;
    return 1;
}
} // namespace

WidgetManager::WidgetManager(VelkAppBase* app) : mApp(app) {}

WidgetManager::~WidgetManager() = default;

void WidgetManager::SetMouseMapping(const Rect& destination, const Rect& source) {
    std::lock_guard guard(mMappingLock);
    mDestination = destination;
    mSource = source;
    // The margin counts on both sides: a destination at x 80 and 640 wide gives 640 + 2 * 80 =
    // 800.
    mWidth = destination.width + 2 * destination.x;
    mHeight = destination.height + 2 * destination.y;
}

void WidgetManager::MapMousePoint(int& x, int& y) const {
    Rect d, s;
    {
        // Copying both under the lock keeps rectangles of two different calls from mixing; the
        // arithmetic then runs unlocked.
        std::lock_guard guard(mMappingLock);
        d = mDestination;
        s = mSource;
    }
    if (d.width <= 0 || d.height <= 0 || s.width <= 0 || s.height <= 0)
        return;
    // With a source at 0 and 1280 wide, and a destination at 80 and 640 wide, x 640 becomes 80 +
    // 640 * 640 / 1280 = 400. The product is taken in 64 bits so that it does not overflow int.
    int mx = d.x + int((int64_t(x) - s.x) * d.width / s.width);
    int my = d.y + int((int64_t(y) - s.y) * d.height / s.height);
    // The inner max keeps the upper bound from falling below 0, as std::clamp requires.
    x = std::clamp(mx, 0, std::max(0, d.x + d.width - 1));
    y = std::clamp(my, 0, std::max(0, d.y + d.height - 1));
}

bool WidgetManager::MouseMove(int x, int y, int touchId) {
    mLastMouseX = x;
    mLastMouseY = y;
    if (mInputProcessor) {
        if (touchId >= 0)
            mInputProcessor->TouchMove(x, y, touchId);
        else
            mInputProcessor->MouseMove(x, y);
    }
    return true;
}

bool WidgetManager::MouseDown(int x, int y, int clickCode, int touchId) {
    int bit = button_bit(clickCode);
    // Both masks gain the bit, but CancelPress clears only mHeldButtons, so mButtonsDown keeps it
    // until MouseUp.
    mButtonsDown |= bit;
    mHeldButtons |= bit;
    if (mInputProcessor) {
        if (touchId >= 0)
            mInputProcessor->TouchDown(x, y, touchId);
        else
            mInputProcessor->MouseDown(x, y, clickCode);
    }
    return true;
}

bool WidgetManager::MouseUp(int x, int y, int clickCode, int touchId) {
    int bit = button_bit(clickCode);
    mButtonsDown &= ~bit;
    mHeldButtons &= ~bit;
    if (mInputProcessor) {
        if (touchId >= 0)
            mInputProcessor->TouchUp(x, y, touchId);
        else
            mInputProcessor->MouseUp(x, y, clickCode);
    }
    return true;
}

bool WidgetManager::MouseWheel(int steps) {
    if (mInputProcessor)
        mInputProcessor->MouseWheel(steps);
    return true;
}

bool WidgetManager::MouseHover(int x, int y) {
    if (mInputProcessor)
        mInputProcessor->MouseHover(x, y);
    return true;
}

bool WidgetManager::MouseLeaveWindow() {
    if (mInputProcessor)
        mInputProcessor->MouseLeave();
    return true;
}

bool WidgetManager::MouseExit(int, int) { return true; }

bool WidgetManager::KeyDown(int key) {
    // The table covers keys 0 to 254; a key outside it is still forwarded.
    if (key >= 0 && key < 255)
        mKeyDown[size_t(key)] = true;
    if (mInputProcessor)
        mInputProcessor->KeyDown(key);
    return true;
}

bool WidgetManager::KeyUp(int key) {
    if (key >= 0 && key < 255)
        mKeyDown[size_t(key)] = false;
    if (mInputProcessor)
        mInputProcessor->KeyUp(key);
    return true;
}

bool WidgetManager::KeyChar(wchar_t character) {
    if (mInputProcessor)
        mInputProcessor->KeyChar(character);
    return true;
}

void WidgetManager::GotFocus() { mHasFocus = true; }

void WidgetManager::LostFocus() { mHasFocus = false; }

void WidgetManager::CancelPress() { mHeldButtons = 0; }

void WidgetManager::ClearKeyStates() { mKeyDown.fill(false); }

bool WidgetManager::UpdateWidgets() { return false; }

bool WidgetManager::UpdateWidgetsF(float) { return false; }

bool WidgetManager::DrawToScreen() { return false; }

void WidgetManager::MarkAllDirty() {}

void WidgetManager::SysColorChangedAll() {}

void WidgetManager::AddWidget(Widget* widget) {
    // Null and repeated widgets are ignored. The list does not own its widgets.
    if (widget && !HasWidget(widget))
        mWidgets.push_back(widget);
}

void WidgetManager::RemoveWidget(Widget* widget) {
    mWidgets.erase(std::remove(mWidgets.begin(), mWidgets.end(), widget), mWidgets.end());
}

bool WidgetManager::HasWidget(Widget* widget) const {
    return std::find(mWidgets.begin(), mWidgets.end(), widget) != mWidgets.end();
}

void WidgetManager::PushModal(Widget* widget) { mModalStack.push_back(widget); }

void WidgetManager::PopModal(Widget* widget) {
    // Removes the widget wherever it stands in the stack, repeats included, since PushModal does
    // not check for them.
    mModalStack.erase(std::remove(mModalStack.begin(), mModalStack.end(), widget),
                      mModalStack.end());
}

void WidgetManager::SetInputProcessor(std::shared_ptr<InputProcessorBase> processor) {
    // An empty pointer stops the forwarding.
    mInputProcessor = std::move(processor);
}

} // namespace Velk
