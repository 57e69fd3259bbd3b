/*
 * Implements Win32-style windows, messages, timers and cursor calls on top of SDL. Handles point
 * to records kept in g_windows, and most calls test a handle with live() before they touch the
 * record. PeekMessageW drives the loop: it pumps SDL, whose events go through translate, then
 * answers from the queue, pending paints, due timers and a pending quit, in that order;
 * DispatchMessageW hands the result to the window's procedure. Video starts on the first call of
 * has_display, not before. Windows, timers and classes belong to the main thread, while the queue
 * and the registered names have locks of their own.
 */
#include "platform/window/window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/system/clock.h"
#include "platform/system/diagnostic.h"
#include "platform/system/quit_signals.h"
#include "platform/text/text.h"
#include "platform/window/keys.h"
#include "platform/window/sdl_window.h"
#include "platform/window/session_end.h"
#include "platform/window/window_internal.h"

namespace platform {
namespace {

// A window copies the style and the procedure when it is made, so changing those for one window
// leaves its class alone. The icon is shared: SetClassLongPtrW replaces it here and on the windows
// already made.
struct ClassInfo {
    UINT style = 0;
    WNDPROC procedure = nullptr;
    HICON icon = nullptr;
};

struct Timer {
    HWND window;
    uintptr_t id;
    uint32_t period;
    // The tick count at which the timer next fires. The count wraps at 32 bits, so it is compared
    // by signed difference, not by size.
    uint32_t due;
};

constexpr UINT WM_QUIT = 0x0012;

// Main-thread state.
std::map<std::wstring, ClassInfo> g_classes;
std::vector<Timer> g_timers;
HWND g_capture = nullptr;
int g_display = -1; // -1 not tried, 0 none, 1 started

std::mutex g_queue_mutex;
std::deque<MSG> g_queue;

std::mutex g_names_mutex;
std::map<std::wstring, UINT> g_registered;

std::atomic<uint32_t> g_cursor_changes{0};
// Never destroyed: the cursor thread may still wait on them while the
// program ends without joining it (a lost display ends it from its pump).
std::mutex& g_cursor_wait_mutex = *new std::mutex;
std::condition_variable& g_cursor_changed = *new std::condition_variable;

// One pair per thread: a quit posted on one thread is seen only by a PeekMessageW or
// take_quit_message on that same thread.
thread_local bool t_quit_pending = false;
thread_local int t_quit_code = 0;

} // namespace

namespace detail {

HWND g_focus = nullptr;
// Held for changes to the list and for lookups that may come from other threads, such as live().
// The main thread's own loops walk the list without it, so only that thread may add or remove
// windows.
std::mutex g_list_mutex;
std::vector<HWND> g_windows;
std::atomic<LONG> g_cursor_x{0}, g_cursor_y{0};

void move_cursor(LONG x, LONG y) {
    // Both exchanges run before the test, so a change in x cannot keep y from being stored. A move
    // to the same point wakes nobody.
    const bool same_x = g_cursor_x.exchange(x) == x;
    const bool same_y = g_cursor_y.exchange(y) == y;
    if (!same_x || !same_y)
        wake_cursor_watchers();
}

bool live(HWND w) {
    if (!w)
        return false;
    // The handle is only compared, never followed, so a pointer to a window already deleted can be
    // tested here.
    std::lock_guard lock(g_list_mutex);
    return std::find(g_windows.begin(), g_windows.end(), w) != g_windows.end();
}

// Stamps the message with the time and cursor position of this moment, not of its later reading.
// With `front` set it overtakes everything already queued, which TranslateMessage needs.
void enqueue(HWND w, UINT message, WPARAM wp, LPARAM lp, bool front) {
    MSG m{w, message, wp, lp, tick_count(), {g_cursor_x.load(), g_cursor_y.load()}};
    std::lock_guard lock(g_queue_mutex);
    if (front)
        g_queue.push_front(m);
    else
        g_queue.push_back(m);
}

HWND window_of_sdl(uint32_t id) {
    for (HWND w : g_windows)
        if (w->sdl && SDL_GetWindowID(w->sdl) == id)
            return w;
    return nullptr;
}

// Windows are listed in the order they were made, so this is the oldest one that has an SDL
// window. When it is destroyed, the next oldest takes its place.
HWND main_window() {
    for (HWND w : g_windows)
        if (w->sdl)
            return w;
    return nullptr;
}

void client_size(HWND w, int* cw, int* ch) {
    *cw = w->width;
    *ch = w->height;
    int bw = 0, bh = 0;
    // A size recorded for full screen wins over the window's own: the caller then sees the back
    // buffer's size, whatever area the window covers.
    if (w->sdl && fullscreen_client_size(w->sdl, &bw, &bh)) {
        *cw = bw;
        *ch = bh;
    }
}

void update_window_position(HWND w) {
    if (w->sdl)
        SDL_GetWindowPosition(w->sdl, &w->x, &w->y);
}

} // namespace detail

using namespace detail;

namespace {

// A quit signal closes the main window as its close button does; one that
// comes before the main window waits for it.
void take_quit_signals() {
    HWND w = main_window();
    if (!w)
        return;
    if (take_quit_signal() != 0)
        enqueue(w, WM_CLOSE, 0, 0);
}

// The main window as the error handler knows it, noted again whenever the
// list of windows changes and at each pump (SDL may make its window anew).
void note_main_window() {
    HWND w = main_window();
    set_main_display_window(w ? w->sdl : nullptr);
}

void pump_sdl() {
    // Pumping does not start video by itself; until has_display has succeeded there is nothing to
    // pump.
    if (g_display != 1)
        return;
    take_quit_signals();
    // Must come before the checks, which compare a reported error with the window noted here.
    note_main_window();
    // Errors reported since the last pump, and those the events bring.
    check_main_display_window();
    SDL_PumpEvents();
    check_main_display_window();
    SDL_Event events[32];
    int n;
    // SDL_PeepEvents only empties what was already pumped, so the loop ends: 70 waiting events
    // come as 32, 32 and 6, and the next call gives 0.
    while ((n = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0)
        for (int i = 0; i < n; ++i)
            translate(events[i]);
}

void check_hover() {
    uint32_t now = tick_count();
    for (HWND w : g_windows) {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x180
        // it is 0x190, or 400 ms. Clearing the request below makes it fire once, until
        // TrackMouseEvent arms it again.
        if ((w->track & TME_HOVER) && uint32_t(now - w->hover_since) >= w->hover_ms) {
            w->track = 0;
            enqueue(w, WM_MOUSEHOVER, 0, MAKELPARAM(w->hover_origin.x, w->hover_origin.y));
        }
    }
}

bool take(MSG* msg) {
    std::lock_guard lock(g_queue_mutex);
    if (g_queue.empty())
        return false;
    *msg = g_queue.front();
    g_queue.pop_front();
    return true;
}

// SDL's video drivers that show no window anywhere.
bool shows_nothing(const char* driver) {
    if (!driver)
        return true;
    for (const char* blind : {"offscreen", "dummy", "evdev"})
        if (SDL_strcasecmp(driver, blind) == 0)
            return true;
    return false;
}

bool video_driver_asked_for() {
    // SDL_GetHint also answers from the environment variable of the same name, so a driver chosen
    // there counts as asked for. An empty value does not.
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return asked && *asked;
}

SDL_Surface* g_given_icon = nullptr;

SDL_Surface* program_icon() {
    if (g_given_icon)
        return g_given_icon;
    // Drawn on the first call and kept for the rest of the run. A failed creation is kept too, as
    // null, and is not tried again.
    static SDL_Surface* icon = [] {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!s)
            return s;
        auto* px = static_cast<uint32_t*>(s->pixels);
        // The pitch is in bytes and may include padding; rows are stepped in pixels of four bytes.
        const int pitch = s->pitch / 4;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // A green field under a sky with a yellow sun.
                uint32_t c = y >= 20 ? 0xFF3C9A2Eu : 0xFF7EC8F0u;
                int dx = x - 21, dy = y - 9;
                // A disc of radius 5 around (21, 9) covers rows 4 to 14, so it stays clear of the
                // field, which starts at row 20.
                if (dx * dx + dy * dy <= 25)
                    c = 0xFFF8D030u;
                // Within the field, columns 2, 8, 14, 20 and 26 turn brown.
                if (y >= 20 && (x % 6) == 2)
                    c = 0xFF6B4423u;
                px[y * pitch + x] = c;
            }
        return s;
    }();
    return icon;
}

} // namespace

