// The window services driven as the application drives them: SDL events
// pushed into the queue come out of PeekMessageW as window messages.
#include <gtest/gtest.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/system/diagnostic.h"
#include "platform/text/text.h"
#include "platform/window/clipboard.h"
#include "platform/window/cursor.h"
#include "platform/window/keys.h"
#include "platform/window/sdl_window.h"
#include "platform/window/window.h"

namespace {

// Shared by every class registered with record_proc and kept across tests. A test empties it right
// before the step it checks, or entries from window creation and earlier tests would be counted
// too.
std::vector<MSG> g_sent; // messages that reached the procedure

// Records first, then passes the message on, so default handling still runs and any message it
// sends in turn is recorded after its cause. The procedure gets no time or point, so those fields
// are zero.
LRESULT record_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    g_sent.push_back({w, m, wp, lp, 0, {0, 0}});
    return platform::DefWindowProcW(w, m, wp, lp);
}

// Gives each test a window of a class with CS_DBLCLKS. A test pushes SDL events that carry sdl_id,
// calls drain() to turn them into messages and compares the list; g_sent shows only what reached
// the procedure itself.
class Window : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::has_display());
        make_class(L"Dbl", CS_DBLCLKS);
        make_class(L"Plain", 0);
        window = platform::CreateWindowExW(0, L"Dbl", L"T", 0, 10, 20, 200, 100, nullptr, nullptr,
                                           nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        sdl_id = SDL_GetWindowID(platform::sdl_window_of(window));
        // Creating the window can queue messages as well as send some straight to the procedure.
        // Both are emptied here, so a test sees only what it causes.
        drain();
        g_sent.clear();
    }
    void TearDown() override { platform::DestroyWindow(window); }

    static void make_class(const wchar_t* name, UINT style) {
        WNDCLASSEXW wc{};
        wc.style = style;
        wc.lpfnWndProc = record_proc;
        wc.lpszClassName = name;
        // The result is not checked: SetUp runs for each test in one process, and from the second
        // time on the name is taken and registration answers 0.
        platform::RegisterClassExW(&wc);
    }

    // Every message PeekMessageW answers now, translated and dispatched.
    std::vector<MSG> drain() {
        std::vector<MSG> out;
        MSG m;
        while (platform::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            // A paint message keeps coming until the procedure has cleared the need to paint, so
            // it must be dispatched here or this loop would not end. It is left out of the result;
            // a test of painting has to call PeekMessageW itself.
            if (m.message == WM_PAINT) {
                platform::DispatchMessageW(&m);
                continue;
            }
            // Other messages are returned without being dispatched. A test that wants the
            // procedure to act on one, as with Alt+F4, dispatches it afterwards.
            out.push_back(m);
            // Characters made by translation join the queue and are taken by a later pass of this
            // same loop, which is why WM_CHAR follows its WM_KEYDOWN in one result.
            platform::TranslateMessage(&m);
        }
        return out;
    }

    // A pushed event does not change SDL's own keyboard state, so a held modifier must be given in
    // `mod` with each key it applies to.
    void key(SDL_Scancode sc, SDL_Keycode sym, bool down, Uint16 mod = 0) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = sdl_id;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    // `clicks` is the count SDL would have worked out: 2 marks the second press of a double click,
    // with no first press needed.
    void button(Uint8 which, Uint8 clicks, bool down, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = sdl_id;
        e.button.button = which;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }

    HWND window = nullptr;
    Uint32 sdl_id = 0;
};

struct Seen {
    UINT message;
    WPARAM w;
};

std::vector<Seen> seen(const std::vector<MSG>& msgs) {
    std::vector<Seen> out;
    for (const MSG& m : msgs)
        out.push_back({m.message, m.wParam});
    return out;
}

// The size check comes first so that the loop cannot index past a shorter list. A failed ASSERT
// leaves only this helper; the calling test goes on.
void expect_seen(const std::vector<MSG>& msgs, std::vector<Seen> want) {
    auto got = seen(msgs);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].message, want[i].message) << i;
        EXPECT_EQ(got[i].w, want[i].w) << i;
    }
}

