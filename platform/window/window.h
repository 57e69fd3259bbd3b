// Windows, window classes, the message queue and pump, timers, painting and
// the translation of SDL's events into window messages, in the shape of the
// Windows calls the application shell makes. A window with a size has a
// hidden SDL window whose client area is its size; a 0 x 0 window has none
// and only receives posted messages. SDL video starts on first need; without
// a display no window with a size can be made (CreateWindowExW answers null)
// and the metrics answer 1024 x 768. Everything but PostMessageW runs on the
// main thread.
#pragma once
#include <cstdint>
#include <string>

#include "platform/types.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using ATOM = WORD;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};

struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    void* hbrBackground;
    const wchar_t* lpszClassName;
    HICON hIconSm;
};

struct PAINTSTRUCT {
    void* hdc;
    BOOL fErase;
    RECT rcPaint;
};

struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};

// Messages.
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUERYOPEN = 0x0013;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
inline constexpr UINT WM_ENDSESSION = 0x0016;
inline constexpr UINT WM_ACTIVATEAPP = 0x001C;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_DISPLAYCHANGE = 0x007E;
inline constexpr UINT WM_NCACTIVATE = 0x0086;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_TOUCH = 0x0240;
inline constexpr UINT WM_MOUSEHOVER = 0x02A1;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
inline constexpr UINT WM_USER = 0x0400;

inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SC_SCREENSAVE = 0xF140;
inline constexpr WPARAM SC_MONITORPOWER = 0xF170;
inline constexpr WPARAM MK_LBUTTON = 0x1;
inline constexpr WPARAM MK_RBUTTON = 0x2;
inline constexpr WPARAM MK_SHIFT = 0x4;
inline constexpr WPARAM MK_CONTROL = 0x8;
inline constexpr WPARAM MK_MBUTTON = 0x10;
inline constexpr short WHEEL_DELTA = 120;

// Class and window styles.
inline constexpr UINT CS_DBLCLKS = 0x8;
inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000u;
inline constexpr DWORD WS_CAPTION = 0x00C00000u;
inline constexpr DWORD WS_SYSMENU = 0x00080000u;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
inline constexpr DWORD WS_EX_TOPMOST = 0x8;

// ShowWindow and placement.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_FORCEMINIMIZE = 11;

inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_USERDATA = -21;
inline constexpr int GCLP_HICON = -14;
inline constexpr int GCLP_HICONSM = -34;

inline constexpr UINT SWP_NOSIZE = 0x1;
inline constexpr UINT SWP_NOZORDER = 0x4;
inline constexpr UINT SWP_NOREDRAW = 0x8;
inline constexpr UINT SWP_NOACTIVATE = 0x10;

inline constexpr UINT PM_NOREMOVE = 0;
inline constexpr UINT PM_REMOVE = 1;
inline constexpr UINT SPI_GETWORKAREA = 0x30;
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_TABLETPC = 86;

inline constexpr DWORD TME_HOVER = 1;
inline constexpr DWORD TME_LEAVE = 2;
inline constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFFu;

inline HWND const HWND_BROADCAST = reinterpret_cast<HWND>(static_cast<uintptr_t>(0xFFFF));

inline WORD LOWORD(uintptr_t v) { return WORD(v & 0xFFFF); }
inline WORD HIWORD(uintptr_t v) { return WORD((v >> 16) & 0xFFFF); }
inline LPARAM MAKELPARAM(int lo, int hi) {
    return LPARAM(uint32_t(WORD(lo)) | uint32_t(WORD(hi)) << 16);
}

namespace platform {

// Whether SDL video could be started (once, on first need) on a driver that
// shows its windows: one that shows nothing (off-screen, dummy) counts only
// when SDL_VIDEODRIVER asked for it.
bool has_display();

ATOM RegisterClassExW(const WNDCLASSEXW* window_class);
HWND CreateWindowExW(DWORD ex_style, const wchar_t* class_name, const wchar_t* title, DWORD style,
                     int x, int y, int width, int height, HWND parent, void* menu,
                     HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL SetForegroundWindow(HWND window);
HWND SetFocus(HWND window);
HWND GetActiveWindow();
BOOL IsIconic(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
BOOL GetCursorPos(POINT* point);
// A count of the cursor's moves (and of wake_cursor_watchers calls), for a
// thread that follows the cursor without polling it.
uint32_t cursor_changes();
// Blocks until cursor_changes() differs from `seen`.
void wait_cursor_change(uint32_t seen);
// Wakes every thread in wait_cursor_change: what it maps the cursor through
// changed, or it should look at its stop flag.
void wake_cursor_watchers();
HWND WindowFromPoint(POINT point);
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
BOOL SystemParametersInfoW(UINT action, UINT param, void* out, UINT flags);
int GetSystemMetrics(int index);
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowTextW(HWND window, const wchar_t* title);
// The title as set, for callers that check it.
std::wstring window_title(HWND window);
intptr_t GetWindowLongPtrW(HWND window, int index);
intptr_t SetWindowLongPtrW(HWND window, int index, intptr_t value);
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM w, LPARAM l);
// Icon 102 is the program's icon: the picture given to set_program_icon, or
// a small picture drawn in code when none was given.
HICON LoadIconW(HINSTANCE instance, intptr_t id);
// The program's icon from ARGB words (rows from the top), copied; called
// once at start-up, before the window is made. Null or an empty size keeps
// the drawn picture.
void set_program_icon(const uint32_t* argb, int width, int height);
uintptr_t SetClassLongPtrW(HWND window, int index, uintptr_t value);
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
uintptr_t SetTimer(HWND window, uintptr_t id, UINT milliseconds, void* callback);
BOOL KillTimer(HWND window, uintptr_t id);
void* BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
LPARAM GetMessageExtraInfo();

BOOL PostMessageW(HWND window, UINT message, WPARAM w, LPARAM l);
LRESULT SendMessageW(HWND window, UINT message, WPARAM w, LPARAM l);
UINT RegisterWindowMessageW(const wchar_t* name);
// The name of a registered message; empty for any other id.
std::string registered_message_name(UINT id);
// The id of a registered name (UTF-8); 0 when the name was never registered.
UINT registered_message_id(const std::string& name);
BOOL PeekMessageW(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM w, LPARAM l);
void PostQuitMessage(int exit_code);

// The first window made with a size whose class is `class_name`, for tests.
HWND find_window(const wchar_t* class_name);

// The least services the core runtime asks for (owners of message boxes,
// the quit message).
HWND active_window();
HWND last_active_popup(HWND window);
void post_quit_message(int exit_code);
// PeekMessage(WM_QUIT, PM_REMOVE): takes a waiting quit message out of the
// calling thread's queue; true with its exit code when there was one.
bool take_quit_message(int* exit_code);

} // namespace platform