// The first call tries to start video and the answer is kept, so a failure is reported once and
// later calls return false at once.
bool has_display() {
    // The window surface is the system's own framebuffer: a renderer behind
    // it would make SDL re-create the window (a new X window) on first use.
    if (g_display < 0) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        install_quit_signals();
        g_display = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? 1 : 0;
        if (g_display == 0) {
            report_diagnostic(std::string("No display for windows: ") + SDL_GetError(),
                              DiagnosticLevel::warning);
        } else if (shows_nothing(SDL_GetCurrentVideoDriver()) && !video_driver_asked_for()) {
            // SDL fell back to a driver without a screen: the program would
            // run on unseen.
            report_diagnostic(std::string("No display for windows: only SDL's \"") +
                                  SDL_GetCurrentVideoDriver() + "\" driver, which shows nothing",
                              DiagnosticLevel::warning);
            // Undoes the successful start above. It follows the report because the driver's name
            // can no longer be asked for once video has shut down.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            g_display = 0;
        }
        if (g_display == 1) {
            watch_display_connection();
            update_drop_events(); // no window accepts files yet
        }
    }
    return g_display == 1;
}

void pump_window_events() { pump_sdl(); }

void set_cursor_position(LONG x, LONG y) {
    move_cursor(x, y);
}


BOOL GetWindowInfo(HWND w, WINDOWINFO* info) {
    if (!live(w) || !info)
        return 0;
    update_window_position(w);
    int cw, ch;
    client_size(w, &cw, &ch);
    info->rcWindow = {w->x, w->y, w->x + w->width, w->y + w->height};
    // The client area starts at the window's own corner, since borders are reported as zero. The
    // two rectangles differ in size only while a full-screen size is recorded.
    info->rcClient = {w->x, w->y, w->x + cw, w->y + ch};
    info->dwStyle = w->style;
    info->dwExStyle = 0;
    info->dwWindowStatus = g_focus == w ? 1 : 0;
    info->cxWindowBorders = 0;
    info->cyWindowBorders = 0;
    info->atomWindowType = 0;
    info->wCreatorVersion = 0;
    return 1;
}