TEST_F(Window, KeysBecomeKeyMessagesAndControlCharacters) {
    key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
    key(SDL_SCANCODE_C, SDLK_c, true, KMOD_LCTRL);
    // Ctrl with a letter gives the letter's place in the alphabet as its character: 'C' is 67, and
    // 67 - 64 = 3. The key message itself carries the capital letter, and 17 is VK_CONTROL.
    expect_seen(drain(), {{WM_KEYDOWN, 17}, {WM_KEYDOWN, 'C'}, {WM_CHAR, 3}});
    // Only the high bit, "down now", is set; after the release below the whole value is 0.
    EXPECT_EQ(platform::GetAsyncKeyState(VK_CONTROL), short(0x8000));
    key(SDL_SCANCODE_C, SDLK_c, false, KMOD_LCTRL);
    key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
    auto ups = drain();
    expect_seen(ups, {{WM_KEYUP, 'C'}, {WM_KEYUP, 17}});
    // Bit 31 of lParam marks a release.
    EXPECT_TRUE(uintptr_t(ups[0].lParam) & (uintptr_t(1) << 31));
    EXPECT_EQ(platform::GetAsyncKeyState(VK_CONTROL), 0);

    key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true);
    expect_seen(drain(), {{WM_KEYDOWN, 8}, {WM_CHAR, 8}});
    key(SDL_SCANCODE_RETURN, SDLK_RETURN, true);
    key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
    key(SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, true); // no code: no message
    // Unlike Backspace above, Return and Escape are expected to give a key message with no WM_CHAR
    // after it.
    expect_seen(drain(), {{WM_KEYDOWN, 13}, {WM_KEYDOWN, 27}});
    // Alt makes system keys, with bit 29; Alt+F4 closes through DefWindowProcW.
    key(SDL_SCANCODE_F4, SDLK_F4, true, KMOD_LALT);
    auto sys = drain();
    expect_seen(sys, {{WM_SYSKEYDOWN, VK_F4}});
    EXPECT_TRUE(sys[0].lParam & (LPARAM(1) << 29));
    // drain() only translated the key. Dispatching it lets record_proc hand it to DefWindowProcW,
    // whose WM_CLOSE then comes out of the next drain().
    platform::DispatchMessageW(&sys[0]);
    expect_seen(drain(), {{WM_CLOSE, 0}});
}

// Both codes matter. A Latin letter from the layout wins over the position (Q's scancode with `a`
// gives 'A'), while a keycode with no virtual key of its own falls back to the scancode (0x444 on
// the A key gives 'A'). 0 means the key has no virtual key.
TEST(VirtualKeys, LayoutKeysAndScancodes) {
    struct Row {
        SDL_Scancode sc;
        SDL_Keycode sym;
        int vk;
    } rows[] = {
        {SDL_SCANCODE_Q, SDLK_a, 'A'},          // AZERTY: the layout's letter
        {SDL_SCANCODE_A, 0x444, 'A'},           // Cyrillic: the key's US position
        {SDL_SCANCODE_1, '&', '1'},             // a symbol on a digit key
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, VK_RETURN},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, VK_SHIFT},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, VK_NUMPAD0 + 7},
        {SDL_SCANCODE_F12, SDLK_F12, VK_F12},
        {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, VK_OEM_7},
        {SDL_SCANCODE_MENU, SDLK_MENU, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(platform::virtual_key(r.sc, r.sym), r.vk) << SDL_GetScancodeName(r.sc);
}

