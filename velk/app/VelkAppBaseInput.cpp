// The application base's input: the queue the window procedure fills, its
// dispatch to the widgets, and the glue to the session recording and playback.
#include "velk/app/VelkAppBase.h"

#include <algorithm>
#include <cstring>

#include "platform/files/registry.h"
#include "platform/system/clock.h"
#include "platform/window/dialogs.h"
#include "platform/window/keys.h"
#include "platform/window/window.h"
#include "velk/app/SessionRecording.h"
#include "velk/app/VelkAppBaseDetail.h"
#include "velk/d3d/D3DInterface.h"
#include "velk/widgets/WidgetManager.h"

namespace Velk {

// Handles live input in two stages. QueueInput notes at once what cannot wait, such as activation
// and the Ctrl and Alt keys, drops redundant messages and queues the rest; DispatchQueuedInput
// later takes them in order, offers keys to the debug tools, records the message and only then
// passes it to the mouse dispatch or the handler table. During playback live messages other than a
// close stop there, and AppPlayer feeds the recorded events to the same widget manager. Positions
// are recorded after MapMousePoint, so playback passes them on without mapping them again.
LRESULT VelkAppBase::QueueInput(HWND window, UINT message, WPARAM w, LPARAM l,
                                bool* defaultProcessing) {
    SessionRecording& rec = session_recording();
    if (message == WM_ACTIVATEAPP && !rec.playing && window == mMainWindow)
        mActive = w != 0;
    if (mPopupMode) {
        *defaultProcessing = true;
        return 0;
    }
    bool key = message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
               message == WM_SYSKEYUP;
    if (key) {
        bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        // Ctrl and Alt are followed here because the widget manager learns of a key only when the
        // queue is dispatched, which is too late for the test below.
        if (w == WPARAM(VK_CONTROL))
            mCtrlDown = down;
        if (w == WPARAM(VK_MENU))
            mAltDown = down;
        if (down && HandleDebugKeyExtra(int(w), mCtrlDown, mAltDown))
            return 0;
    }
    // During playback the debug keys act here, whether or not they are switched on.
    // DispatchQueuedInput leaves them out in that case, so one press does not act twice.
    if (rec.playing && !mSuspended && message == WM_KEYDOWN)
        HandleDebugKey(int(w));
    bool drop = false;
    // Only the last entry is examined. Once a close is last, nothing more is queued until it is
    // taken out. Timers in a row shrink to one, but a timer, a key and a timer all stay, so the
    // clock still advances between inputs.
    if (!mDeferredMessages.empty()) {
        const QueuedMessage& last = mDeferredMessages.back();
        if (last.message == WM_CLOSE)
            drop = true;
        else if (message == WM_TIMER && last.message == WM_TIMER)
            drop = true;
    }
    // The whole queue is searched for these two, since one handler serves both and refreshes
    // everything; a second entry would only repeat it.
    if ((message == WM_SYSCOLORCHANGE || message == WM_DISPLAYCHANGE) && !drop)
        for (const QueuedMessage& q : mDeferredMessages)
            if (q.message == WM_SYSCOLORCHANGE || q.message == WM_DISPLAYCHANGE)
                drop = true;
    // With touch registered, mouse messages whose extra information carries this mark are left out
    // of the queue. The low byte is masked off and may have any value.
    if (mTouchRegistered &&
        (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP ||
         message == WM_LBUTTONDBLCLK) &&
        (platform::GetMessageExtraInfo() & 0xFFFFFF00) == 0xFF515700)
        drop = true;
    if (!drop)
        mDeferredMessages.push_back({window, message, w, l});
    // Alt+F4 goes on to default processing, which turns it into a close message. For other Alt
    // combinations the default is not requested here.
    if (message == WM_SYSKEYDOWN && w != WPARAM(VK_F4))
        return 0;
    // The close is already queued for the Close handler. Default processing would destroy the
    // window at once, before the queue is dispatched.
    if (message == WM_CLOSE) {
        OnCloseRequest();
        return 0;
    }
    *defaultProcessing = true;
    return 0;
}

// Names the chords that KeyDown treats as window commands: Alt+Enter unless full screen is forced,
// and Ctrl+Alt with Enter or D. DispatchQueuedInput does not offer them to the debug keys.
bool VelkAppBase::IsShellKeyChord(UINT message, int key) {
    if (key == VK_RETURN && message == WM_SYSKEYDOWN && !mForceFullScreen)
        return true;
    return (key == VK_RETURN || key == 'D') && widgetManager->IsKeyDown(VK_CONTROL) &&
           widgetManager->IsKeyDown(VK_MENU);
}

void VelkAppBase::DispatchMouseInput(const QueuedMessage& m) {
    if (mCrashHidden)
        return;
    // The casts to short keep the sign. With the mouse captured the pointer can be left of or
    // above the window, and a low word of 0xFFF6 must read as -10, not 65526.
    int x = short(LOWORD(uintptr_t(m.lParam)));
    int y = short(HIWORD(uintptr_t(m.lParam)));
    widgetManager->MapMousePoint(x, y);
    mLastInputTime = mLastTimerTick;
    // The move is sent before any button, so the widgets know what lies under the pointer when the
    // press or release arrives.
    widgetManager->MouseMove(x, y, -1);
    if (!mMouseInWindow) {
        mMouseInWindow = true;
        ChooseCursor();
    }
    // The sign gives the button and the size the click count: 1 and 2 are left single and double,
    // -1 and -2 the same for right, and 3 is the middle button.
    int code = 0;
    switch (m.message) {
    case WM_LBUTTONDOWN: code = 1; break;
    case WM_LBUTTONDBLCLK: code = 2; break;
    case WM_RBUTTONDOWN: code = -1; break;
    case WM_RBUTTONDBLCLK: code = -2; break;
    case WM_MBUTTONDOWN: code = 3; break;
    default: break;
    }
    if (code != 0) {
        // Capture keeps mouse messages coming while a button is held and the pointer leaves the
        // window, so the release is not lost.
        platform::SetCapture(m.window);
        widgetManager->MouseDown(x, y, code, -1);
    } else if (m.message != WM_MOUSEMOVE) {
        int up = m.message == WM_LBUTTONUP ? 1 : m.message == WM_RBUTTONUP ? -1 : 3;
        int bit = up == 1 ? 1 : up == -1 ? 2 : 4;
        // Runs before MouseUp, so heldButtons may still contain the button being released; the
        // mask ignores it. With left and right held (3), releasing left leaves 2 and the capture
        // stays until the right button goes up too.
        if ((widgetManager->heldButtons & ~bit) == 0)
            platform::ReleaseCapture();
        widgetManager->MouseUp(x, y, up, -1);
    }
}

// The deferred pass's handlers by message. A handler gets the message and
// whether the debug keys used it up; a message without a row goes no further
// than the mouse dispatch.
struct VelkAppBase::QueuedInput {
    using Handler = void (*)(VelkAppBase& app, const QueuedMessage& m, bool usedUp);
    // The table is searched by message, so several messages can share one handler. Being nested in
    // VelkAppBase, the handlers can reach its private members.
    struct Row {
        UINT message;
        Handler run;
    };
    static const Row kTable[];