ATOM RegisterClassExW(const WNDCLASSEXW* c) {
    // A name can be registered once; a second try gives 0 and leaves the first class as it was.
    // Classes are never removed, so the count makes a fresh number each time, beginning with
    // 0xC001.
    if (!c || !c->lpszClassName || g_classes.count(c->lpszClassName))
        return 0;
    g_classes[c->lpszClassName] = {c->style, c->lpfnWndProc, c->hIcon};
    return ATOM(0xC000 + g_classes.size());
}

HWND CreateWindowExW(DWORD, const wchar_t* class_name, const wchar_t* title, DWORD style, int x,
                     int y, int width, int height, HWND, void*, HINSTANCE, void*) {
    if (!class_name)
        return nullptr;
    auto it = g_classes.find(class_name);
    if (it == g_classes.end())
        return nullptr;
    auto* w = new HWND__;
    w->class_name = class_name;
    w->class_style = it->second.style;
    w->procedure = it->second.procedure;
    w->title = title ? title : L"";
    w->style = style;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    // A window with neither side above zero gets no SDL window and needs no display; it can still
    // receive messages. If just one side is positive, the other is raised to 1 for SDL, while the
    // record keeps the size asked for.
    if (width > 0 || height > 0) {
        if (!has_display()) {
            delete w;
            return nullptr;
        }
        Uint32 flags = SDL_WINDOW_HIDDEN;
        // WS_CAPTION is made of two bits, one of which is WS_BORDER, so the whole mask is
        // compared: a popup with a mere border still counts as having no caption.
        if ((style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION)
            flags |= SDL_WINDOW_BORDERLESS;
        w->sdl = SDL_CreateWindow(wide_to_utf8(w->title).c_str(), x, y, std::max(1, width),
                                  std::max(1, height), flags);
        if (!w->sdl) {
            report_diagnostic(std::string("A window could not be made: ") + SDL_GetError(),
                              DiagnosticLevel::warning);
            delete w;
            return nullptr;
        }
        if (it->second.icon)
            SDL_SetWindowIcon(w->sdl, reinterpret_cast<SDL_Surface*>(it->second.icon));
    }
    {
        // Listed before WM_CREATE goes out, because calls the procedure makes with its new handle
        // would otherwise fail the live() test.
        std::lock_guard lock(g_list_mutex);
        g_windows.push_back(w);
    }
    note_main_window();
    if (w->procedure)
        w->procedure(w, WM_CREATE, 0, 0);
    // The procedure may have destroyed the window while handling WM_CREATE. The record is then
    // deleted, so it must not be read again.
    if (!live(w))
        return nullptr;
    if (style & WS_VISIBLE)
        ShowWindow(w, SW_SHOWNORMAL);
    return w;
}

BOOL DestroyWindow(HWND w) {
    if (!live(w))
        return 0;
    // Sent while the window is still listed and whole, so the procedure can go on using the
    // handle.
    if (w->procedure)
        w->procedure(w, WM_DESTROY, 0, 0);
    {
        // Taken off the list before its messages are dropped: from here on live() refuses the
        // handle, and PostMessageW adds nothing new for it.
        std::lock_guard lock(g_list_mutex);
        g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), w), g_windows.end());
    }
    {
        std::lock_guard lock(g_queue_mutex);
        g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(),
                                     [w](const MSG& m) { return m.hwnd == w; }),
                      g_queue.end());
    }
    // Timers point at the record too; one left behind would make PeekMessageW hand out WM_TIMER
    // for a deleted window.
    g_timers.erase(std::remove_if(g_timers.begin(), g_timers.end(),
                                  [w](const Timer& t) { return t.window == w; }),
                   g_timers.end());
    if (w->accepts_files) {
        w->accepts_files = false;
        update_drop_events();
    }
    if (g_focus == w)
        g_focus = nullptr;
    if (g_capture == w)
        ReleaseCapture();
    if (w->sdl) {
        // Runs the watchers while the SDL window still exists, so they can let go of what they
        // tied to it.
        window_ending(w->sdl);
        // Before its end: errors about it from then on are the program's own.
        note_main_window();
        SDL_DestroyWindow(w->sdl);
    }
    delete w;
    return 1;
}