TEST_F(Window, MouseButtonsWheelAndDoubleClicksByClass) {
    button(SDL_BUTTON_RIGHT, 2, true, 30, 40);
    button(SDL_BUTTON_RIGHT, 2, false, 30, 40);
    auto msgs = drain();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].message, WM_RBUTTONDBLCLK);
    // The position is packed with x in the low word and y in the high word: 30 and 40 make
    // 0x28001E.
    EXPECT_EQ(LOWORD(uintptr_t(msgs[0].lParam)), 30);
    EXPECT_EQ(HIWORD(uintptr_t(msgs[0].lParam)), 40);
    EXPECT_EQ(msgs[1].message, WM_RBUTTONUP);

    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = sdl_id;
    e.wheel.y = 1;
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    SDL_PushEvent(&e);
    msgs = drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].message, WM_MOUSEWHEEL);
    // One notch is 120. The flipped direction turns y = 1 into -1, so the high word holds -120,
    // and the cast to short brings its sign back.
    EXPECT_EQ(short(HIWORD(msgs[0].wParam)), -120);

    // A class without CS_DBLCLKS gets a plain press for a second click.
    HWND plain = platform::CreateWindowExW(0, L"Plain", L"P", 0, 0, 0, 50, 50, nullptr, nullptr,
                                           nullptr, nullptr);
    drain();
    // Points button() at the second window. TearDown works from `window`, so the fixture's own
    // window is still the one destroyed there.
    sdl_id = SDL_GetWindowID(platform::sdl_window_of(plain));
    button(SDL_BUTTON_LEFT, 2, true, 1, 2);
    msgs = drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].message, WM_LBUTTONDOWN);
    platform::DestroyWindow(plain);
}

TEST_F(Window, TextBecomesUtf16UnitsAndCloseRequestsCome) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = sdl_id;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", "\xC3\xA4\xF0\x9F\x98\x80"); // ä 😀
    SDL_PushEvent(&e);
    // The first character, U+00E4, fits one unit. The second, U+1F600, needs a surrogate pair:
    // less 0x10000 it is 0xF600, whose upper ten bits 0x3D give 0xD83D and lower ten bits 0x200
    // give 0xDE00.
    expect_seen(drain(), {{WM_CHAR, 0xE4}, {WM_CHAR, 0xD83D}, {WM_CHAR, 0xDE00}});

    SDL_Event c{};
    c.type = SDL_WINDOWEVENT;
    c.window.windowID = sdl_id;
    c.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&c);
    auto msgs = drain();
    expect_seen(msgs, {{WM_CLOSE, 0}});
    EXPECT_EQ(msgs[0].hwnd, window);
}

TEST_F(Window, TimersPaintQueueAndDestroy) {
    platform::SetTimer(window, 7, 200, nullptr);
    // Long enough for two periods of 200 ms to pass, so a timer that made up missed periods would
    // give two messages.
    SDL_Delay(450);
    auto msgs = drain();
    // Missed periods are not made up: one WM_TIMER per due timer.
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].message, WM_TIMER);
    EXPECT_EQ(msgs[0].wParam, 7u);
    platform::KillTimer(window, 7);

    platform::InvalidateRect(window, nullptr, 0);
    MSG m;
    // Peeked directly, since drain() would swallow the WM_PAINT.
    ASSERT_TRUE(platform::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_PAINT);
    platform::DispatchMessageW(&m); // DefWindowProcW clears the need to paint
    EXPECT_FALSE(platform::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));

    UINT id = platform::RegisterWindowMessageW(L"NotifyTest");
    EXPECT_EQ(platform::RegisterWindowMessageW(L"NotifyTest"), id);
    // Registered messages start at 0xC000, which keeps them clear of the WM_USER numbers a program
    // picks for itself.
    EXPECT_GE(id, 0xC000u);
    platform::PostMessageW(HWND_BROADCAST, id, 1, 2);
    platform::PostMessageW(window, WM_USER + 1, 3, 4);
    expect_seen(drain(), {{id, 1}, {WM_USER + 1, 3}});

    // A destroyed window's pending messages go with it.
    platform::PostMessageW(window, WM_USER, 0, 0);
    g_sent.clear();
    platform::DestroyWindow(window);
    // WM_DESTROY goes straight to the procedure during DestroyWindow, so it is recorded with no
    // pump in between, and it is the last message the window gets.
    EXPECT_EQ(g_sent.back().message, WM_DESTROY);
    EXPECT_TRUE(drain().empty());
    EXPECT_FALSE(platform::IsWindow(window));
    // Keeps TearDown from passing the destroyed handle on again.
    window = nullptr;
}

