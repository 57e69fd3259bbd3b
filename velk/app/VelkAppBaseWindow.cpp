// The application base's windows: the main window and its device, the screen
// modes, the window procedure, focus and the message boxes over the window.
#include "velk/app/VelkAppBase.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/crash/debugger.h"
#include "platform/system/clock.h"
#include "platform/window/cursor.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"
#include "t/Log.h"
#include "velk/app/SessionRecording.h"
#include "velk/app/VelkAppBaseDetail.h"
#include "velk/d3d/D3DInterface.h"
#include "velk/sound/DSoundManager.h"
#include "velk/widgets/WidgetManager.h"

namespace Velk {

namespace {

tavik::Logger app_log("VelkAppBase", tavik::kLogInfo, 0);

// Consecutive failures to make a Direct3D device (CreateMainWindow).
int g_d3d_failures = 0;

// The messages the window procedure queues for the loop's deferred pass.
bool is_queued_message(UINT m) {
    switch (m) {
    case WM_ACTIVATEAPP:
    case WM_MOVE:
    case WM_CLOSE:
    case WM_SYSCOLORCHANGE:
    case WM_DISPLAYCHANGE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_TIMER:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHOVER:
    case WM_MOUSELEAVE:
        return true;
    default:
        return is_mouse_message(m);
    }
}

} // namespace

// ------------------------------------------------------------------ window

uint32_t VelkAppBase::GetWindowStyle() {
    // There is no sizing border and no maximise box. CreateMainWindow passes this one value to
    // both AdjustWindowRect and CreateWindowExW, and the two must agree or the client area would
    // not come out as mWidth by mHeight.
    return WS_POPUP | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
}

// Destroys the old window and device, makes the new ones, and retries in other screen modes if the
// device fails. SwitchScreenMode calls this, so a failed device can bring control back in here
// before the outer call has finished. Code after a mode switch must therefore check what the inner
// call already did.
void VelkAppBase::CreateMainWindow() {
    if (mMainWindow) {
        // Clearing the user data first makes CALLBACK_WindowProc find no app, so messages sent
        // while the window is being destroyed get default handling and do not reach WindowProc.
        platform::SetWindowLongPtrW(mMainWindow, GWLP_USERDATA, 0);
        platform::DestroyWindow(mMainWindow);
        mMainWindow = nullptr;
        widgetManager->destImage = nullptr;
    }
    mD3DInterface->ReleaseDevice();
    mDesktopWidth = platform::GetSystemMetrics(SM_CXSCREEN);
    mDesktopHeight = platform::GetSystemMetrics(SM_CYSCREEN);
    // A pending size counts only when both sides are positive. It is used once and then cleared,
    // so later calls keep the current size.
    if (mPendingWidth > 0 && mPendingHeight > 0) {
        mWidth = mPendingWidth;
        mHeight = mPendingHeight;
        mPendingWidth = mPendingHeight = 0;
    }
    mOffsetX = mOffsetY = 0;
    SessionRecording& rec = session_recording();
    // Playing back a recording uses a window whatever mWindowed says. mIsWindowed, set below,
    // holds what was really made.
    if (rec.playing || mWindowed) {
        uint32_t style = GetWindowStyle();
        // Grows the wanted client size to the outer size with frame and caption. If 800 by 600
        // becomes {-3, -26, 803, 603}, ow is 806 and oh is 629.
        RECT outer{0, 0, mWidth, mHeight};
        platform::AdjustWindowRect(&outer, style, 0);
        int ow = outer.right - outer.left, oh = outer.bottom - outer.top;
        RECT work{};
        platform::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        // These are only starting values. With mPreferredX at -1, meaning no preferred place, the
        // window is moved after it has been made.
        int x = 64, y = 64;
        if (mPreferredX != -1) {
            // Keeps the window four pixels inside the work area. With a work area from 0 to 1920,
            // ow 806 and mPreferredX 1500, the right edge would be 2306, so x becomes 1916 - 806 =
            // 1110. The right and bottom limits are applied last, so they win when the window is
            // too big to fit.
            x = std::max(mPreferredX, int(work.left) + 4);
            y = std::max(mPreferredY, int(work.top) + 4);
            if (x + ow >= work.right - 4)
                x = work.right - 4 - ow;
            if (y + oh >= work.bottom - 4)
                y = work.bottom - 4 - oh;
        }
        mMainWindow = platform::CreateWindowExW(0, L"MainWindow", mTitle.c_str(), style, x, y, ow,
                                                oh, nullptr, nullptr, mInstance, nullptr);
        if (mMainWindow && mPreferredX == -1) {
            // Centres the window across and puts 0.382 of the spare height above it. With a work
            // area 1040 high and oh 629, the spare height is 411 and cy is 157 below the top.
            int cx = work.left + (work.right - work.left - ow) / 2;
            int cy = work.top + int(0.382 * (work.bottom - work.top - oh));
            platform::SetWindowPos(mMainWindow, nullptr, cx, cy, 0, 0,
                                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
        }
        mIsWindowed = true;
    } else {
        // Full screen is a display mode of the game's own size: the window
        // has that size, and its full-screen device shows the picture scaled
        // to the whole screen with black bars where the shapes differ.
        mMainWindow = platform::CreateWindowExW(WS_EX_TOPMOST, L"MainWindow", mTitle.c_str(),
                                                WS_POPUP | WS_VISIBLE, 0, 0, mWidth, mHeight,
                                                nullptr, nullptr, mInstance, nullptr);
        mIsWindowed = false;
    }
    // CALLBACK_WindowProc finds the app through this pointer. It must be in place before InitD3D
    // and ShowWindow if the messages they cause are to reach WindowProc.
    if (mMainWindow)
        platform::SetWindowLongPtrW(mMainWindow, GWLP_USERDATA, reinterpret_cast<intptr_t>(this));

    bool made = InitD3D();
    if (made || mShutdown) {
        g_d3d_failures = 0;
    } else {
        int old = g_d3d_failures++;
        // Only the second failure in a row tries the opposite of the current mode here. The first
        // and the later ones go straight on to the windowed retry below.
        if (old == 1) {
            if (mWindowed) {
                // While this flag is set, SwitchScreenMode turns each windowed request into a
                // full-screen one.
                mForceFullScreen = true;
                SwitchScreenModeTo(false);
            } else {
                SwitchScreenModeTo(true);
            }
        }
        if (g_d3d_failures == 0)
            return; // a nested window made its device and did the rest
        if (mShutdown)
            return;
        // The flag must be cleared first, or the windowed request on the next line would be turned
        // into full screen.
        mForceFullScreen = false;
        SwitchScreenModeTo(true);
        // The windowed retry may have made its device: run on windowed. A
        // deeper level may have shown the message already: show it once.
        if (g_d3d_failures == 0 || mShutdown)
            return;
        platform::message_box(nullptr, "This application requires 3D Acceleration to run.",
                              "You need 3D Acceleration", platform::MB_ICONHAND);
        mShutdown = true;
        mLeaveLoop = true;
        return;
    }
    if (mShutdown)
        return;
    mRecording.RecordScreenState(CurrentScreenState());
    // mActive has to be current, and mMinimized cleared, before UpdateFocus, which works out the
    // focus from these two.
    mActive = platform::GetActiveWindow() == mMainWindow;
    if (mMinimized) {
        if (mMuteOnLostFocus)
            Unmute(true);
        mMinimized = false;
        UpdateFocus();
    }
    ReapplyImagePalettes();
    // The pointer was cleared with the old window. The new image starts without the old picture,
    // so every widget has to be drawn again.
    widgetManager->destImage = GetScreenImage();
    widgetManager->MarkAllDirty();
    // The timer belongs to the window, so each new window needs its own. The period is kept to at
    // least 1 ms even when mFrameTime is zero or negative.
    platform::SetTimer(mMainWindow, 100, UINT(std::max(1, mFrameTime)), nullptr);
    if (mUrlPending) {
        // With a URL pending, the window is shown without taking the focus from the window the
        // user is in.
        platform::ShowWindow(mMainWindow, SW_SHOWNOACTIVATE);
    } else {
        platform::ShowWindow(mMainWindow, SW_SHOWNORMAL);
        platform::SetForegroundWindow(mMainWindow);
    }
    UpdateClientOrigin();
}

// Returns false when there is no window or the device cannot be made, and CreateMainWindow counts
// that as a failure. The image buffers are dropped before the new device is set up.
bool VelkAppBase::InitD3D() {
    DeleteImageBuffers();
    if (!mMainWindow || !mD3DInterface->InitFromWindow(mMainWindow, mIsWindowed))
        return false;
    mRefreshRate = mD3DInterface->GetRefreshRate();
    // Maps the part of the window that shows the picture to the game's own coordinates. WM_SIZE
    // works this out again when the client area changes.
    widgetManager->SetMouseMapping(Rect(0, 0, mD3DInterface->GetWidth(), mD3DInterface->GetHeight()),
                                    mD3DInterface->GetScreenRect());
    return true;
}

// Rebuilds Direct3D from the start. If the app has its own window, that is made again too;
// otherwise the device is set up on the window the interface already holds. Images are reattached
// last, once that attempt is over.
void VelkAppBase::MakeWindow() {
    mD3DInterface->ResetDirect3D();
    if (mMainWindow)
        CreateMainWindow();
    else if (HWND window = mD3DInterface->GetWindow())
        mD3DInterface->InitFromWindow(window, mIsWindowed);
    ReattachImages();
}

void VelkAppBase::GetClientRect(HWND window, RECT* rect) { platform::GetClientRect(window, rect); }

void VelkAppBase::SwitchScreenMode(bool windowed, bool is3D, bool force) {
    if (mShutdown)
        return;
    app_log.open_entry() << "VelkAppBase::SwitchScreenMode(" << windowed << ", " << is3D << ", "
                         << force << "\n";
    // mWindowed must be set before CreateMainWindow, which reads it to choose the kind of window.
    // A request for the current mode does nothing unless forced.
    bool requested = mForceFullScreen ? false : windowed;
    if (requested == mWindowed && !force)
        return;
    mWindowed = session_recording().playing ? true : requested;
    CreateMainWindow();
    // The old window handle is gone by now, so the sound manager has to be given the new one.
    if (soundManager)
        soundManager->SetCooperativeWindow(mMainWindow, mIsWindowed);
    mLastSwitchTime = TimeNow();
}

bool VelkAppBase::IsScreenModeToggleKey(wchar_t c) {
    return c == L'\r' || c == L'r' || c == L'R';
}

// Windows calls a plain function, so the object is fetched from the window's user data. Windows
// without that pointer get default handling.
LRESULT VelkAppBase::CALLBACK_WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* app = reinterpret_cast<VelkAppBase*>(platform::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!app)
        return platform::DefWindowProcW(window, message, w, l);
    return app->WindowProc(window, message, w, l);
}

// Messages pass through three stages: the screensaver filter, which may swallow them, then the
// input queue, and last the switch for what must be answered at once. A case that breaks goes on
// to DefWindowProcW, while one that returns has given the final answer.
LRESULT VelkAppBase::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (mScreensaverMode) {
        LRESULT r = 0;
        if (ScreensaverFilter(window, message, w, l, &r))
            return r;
    }
    if (is_queued_message(message)) {
        bool defaultProcessing = false;
        LRESULT r = QueueInput(window, message, w, l, &defaultProcessing);
        if (!defaultProcessing)
            return r;
        return platform::DefWindowProcW(window, message, w, l);
    }
    switch (message) {
    case WM_DESTROY: {
        char line[64];
        std::snprintf(line, sizeof line, "DESTROYED HWND: %d\r\n",
                      int(reinterpret_cast<intptr_t>(window)));
        platform::output_debug_string(line);
        break;
    }
    case WM_SIZE: {
        if (!mShutdown && window == mMainWindow)
            mRecording.RecordMinimised(w == SIZE_MINIMIZED);
        RECT client{};
        platform::GetClientRect(window, &client);
        int bw = mD3DInterface->GetClientWidth(), bh = mD3DInterface->GetClientHeight();
        // A minimised window has an empty client area and there may be no device size yet. The
        // test avoids dividing by zero and keeps the last good mapping.
        if (client.right > 0 && client.bottom > 0 && bw > 0 && bh > 0) {
            Rect p = mD3DInterface->GetScreenRect();
            // Scales the picture's place from the device's client size to the real one. With bw
            // 1920, a client 960 wide and a picture at x 160 that is 1600 wide, the mapped x is 80
            // and the width 800.
            Rect scaled(p.x * client.right / bw, p.y * client.bottom / bh, p.width * client.right / bw,
                        p.height * client.bottom / bh);
            widgetManager->SetMouseMapping(
                Rect(0, 0, mD3DInterface->GetWidth(), mD3DInterface->GetHeight()), scaled);
        }
        return 0;
    }
    case WM_ENABLE:
        mWindowDisabled = w == 0;
        break;
    case WM_QUERYOPEN:
        // Answering 0 to WM_QUERYOPEN refuses to open the window from its icon.
        if (!MayRestoreWindow())
            return 0;
        break;
    case WM_PAINT: {
        if (mInitialized && !mCrashHidden) {
            PAINTSTRUCT ps;
            // BeginPaint marks the area as painted. It runs even when nothing is drawn, because
            // Windows would otherwise keep sending WM_PAINT.
            platform::BeginPaint(window, &ps);
            if (mInLoop) {
                widgetManager->MarkAllDirty();
                DrawDirtyStuff();
            }
            platform::EndPaint(window, &ps);
            return 0;
        }
        break;
    }
    case WM_ERASEBKGND:
        // A nonzero answer says the background is done, so Windows does not fill it and cause
        // flicker before the widgets draw.
        return 1;
    case WM_SETCURSOR:
        if (!mCrashHidden)
            ChooseCursor();
        // Returning 1 stops default handling from putting back the window class's cursor.
        return 1;
    case WM_ENDSESSION:
        Shutdown();
        break;
    case WM_SYSCHAR:
        // Swallows Alt+Enter and Alt+R, which default handling would otherwise take as menu keys.
        if (IsScreenModeToggleKey(wchar_t(w)))
            return 0;
        break;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command itself, so they are masked off before
        // comparing. The time noted here lets ScreensaverFilter ignore a focus loss or close that
        // follows within a second.
        if ((w & 0xFFF0) == SC_MONITORPOWER) {
            mMonitorPowerTime = platform::tick_count();
            break;
        }
        if ((w & 0xFFF0) == SC_SCREENSAVE && !mIsWindowed)
            return 0;
        break;
    case WM_NCLBUTTONDOWN: {
        // Default handling can stay in its own loop for as long as the user drags the title bar.
        // Restarting the clock afterwards keeps that time from being counted as game time to catch
        // up on.
        LRESULT r = platform::DefWindowProcW(window, message, w, l);
        mLastTimerTime = TimeNow();
        mUpdateAccumulator = 0;
        return r;
    }
    default:
        // This message number is a variable, so it cannot be a case label. Zero means it is not
        // set, and must not match WM_NULL, which is also 0.
        if (message == mNotifyMessage && mNotifyMessage != 0 && window == mMainWindow) {
            RaiseMainWindow(w, l);
            return 0;
        }
        break;
    }
    return platform::DefWindowProcW(window, message, w, l);
}