BOOL IsWindow(HWND w) { return live(w) ? 1 : 0; }

BOOL ShowWindow(HWND w, int command) {
    if (!live(w))
        return 0;
    // The result is whether the window was visible before the call, not whether the call worked; a
    // first showing returns 0.
    BOOL was = w->visible;
    switch (command) {
    case SW_HIDE:
        w->visible = false;
        if (w->sdl)
            SDL_HideWindow(w->sdl);
        break;
    case SW_MINIMIZE:
    case SW_FORCEMINIMIZE:
        w->visible = true;
        w->minimized = true;
        if (w->sdl) {
            SDL_ShowWindow(w->sdl);
            SDL_MinimizeWindow(w->sdl);
        }
        break;
    case SW_RESTORE:
        w->visible = true;
        w->minimized = false;
        if (w->sdl) {
            SDL_ShowWindow(w->sdl);
            SDL_RestoreWindow(w->sdl);
        }
        // Nothing is drawn here: PeekMessageW makes a WM_PAINT from this flag once the queue is
        // empty.
        w->needs_paint = true;
        break;
    default:
        w->visible = true;
        if (w->sdl) {
            SDL_ShowWindow(w->sdl);
            // Every command without a case of its own ends up here and shows the window;
            // SW_SHOWNOACTIVATE alone does not raise it.
            if (command != SW_SHOWNOACTIVATE)
                SDL_RaiseWindow(w->sdl);
        }
        w->needs_paint = true;
        break;
    }
    return was;
}

BOOL SetForegroundWindow(HWND w) {
    if (!live(w))
        return 0;
    if (w->sdl)
        SDL_RaiseWindow(w->sdl);
    return 1;
}

HWND SetFocus(HWND w) {
    HWND old = g_focus;
    // A null or dead handle leaves the focus where it was; either way the former holder is
    // returned.
    if (live(w)) {
        if (w->sdl)
            SDL_SetWindowInputFocus(w->sdl);
        g_focus = w;
    }
    return old;
}

HWND GetActiveWindow() { return live(g_focus) ? g_focus : nullptr; }

BOOL IsIconic(HWND w) {
    if (!live(w))
        return 0;
    // SDL's flag also catches a window minimized by the window manager. The record's own flag
    // serves windows that have no SDL window.
    if (w->sdl && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MINIMIZED))
        return 1;
    return w->minimized ? 1 : 0;
}

BOOL IsWindowVisible(HWND w) { return live(w) && w->visible ? 1 : 0; }