TEST_F(Window, TrackedHoverAndLeaveComeOnceEach) {
    TRACKMOUSEEVENT t{sizeof t, TME_HOVER | TME_LEAVE, window, 30};
    ASSERT_TRUE(platform::TrackMouseEvent(&t));
    // Outlasts the 30 ms hover time. The second wait below shows that the hover is not reported
    // again while the mouse rests.
    SDL_Delay(60);
    expect_seen(drain(), {{WM_MOUSEHOVER, 0}}); // the message ends the tracking
    SDL_Delay(60);
    EXPECT_TRUE(drain().empty());

    // Tracking has to be asked for again after it ends. Two leave events are pushed, but the first
    // uses up the request and the second gives no message.
    t.dwFlags = TME_LEAVE;
    platform::TrackMouseEvent(&t);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = sdl_id;
    e.window.event = SDL_WINDOWEVENT_LEAVE;
    SDL_PushEvent(&e);
    SDL_PushEvent(&e);
    expect_seen(drain(), {{WM_MOUSELEAVE, 0}});
}

TEST(WindowServices, ZeroSizeWindowHasNoSdlWindowAndGetsPostedMessages) {
    WNDCLASSEXW wc{};
    wc.lpfnWndProc = record_proc;
    wc.lpszClassName = L"Invisible";
    // The first registration must succeed, so no other test in this program may use this class
    // name.
    ASSERT_NE(platform::RegisterClassExW(&wc), 0);
    EXPECT_EQ(platform::RegisterClassExW(&wc), 0); // the name is taken
    HWND w = platform::CreateWindowExW(0, L"Invisible", L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                       nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(platform::sdl_window_of(w), nullptr);
    g_sent.clear();
    platform::PostMessageW(w, WM_USER + 5, 9, 0);
    MSG m;
    ASSERT_TRUE(platform::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    platform::DispatchMessageW(&m);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].message, WM_USER + 5u);
    platform::DestroyWindow(w);
}

// Without DISPLAY or WAYLAND_DISPLAY, SDL falls back to a driver that shows
// no window: the program would run on unseen. Such a driver counts as a
// display only when SDL_VIDEODRIVER asks for it (the tests' dummy driver).
TEST(WindowServices, ADriverThatShowsNothingIsNoDisplayUnlessAskedFor) {
    // In this style each child starts the test program anew, so it picks its video driver from its
    // own changed environment and the parent's stays as it was.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // `said` is a pattern for the child's stderr. The closing `$` demands that no diagnostic
    // follows "<display> "; the first row leaves the end open, as the reason comes after it.
    const struct {
        const char* driver; // SDL_VIDEODRIVER, or unset
        const char* said;
    } cases[] = {
        {nullptr, "<none> No display for windows: "},
        {"offscreen", "<display> $"},
        {"dummy", "<display> $"},
    };
    for (const auto& c : cases)
        EXPECT_EXIT(
            {
                ::unsetenv("DISPLAY");
                ::unsetenv("WAYLAND_DISPLAY");
                if (c.driver)
                    ::setenv("SDL_VIDEODRIVER", c.driver, 1);
                else
                    ::unsetenv("SDL_VIDEODRIVER");
                std::string said;
                platform::set_diagnostic_sink(
                    [&said](platform::DiagnosticLevel, const std::string& text) { said += text; });
                const bool display = platform::has_display();
                std::fprintf(stderr, "<%s> %s", display ? "display" : "none", said.c_str());
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), c.said)
            << (c.driver ? c.driver : "no driver asked for");
}