    static void Move(VelkAppBase& app, const QueuedMessage& m, bool);
    static void ColorChange(VelkAppBase& app, const QueuedMessage&, bool) {
        app.widgetManager->SysColorChangedAll();
        app.widgetManager->MarkAllDirty();
    }
    static void Activation(VelkAppBase& app, const QueuedMessage& m, bool) {
        if (m.window != app.mMainWindow || app.mCrashHidden || app.mShutdown)
            return;
        // Uses mActive, which QueueInput set when the message arrived, not the value in this
        // message. If the state has changed again since, the newest one counts.
        app.UpdateFocus();
        if (app.mActive && !app.mIsWindowed)
            app.widgetManager->MarkAllDirty();
        // Losing the focus while a URL is pending is taken as the sign that it opened in another
        // program.
        if (app.mUrlPending && !app.mActive)
            app.OnUrlOpened(app.mPendingUrl);
    }
    static void KeyDown(VelkAppBase& app, const QueuedMessage& m, bool usedUp);
    static void KeyUp(VelkAppBase& app, const QueuedMessage& m, bool) {
        app.mLastInputTime = app.mLastTimerTick;
        app.widgetManager->KeyUp(int(m.wParam));
    }
    static void Char(VelkAppBase& app, const QueuedMessage& m, bool) {
        app.mLastInputTime = app.mLastTimerTick;
        app.widgetManager->KeyChar(wchar_t(m.wParam));
    }
    static void Timer(VelkAppBase& app, const QueuedMessage&, bool);
    static void Wheel(VelkAppBase& app, const QueuedMessage& m, bool) {
        // Whole notches only: a delta of 240 gives 2 and -120 gives -1, while 60 gives 0 and is
        // not carried over to the next message.
        app.widgetManager->MouseWheel(short(HIWORD(m.wParam)) / 120);
    }
    static void Hover(VelkAppBase& app, const QueuedMessage& m, bool) {
        int x = short(LOWORD(uintptr_t(m.lParam)));
        int y = short(HIWORD(uintptr_t(m.lParam)));
        app.widgetManager->MapMousePoint(x, y);
        app.widgetManager->MouseHover(x, y);
    }
    static void MouseLeave(VelkAppBase& app, const QueuedMessage&, bool) {
        app.widgetManager->MouseLeaveWindow();
    }
    static void Close(VelkAppBase& app, const QueuedMessage& m, bool) {
        if (m.window != app.mMainWindow && m.window != app.mInvisWindow)
            return;
        app.mRecording.closeHandled = true;
        app.mUserClosed = true;
        app.Shutdown();
    }
};

const VelkAppBase::QueuedInput::Row VelkAppBase::QueuedInput::kTable[] = {
    {WM_MOVE, &Move},
    {WM_SYSCOLORCHANGE, &ColorChange},
    {WM_DISPLAYCHANGE, &ColorChange},
    {WM_ACTIVATEAPP, &Activation},
    {WM_KEYDOWN, &KeyDown},
    {WM_SYSKEYDOWN, &KeyDown},
    {WM_KEYUP, &KeyUp},
    {WM_SYSKEYUP, &KeyUp},
    {WM_CHAR, &Char},
    {WM_TIMER, &Timer},
    {WM_MOUSEWHEEL, &Wheel},
    {WM_MOUSEHOVER, &Hover},
    {WM_MOUSELEAVE, &MouseLeave},
    {WM_CLOSE, &Close},
};

void VelkAppBase::QueuedInput::Move(VelkAppBase& app, const QueuedMessage& m, bool) {
    if (m.window != app.mMainWindow)
        return;
    // The origin is refreshed in full screen as well, because the cursor thread depends on it; the
    // placement below matters only to a window.
    app.UpdateClientOrigin();
    if (!app.mIsWindowed)
        return;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    platform::GetWindowPlacement(app.mMainWindow, &wp);
    app.mMinimized = wp.showCmd == SW_HIDE || wp.showCmd == SW_SHOWMINIMIZED ||
                     wp.showCmd == SW_MINIMIZE || wp.showCmd == SW_FORCEMINIMIZE;
    app.UpdateFocus();
    // The preferred position is taken only from a normally shown window, so minimising or
    // maximising does not replace it.
    if (wp.showCmd == SW_SHOWNORMAL || wp.showCmd == SW_SHOW) {
        app.mPreferredX = wp.rcNormalPosition.left;
        app.mPreferredY = wp.rcNormalPosition.top;
    }
}

void VelkAppBase::QueuedInput::KeyDown(VelkAppBase& app, const QueuedMessage& m, bool usedUp) {
    app.mLastInputTime = app.mLastTimerTick;
    const int key = int(m.wParam);
    // A switch that failed fell back to the mode that works; the player may
    // try again.
    if (key == VK_RETURN && m.message == WM_SYSKEYDOWN && !app.mForceFullScreen) {
        app.SwitchScreenModeTo(!app.mWindowed);
        // Key states are cleared after the switch, so no key goes on counting as held when its
        // release did not arrive.
        app.ClearKeyStates();
        return;
    }
    if (app.widgetManager->IsKeyDown(VK_CONTROL) && app.widgetManager->IsKeyDown(VK_MENU)) {
        if (key == VK_RETURN) {
            // The flag flips even while suspended; only the switch itself is left out then.
            app.mScreenStateFlag = !app.mScreenStateFlag;
            if (!app.mSuspended)
                app.SwitchScreenMode(app.mWindowed, true, true);
            return;
        }
        if (key == 'D') {
            app.ToggleDebugKeys();
            return;
        }
    }
    // A key that the debug tools used up still updated the input time above, but the widgets must
    // not act on it.
    if (!usedUp)
        app.widgetManager->KeyDown(key);
}

// The clock of the pass, the pending URL's time-outs, and the pointer
// entering or leaving the window.
void VelkAppBase::QueuedInput::Timer(VelkAppBase& app, const QueuedMessage&, bool) {
    if (app.mCrashHidden || !app.mInLoop)
        return;
    // The differences below are unsigned, so they stay right when the counter wraps: from
    // 0xFFFFFF00 to 100 is 356 ms.
    uint32_t now = platform::tick_count();
    // A gap of more than 500 ms between timers means the program was held up, so the run of steady
    // ticks starts again.
    if (uint32_t(now - app.mLastTimerTick) > 500)
        app.mTimerRunStart = now;
    app.mLastTimerTick = now;
    // The URL time-outs count only after 5 s of steady ticks, so a stall cannot set them off by
    // itself. Then more than 8 s without focus counts as opened, and more than 12 s while still
    // active counts as failed.
    if (app.mUrlPending && uint32_t(now - app.mTimerRunStart) > 5000) {
        if (uint32_t(now - app.mUrlTime) > 8000 && !app.mActive)
            app.OnUrlOpened(app.mPendingUrl);
        else if (uint32_t(now - app.mUrlTime) > 12000 && app.mActive)
            app.OnUrlOpenFailed(app.mPendingUrl);
    }
    POINT p{0, 0};
    platform::GetCursorPos(&p);
    bool inside = false;
    HWND window = app.mMainWindow;
    // The pointer must be over this very window, not one that covers it, and inside the drawn
    // area. The upper bounds are exclusive: at a width of 800, x = 799 is inside and 800 is not.
    if (window && platform::WindowFromPoint(p) == window) {
        POINT c = p;
        platform::ScreenToClient(window, &c);
        inside = c.x >= 0 && c.y >= 0 && c.x < app.mD3DInterface->GetWidth() &&
                 c.y < app.mD3DInterface->GetHeight();
    }
    // Only a change goes further, so entering and leaving are each reported once.
    if (inside == app.mMouseInWindow)
        return;
    if (!app.mShutdown) {
        if (inside)
            app.mRecording.RecordMouseEntered();
        else
            app.mRecording.RecordMouseLeft();
    }
    if (!inside) {
        POINT c = p;
        platform::ScreenToClient(window, &c);
        int x = c.x, y = c.y;
        app.widgetManager->MapMousePoint(x, y);
        app.widgetManager->MouseExit(x, y);
    }
    // Set before ChooseCursor, which reads it to decide between the arrow and the application's
    // cursor.
    app.mMouseInWindow = inside;
    app.ChooseCursor();
}

bool VelkAppBase::DispatchQueuedInput(bool oneOnly) {
    SessionRecording& rec = session_recording();
    while (!mDeferredMessages.empty()) {
        QueuedMessage m = mDeferredMessages.front();
        // The message is copied and removed before its handler runs, so a handler that dispatches
        // again gets the next message, not the same one.
        mDeferredMessages.pop_front();
        // The debug keys come first, so that a key they use up is not
        // recorded: a replay must not hand the widgets a key they never got.
        const bool keyDown = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
        const bool debugKey = keyDown && mDebugKeysEnabled && !(rec.playing && !mSuspended) &&
                              !IsShellKeyChord(m.message, int(m.wParam));
        const bool usedUp = debugKey && HandleDebugKey(int(m.wParam));
        // Recording comes before the handlers. RecordQueuedInput must see mMouseInWindow as it was
        // before the message, to add the "entered" record ahead of the first mouse event.
        if (rec.recording && !mSuspended && !mShutdown && !usedUp)
            RecordQueuedInput(m.window, m.message, m.wParam, m.lParam);
        // While playing back characters serve the playback keys, and only a
        // close goes through.
        if (rec.playing && !mSuspended && m.message == WM_CHAR)
            HandlePlaybackKey(wchar_t(m.wParam));
        if (rec.playing && !mSuspended && m.message != WM_CLOSE) {
            // A swallowed message still counts as the one message the caller asked for.
            if (oneOnly)
                break;
            continue;
        }
        if (is_mouse_message(m.message))
            DispatchMouseInput(m);
        for (const QueuedInput::Row& row : QueuedInput::kTable)
            if (row.message == m.message) {
                row.run(*this, m, usedUp);
                break;
            }
        if (oneOnly)
            break;
    }
    // True when messages are still waiting, which can happen only after a call for one message.
    return !mDeferredMessages.empty();
}

bool VelkAppBase::LoadRecordingFile(std::string* error) {
    return mRecording.Load(mDemoFile, mProductVersion, error);
}

bool VelkAppBase::SaveRecordingFile() {
    // A file named on the command line may be the player's; the default
    // recording file is the program's own.
    return mRecording.Save(mDemoFile, mProductVersion,
                           mDemoFileNamed ? SessionRecording::OtherFile::kLeave
                                          : SessionRecording::OtherFile::kSetAside);
}

namespace {

// The playback pass's records, handed to the application's widgets and
// window state as the live messages are.
class AppPlayer : public RecordingPlayer {
public:
    // Holds references only and is built anew for each playback pass, so it must not outlive the
    // application or its widget manager.
    explicit AppPlayer(VelkAppBase& app) : app_(app), wm_(*app.GetWidgetManager()) {}
    bool ShuttingDown() override { return app_.mShutdown; }
    void ReplayMouseMove(int x, int y) override { wm_.MouseMove(x, y, -1); }
    void ReplayMouseDown(int x, int y, int button) override { wm_.MouseDown(x, y, button, -1); }
    void ReplayMouseUp(int x, int y, int button) override { wm_.MouseUp(x, y, button, -1); }
    void ReplayActivation(bool active) override {
        // QueueInput leaves mActive alone during playback, so the recorded activation is what sets
        // it here.
        app_.mActive = active;
        app_.UpdateFocus();
        if (active && !app_.mIsWindowed)
            wm_.MarkAllDirty();
        if (app_.mUrlPending && !active)
            app_.OnUrlOpened(app_.mPendingUrl);
    }
    void ReplayMinimised(bool minimised) override {
        // A repeat of the current state is ignored, so sound is muted and unmuted only on a real
        // change.
        if (app_.mShutdown || minimised == app_.mMinimized)
            return;
        app_.mMinimized = minimised;
        if (minimised) {
            app_.Mute(true);
        } else {
            app_.Unmute(true);
            wm_.MarkAllDirty();
        }
        app_.UpdateFocus();
    }
    void ReplayKeyDown(int key) override {
        if (key == VK_RETURN && wm_.IsKeyDown(VK_CONTROL) && wm_.IsKeyDown(VK_MENU)) {
            app_.mScreenStateFlag = !app_.mScreenStateFlag;
            app_.ReapplyScreenMode();
        }
        wm_.KeyDown(key);
    }
    void ReplayKeyUp(int key) override { wm_.KeyUp(key); }
    void ReplayCharacter(wchar_t c) override { wm_.KeyChar(c); }
    void ReplayClose() override {
        app_.mUserClosed = true;
        app_.Shutdown();
    }
    void ReplayMouseEntered() override {
        // The state changes before ChooseCursor, as in the live path. A recording carries these
        // events because it cannot rely on the real pointer's position.
        app_.mMouseInWindow = true;
        app_.ChooseCursor();
    }
    void ReplayMouseLeft(int x, int y) override {
        wm_.MouseExit(x, y);
        app_.mMouseInWindow = false;
        app_.ChooseCursor();
    }
    void ReplayWheel(int clicks) override { wm_.MouseWheel(clicks); }
    void ReplayScreenState(const RecordedScreenState& state) override { app_.ApplyScreenState(state); }
    void ReplayHover(int x, int y) override { wm_.MouseHover(x, y); }
    void ReplayMouseLeave() override { wm_.MouseLeaveWindow(); }

private:
    VelkAppBase& app_;
    WidgetManager& wm_;
};

} // namespace

void VelkAppBase::ReplayRecordedInput() {
    AppPlayer player(*this);
    mRecording.ReplayRecordedInput(player);
}

void VelkAppBase::RecordQueuedInput(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (!mRecording.Writing())
        return;
    if (is_mouse_message(message)) {
        // Covers a mouse message that arrives before the timer has noticed the pointer. The
        // dispatch that follows sets mMouseInWindow, so the timer does not record the entry again.
        if (!mMouseInWindow)
            mRecording.RecordMouseEntered();
        int x = short(LOWORD(uintptr_t(l)));
        int y = short(HIWORD(uintptr_t(l)));
        // Mapped as in DispatchMouseInput, so the record holds the same coordinates the widgets
        // get.
        widgetManager->MapMousePoint(x, y);
        // The button codes match those of DispatchMouseInput. A plain move keeps 0 and false.
        int button = 0;
        bool down = false;
        switch (message) {
        case WM_LBUTTONDOWN: button = 1; down = true; break;
        case WM_LBUTTONUP: button = 1; break;
        case WM_LBUTTONDBLCLK: button = 2; down = true; break;
        case WM_RBUTTONDOWN: button = -1; down = true; break;
        case WM_RBUTTONUP: button = -1; break;
        case WM_RBUTTONDBLCLK: button = -2; down = true; break;
        case WM_MBUTTONDOWN: button = 3; down = true; break;
        case WM_MBUTTONUP: button = 3; break;
        default: break;
        }
        mRecording.RecordMouse(x, y, button, down);
        return;
    }
    switch (message) {
    case WM_ACTIVATEAPP:
        // Activation of another window is not recorded, just as the Activation handler ignores it.
        if (window == mMainWindow)
            mRecording.RecordActivation(w != 0);
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        mRecording.RecordKeyDown(int(w & 0xFF));
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        mRecording.RecordKeyUp(int(w & 0xFF));
        break;
    case WM_CHAR:
        mRecording.RecordCharacter(char32_t(w));
        break;
    case WM_CLOSE:
        // Accepts the same two windows as the Close handler, so a close that has no effect live is
        // not recorded.
        if (window == mMainWindow || window == mInvisWindow)
            mRecording.RecordClose();
        break;
    case WM_MOUSEWHEEL:
        mRecording.RecordWheel(short(HIWORD(w)));
        break;
    case WM_MOUSEHOVER: {
        int x = short(LOWORD(uintptr_t(l)));
        int y = short(HIWORD(uintptr_t(l)));
        widgetManager->MapMousePoint(x, y);
        mRecording.RecordHover(x, y);
        break;
    }
    case WM_MOUSELEAVE:
        mRecording.RecordMouseLeave();
        break;
    default:
        break;
    }
}

RecordedScreenState VelkAppBase::CurrentScreenState() const {
    RecordedScreenState s;
    s.windowed = mWindowed;
    // The record keeps the rate in one byte. Clamping stores 300 as 255; a plain cast would wrap
    // it to 44.
    s.refreshRate = uint8_t(std::clamp(mRefreshRate, 0, 255));
    s.savedWidth = mPendingWidth;
    s.savedHeight = mPendingHeight;
    s.width = mWidth;
    s.height = mHeight;
    s.offsetX = mOffsetX;
    s.offsetY = mOffsetY;
    s.reducedSize = mScreenStateFlag;
    return s;
}

void VelkAppBase::ApplyScreenState(const RecordedScreenState& s) {
    // Copies the values only and does not switch the screen; the current mode stays until other
    // code applies them.
    mWindowed = s.windowed;
    mRefreshRate = s.refreshRate;
    mPendingWidth = s.savedWidth;
    mPendingHeight = s.savedHeight;
    mWidth = s.width;
    mHeight = s.height;
    mOffsetX = s.offsetX;
    mOffsetY = s.offsetY;
    mScreenStateFlag = s.reducedSize;
}

bool VelkAppBase::HandlePlaybackKey(wchar_t key) {
    SessionRecording::KeyEffects effects;
    // The recording decides what the key means and fills in the effects; this method carries out
    // those that touch the application. False means the key is no playback key and nothing has
    // changed.
    if (!mRecording.HandlePlaybackKey(key, mFrameTime, &effects))
        return false;
    // The reset comes before the factor, so when both are set the factor starts from normal speed
    // and not from the old one.
    if (effects.resetSpeed)
        mSpeed = 1.0;
    mSpeed *= effects.speedFactor;
    if (effects.pauseToggle) {
        mPaused = !mPaused;
        // Restarted on pausing and on resuming, so the paused time is not made up by a burst of
        // updates.
        mLastTimerTime = TimeNow();
        mUpdateAccumulator = 0;
    }
    if (effects.soundToggle) {
        // Music and effects switch separately. A music volume of 0.8 is saved and set to 0; the
        // next press finds 0 and restores 0.8. The volume must be saved before it is zeroed.
        if (GetMusicVolume() != 0) {
            mSavedMusicVolume = GetMusicVolume();
            SetMusicVolume(0);
        } else {
            SetMusicVolume(mSavedMusicVolume);
        }
        if (GetSfxVolume() != 0) {
            mSavedSfxVolume = GetSfxVolume();
            SetSfxVolume(0);
        } else {
            SetSfxVolume(mSavedSfxVolume);
        }
        mPlaybackSoundOff = true;
    }
    if (effects.singleStep)
        mSingleStep = true;
    if (effects.jumpDialog)
        ShowJumpToTimeDialog();
    if (effects.markerDialog)
        ShowMarkerListDialog();
    return true;
}

void VelkAppBase::ShowJumpToTimeDialog() {
    // Straight through the registry: the jump time is never recorded.
    uint8_t stored[1000] = {0};
    uint32_t type = 0, length = sizeof stored;
    std::string initial;
    // strnlen stops at the length read, so a stored value without a closing zero is not read past
    // its end. A missing value or one of another type leaves the field empty.
    if (RegistryReadUnrecorded("DemoJumpTime", &type, stored, &length, HKEY_CURRENT_USER) &&
        type == REG_SZ)
        initial.assign(reinterpret_cast<const char*>(stored),
                       ::strnlen(reinterpret_cast<const char*>(stored), length));
    std::optional<std::string> text = platform::prompt_text_dialog("Jump To Time", initial, 500);
    // A cancelled dialog changes neither the stored time nor the jump target.
    if (!text)
        return;
    const std::string& value = *text;
    // The length includes the closing zero, as a REG_SZ value should.
    RegistryWriteUnrecorded("DemoJumpTime", REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                            uint32_t(value.size() + 1));
    mRecording.jumpTarget = mRecording.JumpTargetForTime(value, mFrameTime);
}

void VelkAppBase::ShowMarkerListDialog() {
    std::vector<std::pair<std::string, int>> entries = mRecording.MarkerEntries(mFrameTime);
    std::vector<std::string> texts;
    // The texts keep the order of the entries, so the index the dialog returns can be used for
    // both lists.
    for (const auto& e : entries)
        texts.push_back(e.first);
    std::optional<int> picked = platform::choose_from_list_dialog("Marker List", texts);
    // Playback only runs forward, so a marker at or before the current update is ignored. At
    // update 500 a marker at 500 does nothing, and one at 501 becomes the target.
    if (picked && *picked >= 0 && *picked < int(entries.size()) &&
        entries[size_t(*picked)].second > mUpdateCount)
        mRecording.jumpTarget = entries[size_t(*picked)].second;
}

} // namespace Velk