BOOL GetWindowPlacement(HWND w, WINDOWPLACEMENT* p) {
    if (!live(w) || !p)
        return 0;
    update_window_position(w);
    p->flags = 0;
    p->showCmd = IsIconic(w) ? SW_SHOWMINIMIZED : w->visible ? SW_SHOWNORMAL : SW_HIDE;
    p->ptMinPosition = {-1, -1};
    p->ptMaxPosition = {-1, -1};
    p->rcNormalPosition = {w->x, w->y, w->x + w->width, w->y + w->height};
    return 1;
}

BOOL GetClientRect(HWND w, RECT* r) {
    if (!live(w) || !r)
        return 0;
    int cw, ch;
    client_size(w, &cw, &ch);
    *r = {0, 0, cw, ch};
    return 1;
}

BOOL GetWindowRect(HWND w, RECT* r) {
    if (!live(w) || !r)
        return 0;
    update_window_position(w);
    *r = {w->x, w->y, w->x + w->width, w->y + w->height};
    return 1;
}

BOOL ClientToScreen(HWND w, POINT* p) {
    if (!live(w) || !p)
        return 0;
    // The user may have moved the window since the last call, so its position is fetched anew.
    // With the window at (100, 50), client point (10, 20) becomes screen point (110, 70).
    update_window_position(w);
    p->x += w->x;
    p->y += w->y;
    return 1;
}

BOOL ScreenToClient(HWND w, POINT* p) {
    if (!live(w) || !p)
        return 0;
    update_window_position(w);
    p->x -= w->x;
    p->y -= w->y;
    return 1;
}

BOOL GetCursorPos(POINT* p) {
    if (!p)
        return 0;
    p->x = g_cursor_x.load();
    p->y = g_cursor_y.load();
    return 1;
}

uint32_t cursor_changes() {
    return g_cursor_changes.load();
}

// A watcher reads cursor_changes() first, then the position, and passes that count here. If the
// cursor moved in between, say from count 7 to 8, the wait returns at once. Only inequality is
// tested, so the count may wrap.
void wait_cursor_change(uint32_t seen) {
    std::unique_lock<std::mutex> lock(g_cursor_wait_mutex);
    g_cursor_changed.wait(lock, [seen] { return g_cursor_changes.load() != seen; });
}

void wake_cursor_watchers() {
    g_cursor_changes.fetch_add(1);
    // Taking the lock orders the change before a watcher's test of the
    // count, so a watcher about to block cannot miss it.
    { std::lock_guard<std::mutex> lock(g_cursor_wait_mutex); }
    g_cursor_changed.notify_all();
}

HWND WindowFromPoint(POINT p) {
    if (g_display != 1)
        return nullptr;
    // With no SDL window under the mouse the number is 0, which SDL gives to no window, so the
    // search finds nothing.
    HWND w = window_of_sdl(SDL_GetMouseFocus() ? SDL_GetWindowID(SDL_GetMouseFocus()) : 0);
    if (!w)
        return nullptr;
    update_window_position(w);
    int cw, ch;
    client_size(w, &cw, &ch);
    // The right and bottom edges lie outside: a client area 640 wide at x = 100 holds 100 to 739.
    if (p.x < w->x || p.y < w->y || p.x >= w->x + cw || p.y >= w->y + ch)
        return nullptr;
    return w;
}

// The rectangle is left as it is, in keeping with the zero borders GetWindowInfo reports: client
// size and window size are the same.
BOOL AdjustWindowRect(RECT* r, DWORD, BOOL) { return r ? 1 : 0; }

BOOL SystemParametersInfoW(UINT action, UINT, void* out, UINT) {
    if (action != SPI_GETWORKAREA || !out)
        return 0;
    auto* r = static_cast<RECT*>(out);
    SDL_Rect b{0, 0, 1024, 768};
    // Three results are possible: the usable part of the first display, the whole desktop when SDL
    // cannot tell that part, or the 1024x768 set above when there is no display.
    if (has_display() && SDL_GetDisplayUsableBounds(0, &b) != 0)
        b = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    *r = {b.x, b.y, b.x + b.w, b.y + b.h};
    return 1;
}

int GetSystemMetrics(int index) {
    if (index != SM_CXSCREEN && index != SM_CYSCREEN)
        return 0;
    SDL_DisplayMode m;
    if (has_display() && SDL_GetDesktopDisplayMode(0, &m) == 0 && m.w > 0 && m.h > 0)
        return index == SM_CXSCREEN ? m.w : m.h;
    return index == SM_CXSCREEN ? 1024 : 768;
}