// Returns true when the message is swallowed, with the answer in *result. A message that ends the
// screensaver is not swallowed: WM_CLOSE is posted and the message itself goes on to WindowProc.
bool VelkAppBase::ScreensaverFilter(HWND window, UINT message, WPARAM w, LPARAM, LRESULT* result) {
    *result = 0;
    if (!mScreensaverStarted && message == WM_CREATE) {
        mScreensaverStarted = true;
        platform::GetCursorPos(&mScreensaverPoint);
    }
    constexpr WPARAM SC_NEXTWINDOW = 0xF040, SC_PREVWINDOW = 0xF050, SC_CLOSE = 0xF060;
    bool close = false;
    switch (message) {
    case WM_SYSCOMMAND: {
        WPARAM c = w & 0xFFF0;
        if (c == SC_NEXTWINDOW || c == SC_PREVWINDOW || c == SC_CLOSE || c == SC_SCREENSAVE)
            return true;
        return false;
    }
    case WM_MOUSEMOVE: {
        POINT p{0, 0};
        platform::GetCursorPos(&p);
        // Windows can send WM_MOUSEMOVE when the pointer has not moved, so positions are compared.
        // Counting from zero, the first three real moves are swallowed and the fourth closes the
        // screensaver.
        if (p.x != mScreensaverPoint.x || p.y != mScreensaverPoint.y) {
            mScreensaverPoint = p;
            if (++mScreensaverMoves <= 3)
                return true;
            close = true;
        }
        break;
    }
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_NCACTIVATE:
        // Subtracting as uint32_t stays right when the tick count wraps: from 0xFFFFFF00 to 0x100
        // gives 0x200, or 512 ms, which is still within the second.
        close = w == 0 && uint32_t(platform::tick_count() - mMonitorPowerTime) > 1000;
        break;
    case WM_CLOSE:
        close = uint32_t(platform::tick_count() - mMonitorPowerTime) > 1000;
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        close = true;
        break;
    default:
        break;
    }
    // The posted WM_CLOSE comes back through this filter and sets close again. Without
    // mScreensaverClosing each one would post another.
    if (close && window == mMainWindow && !mScreensaverClosing) {
        mScreensaverClosing = true;
        platform::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    return false;
}

// ------------------------------------------------------------------ focus and boxes

void VelkAppBase::UpdateFocus() {
    bool wanted = mActive && !mMinimized;
    if (wanted == mHasFocus)
        return;
    mHasFocus = wanted;
    if (wanted) {
        if (mMuteOnLostFocus)
            Unmute(true);
        widgetManager->GotFocus();
        OnFocusGained();
    } else {
        if (mMuteOnLostFocus)
            Mute(true);
        widgetManager->LostFocus();
        OnFocusLost();
        // Gives the mouse back to other windows and drops any half-done press, since the button-up
        // may now go elsewhere.
        platform::ReleaseCapture();
        widgetManager->CancelPress();
    }
}

void VelkAppBase::ClearKeyStates() {
    widgetManager->ClearKeyStates();
    mCtrlDown = false;
    mAltDown = false;
}

// Must be paired with LeavePopupMode. ShowCursor keeps a count, so a missing or extra call would
// leave the cursor wrongly shown or hidden.
void VelkAppBase::EnterPopupMode() {
    if (!mIsWindowed)
        mPopupMode = true;
    platform::ShowCursor(1);
}

void VelkAppBase::LeavePopupMode() {
    if (!mIsWindowed)
        mPopupMode = false;
    // The box may have been open for a long time. Its time is thrown away, and so are key and
    // button states, because the releases may have gone to the box.
    mLastTimerTime = TimeNow();
    mUpdateAccumulator = 0;
    ClearKeyStates();
    if (widgetManager->heldButtons != 0) {
        widgetManager->CancelPress();
        platform::ReleaseCapture();
    }
    platform::ShowCursor(0);
}

int VelkAppBase::ShowMessageBox(const std::wstring& text, const std::wstring& caption, uint32_t type) {
    return ShowMessageBoxNarrow(narrow(text), narrow(caption), type);
}

int VelkAppBase::ShowMessageBoxNarrow(const std::string& text, const std::string& caption,
                                      uint32_t type) {
    // A screensaver shows no box: the text is logged and the caller gets IDOK, as if the user had
    // agreed.
    if (mScreensaverMode) {
        LogScreensaverMessage(text);
        return platform::IDOK;
    }
    EnterPopupMode();
    int answer = platform::message_box(mMainWindow, text, caption, type);
    LeavePopupMode();
    return answer;
}

void VelkAppBase::ShowFatalErrorBox(const std::wstring& text) { ShowFatalErrorBoxNarrow(narrow(text)); }

void VelkAppBase::ShowFatalErrorBoxNarrow(const std::string& text) {
    if (mScreensaverMode) {
        LogScreensaverMessage(text);
        return;
    }
    EnterPopupMode();
    // No box is shown once shutdown has begun, but the enter and leave calls still run as a pair.
    if (!mShutdown)
        platform::message_box(mMainWindow, text, "FATAL ERROR", platform::MB_ICONHAND);
    LeavePopupMode();
}

void VelkAppBase::LogScreensaverMessage(const std::string& text) {
    static bool first = true;
    // The first successful open in a run empties the file and later ones append. If opening fails,
    // first stays true, so the next try still starts a new file.
    std::FILE* f = std::fopen("ScrError.txt", first ? "w" : "a+");
    if (!f)
        return;
    first = false;
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    // Each line holds the text, the local time and the tick count, for example "No device 09:05:07
    // 123456".
    std::fprintf(f, "%s %s %u\n", text.c_str(), clock, unsigned(platform::tick_count()));
    std::fclose(f);
}

void VelkAppBase::Popup(const std::string& text) { ShowFatalErrorBoxNarrow(text); }

} // namespace Velk