// ShowCursor answers the count after the change, and the cursor shows only from 0 up: two hides
// need two shows. The count belongs to the whole process, so the test brings it back to 0.
TEST(Cursor, DisplayCounter) {
    EXPECT_EQ(platform::ShowCursor(0), -1);
    EXPECT_EQ(platform::ShowCursor(0), -2);
    EXPECT_EQ(platform::ShowCursor(1), -1); // still hidden
    EXPECT_EQ(platform::ShowCursor(1), 0);
    EXPECT_EQ(platform::SetCursor(nullptr), nullptr);
    EXPECT_EQ(platform::GetCursor(), nullptr);
    EXPECT_EQ(platform::LoadCursorW(nullptr, 12345), nullptr);
}

TEST(Clipboard, TextRoundTripsAndTheClipboardOpensOnce) {
    ASSERT_TRUE(platform::has_display());
    ASSERT_TRUE(platform::OpenClipboard(nullptr));
    EXPECT_FALSE(platform::OpenClipboard(nullptr));
    platform::EmptyClipboard();
    std::string u = platform::utf16le_from_wide(L"\u00e4 b");
    // The terminating zero unit. Three units of text and this one make 8 bytes, which is why 2 are
    // taken off the size when the text is read back.
    u.append(2, '\0');
    HGLOBAL h = platform::GlobalAlloc(GMEM_MOVEABLE, u.size());
    std::copy(u.begin(), u.end(), static_cast<char*>(platform::GlobalLock(h)));
    platform::GlobalUnlock(h);
    // After success the memory belongs to the clipboard, so the test does not free it.
    ASSERT_EQ(platform::SetClipboardData(CF_UNICODETEXT, h), h);
    ASSERT_TRUE(platform::CloseClipboard());

    ASSERT_TRUE(platform::OpenClipboard(nullptr));
    // Only CF_UNICODETEXT was set; the narrow form is made from it, with U+00E4 as the two UTF-8
    // bytes C3 A4. Both handles are the clipboard's and are read before it is closed.
    HGLOBAL text = platform::GetClipboardData(CF_TEXT);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(static_cast<const char*>(platform::GlobalLock(text)), "\xC3\xA4 b");
    HGLOBAL wide = platform::GetClipboardData(CF_UNICODETEXT);
    EXPECT_EQ(platform::wide_from_utf16le(platform::GlobalLock(wide), platform::GlobalSize(wide) - 2),
              L"\u00e4 b");
    platform::CloseClipboard();
}

} // namespace

// An icon handle here is an SDL_Surface pointer. The picture set is state of the whole process and
// stays after this test, so the drawn icon must be checked first.
TEST(ProgramIcon, TheGivenPictureReplacesTheDrawnOne) {
    auto* drawn = reinterpret_cast<SDL_Surface*>(platform::LoadIconW(nullptr, 102));
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(platform::LoadIconW(nullptr, 101), nullptr);
    platform::set_program_icon(nullptr, 32, 32); // nothing given: still the drawn one
    EXPECT_EQ(reinterpret_cast<SDL_Surface*>(platform::LoadIconW(nullptr, 102)), drawn);

    std::vector<uint32_t> words(4 * 3);
    // Gives each pixel its own value, so a swapped row or column would show: word 5 is 0xFF050A0F.
    // The largest product, 0xB1621, stays below the top byte.
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = 0xFF000000u | uint32_t(i * 0x10203);
    platform::set_program_icon(words.data(), 4, 3);
    auto* given = reinterpret_cast<SDL_Surface*>(platform::LoadIconW(nullptr, 102));
    ASSERT_NE(given, nullptr);
    ASSERT_EQ(given->w, 4);
    ASSERT_EQ(given->h, 3);
    // `pitch` counts bytes and may include padding at the end of a row, so the surface is indexed
    // by pitch / 4 words, and the source by its 4 words a row.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(static_cast<uint32_t*>(given->pixels)[y * given->pitch / 4 + x], words[std::size_t(y * 4 + x)]);
}