BOOL SetWindowPos(HWND w, HWND, int x, int y, int, int, UINT) {
    if (!live(w))
        return 0;
    w->x = x;
    w->y = y;
    if (w->sdl)
        SDL_SetWindowPosition(w->sdl, x, y);
    return 1;
}

BOOL MoveWindow(HWND w, int x, int y, int, int, BOOL) { return SetWindowPos(w, nullptr, x, y, 0, 0, 0); }

BOOL SetWindowTextW(HWND w, const wchar_t* title) {
    if (!live(w))
        return 0;
    w->title = title ? title : L"";
    if (w->sdl)
        SDL_SetWindowTitle(w->sdl, wide_to_utf8(w->title).c_str());
    return 1;
}

std::wstring window_title(HWND w) { return live(w) ? w->title : std::wstring(); }

intptr_t GetWindowLongPtrW(HWND w, int index) {
    if (!live(w))
        return 0;
    if (index == GWLP_USERDATA)
        return w->user_data;
    if (index == GWLP_WNDPROC)
        return reinterpret_cast<intptr_t>(w->procedure);
    return 0;
}

intptr_t SetWindowLongPtrW(HWND w, int index, intptr_t value) {
    if (!live(w))
        return 0;
    // The old value matters when a procedure is replaced: the new one can pass messages it does
    // not handle to the old through CallWindowProcW. An index other than the two below changes
    // nothing and gives 0.
    intptr_t old = GetWindowLongPtrW(w, index);
    if (index == GWLP_USERDATA)
        w->user_data = value;
    else if (index == GWLP_WNDPROC)
        w->procedure = reinterpret_cast<WNDPROC>(value);
    return old;
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND w, UINT message, WPARAM wp, LPARAM lp) {
    return procedure ? procedure(w, message, wp, lp) : 0;
}

HICON LoadIconW(HINSTANCE, intptr_t id) {
    if (id != 102)
        return nullptr;
    // An icon handle is an SDL_Surface pointer under another type; CreateWindowExW and
    // SetClassLongPtrW cast it back, so no other kind of pointer may be used as one.
    return reinterpret_cast<HICON>(program_icon());
}

void set_program_icon(const uint32_t* argb, int width, int height) {
    if (!argb || width <= 0 || height <= 0)
        return;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s)
        return;
    // Copied row by row, since the surface's rows may be longer than the width * 4 bytes of the
    // source's.
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t*>(s->pixels) + std::ptrdiff_t(y) * s->pitch,
                    argb + std::ptrdiff_t(y) * width, std::size_t(width) * 4);
    // An earlier icon may be held by a window class: it is kept.
    g_given_icon = s;
}

uintptr_t SetClassLongPtrW(HWND w, int index, uintptr_t value) {
    if (!live(w) || (index != GCLP_HICON && index != GCLP_HICONSM))
        return 0;
    // The entry exists already: a window is made only from a registered class, and classes are not
    // removed. Both icon indexes share this one icon.
    ClassInfo& c = g_classes[w->class_name];
    auto old = reinterpret_cast<uintptr_t>(c.icon);
    c.icon = reinterpret_cast<HICON>(value);
    // Windows already open take the new icon at once. A null icon is stored for the class but
    // leaves their present icons alone.
    for (HWND x : g_windows)
        if (x->class_name == w->class_name && x->sdl && c.icon)
            SDL_SetWindowIcon(x->sdl, reinterpret_cast<SDL_Surface*>(c.icon));
    return old;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* t) {
    if (!t || !live(t->hwndTrack))
        return 0;
    HWND w = t->hwndTrack;
    // Replaces any earlier request of this window, and the hover time starts again from now.
    w->track = t->dwFlags & (TME_HOVER | TME_LEAVE);
    w->hover_ms = t->dwHoverTime == HOVER_DEFAULT ? 400 : t->dwHoverTime;
    POINT p{g_cursor_x.load(), g_cursor_y.load()};
    ScreenToClient(w, &p);
    w->hover_origin = p;
    w->hover_since = tick_count();
    return 1;
}

uintptr_t SetTimer(HWND w, uintptr_t id, UINT ms, void*) {
    if (!live(w))
        return 0;
    // A window and id name at most one timer, so setting it again restarts it with the new period.
    KillTimer(w, id);
    g_timers.push_back({w, id, ms, tick_count() + ms});
    return id;
}

BOOL KillTimer(HWND w, uintptr_t id) {
    auto before = g_timers.size();
    g_timers.erase(std::remove_if(g_timers.begin(), g_timers.end(),
                                  [&](const Timer& t) { return t.window == w && t.id == id; }),
                   g_timers.end());
    return g_timers.size() != before;
}

void* BeginPaint(HWND w, PAINTSTRUCT* ps) {
    if (!live(w))
        return nullptr;
    // Without this PeekMessageW would hand out the same WM_PAINT again and again.
    w->needs_paint = false;
    if (ps)
        *ps = {nullptr, 0, {0, 0, w->width, w->height}};
    return w;
}

BOOL EndPaint(HWND, const PAINTSTRUCT*) { return 1; }

BOOL InvalidateRect(HWND w, const RECT*, BOOL) {
    if (!live(w))
        return 0;
    // The rectangle is not kept: the whole window is due for painting, and several calls before
    // the next paint come to one WM_PAINT.
    w->needs_paint = true;
    return 1;
}

HWND SetCapture(HWND w) {
    HWND old = g_capture;
    g_capture = w;
    if (g_display == 1)
        SDL_CaptureMouse(SDL_TRUE);
    return old;
}

BOOL ReleaseCapture() {
    g_capture = nullptr;
    if (g_display == 1)
        SDL_CaptureMouse(SDL_FALSE);
    return 1;
}

LPARAM GetMessageExtraInfo() { return 0; }

namespace detail {
void post_to_own_windows(UINT message, WPARAM wp, LPARAM lp) {
    std::vector<HWND> all;
    {
        // The list is copied so that its lock is released before enqueue takes the queue's; the
        // two are never held together here.
        std::lock_guard lock(g_list_mutex);
        all = g_windows;
    }
    for (HWND x : all)
        enqueue(x, message, wp, lp);
}
} // namespace detail

BOOL PostMessageW(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    if (w == HWND_BROADCAST) {
        detail::post_to_own_windows(message, wp, lp);
        // Numbers from 0xC000 up are those RegisterWindowMessageW gives out. Lower ones stay with
        // this program's windows.
        if (message >= 0xC000)
            detail::notify_earlier_instance(message, wp, lp);
        return 1;
    }
    if (!live(w))
        return 0;
    enqueue(w, message, wp, lp);
    return 1;
}

LRESULT SendMessageW(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    if (!live(w) || !w->procedure)
        return 0;
    // Runs the procedure at once on the calling thread, ahead of anything queued, and returns its
    // answer.
    return w->procedure(w, message, wp, lp);
}

UINT RegisterWindowMessageW(const wchar_t* name) {
    if (!name || !*name)
        return 0;
    std::lock_guard lock(g_names_mutex);
    auto it = g_registered.find(name);
    if (it != g_registered.end())
        return it->second;
    // Names are never removed, so the count gives an unused number: the first name gets 0xC000.
    // After 16384 names the range up to 0xFFFF is full, and further ones get 0.
    UINT id = UINT(0xC000 + g_registered.size());
    if (id > 0xFFFF)
        return 0;
    g_registered[name] = id;
    return id;
}

std::string registered_message_name(UINT id) {
    std::lock_guard lock(g_names_mutex);
    for (auto& [name, value] : g_registered)
        if (value == id)
            return wide_to_utf8(name);
    return {};
}

UINT registered_message_id(const std::string& name) {
    // Only looks the name up: one that was never registered gives 0 and is not added.
    std::lock_guard lock(g_names_mutex);
    auto it = g_registered.find(utf8_to_wide(name));
    return it == g_registered.end() ? 0 : it->second;
}

BOOL PeekMessageW(MSG* msg, HWND, UINT, UINT, UINT remove) {
    if (!msg)
        return 0;
    loop_takes_quit_signals();
    pump_sdl();
    detail::poll_notifications();
    check_hover();
    // take() locks the queue itself, so it must be called without the lock. The look without
    // removal below takes the lock on its own and leaves the message in place.
    if (remove == PM_REMOVE ? take(msg) : false)
        return 1;
    if (remove != PM_REMOVE) {
        std::lock_guard lock(g_queue_mutex);
        if (!g_queue.empty()) {
            *msg = g_queue.front();
            return 1;
        }
    }
    // Reading a WM_PAINT does not clear the flag, even with PM_REMOVE; BeginPaint or
    // DefWindowProcW does. A procedure that reaches neither gets the message again each time the
    // queue is empty, and timers and the quit below never get their turn.
    for (HWND w : g_windows)
        if (w->needs_paint) {
            *msg = {w, WM_PAINT, 0, 0, tick_count(), {g_cursor_x.load(), g_cursor_y.load()}};
            return 1;
        }
    uint32_t now = tick_count();
    for (Timer& t : g_timers)
        if (int32_t(now - t.due) >= 0) {
            // A timer of 100 ms due at 1000 but first seen at 1350 gives one message and is next
            // due at 1450.
            if (remove == PM_REMOVE)
                t.due = now + t.period; // missed periods are not made up
            *msg = {t.window, WM_TIMER, t.id, 0, now, {g_cursor_x.load(), g_cursor_y.load()}};
            return 1;
        }
    // Comes last, so queued messages, paints and due timers are handed out before the loop is told
    // to end.
    if (t_quit_pending) {
        *msg = {nullptr, WM_QUIT, WPARAM(t_quit_code), 0, now, {0, 0}};
        if (remove == PM_REMOVE)
            t_quit_pending = false;
        return 1;
    }
    return 0;
}

BOOL TranslateMessage(const MSG* m) {
    if (!m || m->message != WM_KEYDOWN)
        return 0;
    int vk = int(m->wParam);
    bool ctrl = GetAsyncKeyState(VK_CONTROL) != 0;
    bool alt = GetAsyncKeyState(VK_MENU) != 0;
    WPARAM ch = 0;
    // Letters map to their control characters: Ctrl+C gives 3 and Ctrl+Z gives 26. Alt must be up,
    // because Ctrl with Alt is how many keyboard layouts type further characters.
    if (ctrl && !alt && (vk == 'C' || vk == 'V' || vk == 'X' || vk == 'Z'))
        ch = WPARAM(vk - 'A' + 1);
    else if (vk == VK_BACK)
        ch = 8;
    else if (vk == VK_TAB)
        ch = 9;
    if (!ch)
        return 0;
    // Put at the front so that the character follows its own key press directly, before a key
    // release that may already be queued.
    enqueue(m->hwnd, WM_CHAR, ch, 1, true);
    return 1;
}

LRESULT DispatchMessageW(const MSG* m) {
    // A message already taken from the queue can outlast its window, so the handle is tested
    // again. WM_QUIT has no window and ends here too.
    if (!m || !live(m->hwnd) || !m->hwnd->procedure)
        return 0;
    return m->hwnd->procedure(m->hwnd, m->message, m->wParam, m->lParam);
}

LRESULT DefWindowProcW(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
    case WM_SYSKEYDOWN:
        // Bit 29 of lParam says that Alt was down. The close is posted, not carried out, so the
        // window's procedure sees WM_CLOSE and may decline it.
        if (wp == WPARAM(VK_F4) && (lp & (LPARAM(1) << 29)))
            PostMessageW(w, WM_CLOSE, 0, 0);
        return 0;
    case WM_CLOSE:
        // Reached only if the procedure passes WM_CLOSE on, so a window that handles the message
        // itself stays open.
        DestroyWindow(w);
        return 0;
    case WM_PAINT:
        if (live(w))
            w->needs_paint = false;
        return 0;
    default:
        return 0;
    }
}

void PostQuitMessage(int exit_code) { post_quit_message(exit_code); }

HWND find_window(const wchar_t* class_name) {
    for (HWND w : g_windows)
        if (w->class_name == class_name)
            return w;
    return nullptr;
}

HWND active_window() { return GetActiveWindow(); }

HWND last_active_popup(HWND window) { return window; }

void post_quit_message(int exit_code) {
    // Just a flag, not a queue entry: a second call before the first is read replaces the exit
    // code, and one WM_QUIT results.
    t_quit_pending = true;
    t_quit_code = exit_code;
}

bool take_quit_message(int* exit_code) {
    // Reads the same flag that PeekMessageW turns into WM_QUIT, so whichever asks first takes the
    // quit and the other no longer sees it.
    if (!t_quit_pending)
        return false;
    t_quit_pending = false;
    if (exit_code)
        *exit_code = t_quit_code;
    return true;
}

} // namespace platform

namespace platform {

SDL_Window* sdl_window_of(HWND w) {
    if (!live(w))
        return nullptr;
    return w->sdl;
}

} // namespace platform
