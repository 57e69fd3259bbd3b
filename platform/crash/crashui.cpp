/*
 * Paints a list of controls into an ARGB pixel buffer in memory and runs an SDL event loop that
 * shows that buffer on screen. Window holds the shared state: Render and LayoutList read it, while
 * RunWindow and the owner's handler change its texts, focus and scroll positions. Each pass of the
 * loop draws the window, takes at most one SDL event and then looks at the timers, so a change
 * made by the handler shows on the next pass. The handler's latest answer decides whether another
 * pass follows.
 */
#include "platform/crash/crashui.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>

#include "platform/text/font.h"

namespace platform::crashui {
namespace {

std::wstring widen(const std::string& utf8) {
    std::wstring out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte's high bits give the sequence length; a byte that is no valid lead counts
        // as one character of its own value. C3 A9 has n = 2 and starts with 3, then (3 << 6) |
        // 0x29 gives E9.
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        // The bounds test stops a sequence cut off by the end of the string from reading past it.
        for (int k = 1; k < n && i + std::size_t(k) < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + std::size_t(k)]) & 0x3F);
        out.push_back(wchar_t(cp));
        i += std::size_t(n);
    }
    return out;
}

// A view of the caller's pixels, which must hold w * h words and outlive it. Fill clips to these
// bounds, so rectangles may lie partly or wholly outside.
struct Surface {
    std::vector<uint32_t>& px;
    int w, h;
    void Fill(Rect r, uint32_t c) {
        for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, h); ++y)
            for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, w); ++x)
                px[std::size_t(y) * std::size_t(w) + std::size_t(x)] = c;
    }
    void Frame(Rect r, uint32_t c) {
        Fill({r.x, r.y, r.w, 1}, c);
        Fill({r.x, r.y + r.h - 1, r.w, 1}, c);
        Fill({r.x, r.y, 1, r.h}, c);
        Fill({r.x + r.w - 1, r.y, 1, r.h}, c);
    }
};

// Text lines of a control: its lines split at line ends ("\r\n" or "\n").
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line.push_back(c);
        }
    }
    // The last line has no line end to push it, so empty text still gives one empty line and "a\n"
    // gives "a" and an empty one.
    lines.push_back(line);
    return lines;
}

// Draws `text` with its top-left at (x, y), clipped to `clip`, in `colour`.
void draw_text(Surface& s, font::Face& face, Rect clip, int x, int y, const std::string& text, uint32_t colour) {
    if (clip.w <= 0 || clip.h <= 0)
        return;
    // The text goes into a scratch mask the size of the clip first, which keeps it inside the
    // clip; the low byte of each mask pixel then serves as coverage from 0 to 255.
    std::vector<uint32_t> mask(std::size_t(clip.w) * std::size_t(clip.h), 0xFF000000u);
    face.draw_text(mask.data(), clip.w, clip.h, clip.w, x - clip.x, y - clip.y, widen(text));
    for (int yy = 0; yy < clip.h; ++yy)
        for (int xx = 0; xx < clip.w; ++xx) {
            const int sx = clip.x + xx, sy = clip.y + yy;
            if (sx < 0 || sy < 0 || sx >= s.w || sy >= s.h)
                continue;
            const unsigned cov = mask[std::size_t(yy) * std::size_t(clip.w) + std::size_t(xx)] & 0xFF;
            if (!cov)
                continue;
            uint32_t& p = s.px[std::size_t(sy) * std::size_t(s.w) + std::size_t(sx)];
            uint32_t out = 0xFF000000u;
            for (int sh = 0; sh < 24; sh += 8) {
                const unsigned bg = (p >> sh) & 0xFF, fg = (colour >> sh) & 0xFF;
                // Blends each colour channel by coverage, with 127 added to round to nearest:
                // background 240, ink 0 and coverage 128 give (30480 + 127) / 255 = 120.
                out |= ((bg * (255 - cov) + fg * cov + 127) / 255) << sh;
            }
            p = out;
        }
}

// The result may be null or not loaded; Render tests both before it draws text, and otherwise
// paints the control without its text.
std::unique_ptr<font::Face> make_face(const Font& f) {
    font::Request r;
    r.face = f.fixed ? "DejaVu Sans Mono" : "DejaVu Sans";
    r.pixel_height = PixelHeight(f);
    r.bold = f.bold;
    return font::Face::create(r);
}

} // namespace

// The first control with the id wins, and null means none. The pointer refers into `controls`, so
// adding or removing controls can invalidate it.
Control* Window::Find(int id) {
    for (Control& c : controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

const Control* Window::Find(int id) const { return const_cast<Window*>(this)->Find(id); }

// 96 pixels and 72 points to the inch: 9 points make 12 pixels.
int PixelHeight(const Font& font) { return font::mul_div(font.points, 96, 72); }

std::vector<uint32_t> Render(const Window& window) {
    const int w = std::max(window.client.w, 0), h = std::max(window.client.h, 0);
    std::vector<uint32_t> px(std::size_t(w) * std::size_t(h), kButtonFace);
    Surface s{px, w, h};
    // Controls are painted in list order, so a later one covers an earlier one where they overlap.
    for (const Control& c : window.controls) {
        std::unique_ptr<font::Face> face = make_face(c.font);
        const uint32_t ink = c.disabled ? kDisabledText : kTextColour;
        const int lineHeight = face && face->loaded() ? std::max(face->metrics().height, 1) : PixelHeight(c.font);
        switch (c.kind) {
        case Kind::Button: {
            s.Fill(c.rect, kButtonFace);
            s.Frame(c.rect, c.isDefault ? kDefaultFrame : kButtonFrame);
            if (face && face->loaded()) {
                const int tw = face->text_width(widen(c.text));
                // Half the spare room goes on each side: a 75 pixel button with a 31 pixel text
                // starts it at 22. Text wider than the button gets a negative offset and is
                // clipped at both ends.
                draw_text(s, *face, {c.rect.x + 2, c.rect.y + 2, c.rect.w - 4, c.rect.h - 4},
                          c.rect.x + (c.rect.w - tw) / 2, c.rect.y + (c.rect.h - lineHeight) / 2, c.text, ink);
            }
            break;
        }
        case Kind::Text:
        case Kind::Edit:
        case Kind::Line: {
            const bool white = c.kind == Kind::Edit;
            s.Fill(c.rect, white ? kEditFace : kButtonFace);
            Rect inner = c.rect;
            if (c.border) {
                s.Frame(c.rect, kButtonFrame);
                inner = {c.rect.x + 2, c.rect.y + 2, c.rect.w - 4, c.rect.h - 4};
            }
            if (c.scrollBar) {
                const Rect bar{inner.x + inner.w - 14, inner.y, 14, inner.h};
                s.Fill(bar, kButtonFace);
                s.Frame(bar, kButtonFrame);
                // Narrowing the text area here keeps the lines from running under the bar.
                inner.w -= 14;
            }
            if (!face || !face->loaded())
                break;
            const std::vector<std::string> lines = lines_of(c.text);
            int y = inner.y;
            for (std::size_t i = std::size_t(std::max(c.scroll, 0)); i < lines.size() && y < inner.y + inner.h; ++i) {
                draw_text(s, *face, inner, inner.x + 1, y, lines[i], ink);
                y += lineHeight;
            }
            break;
        }
        }
    }
    return px;
}

std::string LayoutList(const Window& window) {
    std::ostringstream out;
    // Indexed by the value of Kind, so the order must match the enum's.
    static const char* kinds[] = {"text", "edit", "button", "line"};
    for (const Control& c : window.controls) {
        out << c.id << ' ' << kinds[int(c.kind)] << ' ' << c.rect.x << ' ' << c.rect.y << ' ' << c.rect.w << ' '
            << c.rect.h;
        if (c.isDefault)
            out << " default";
        if (c.disabled)
            out << " disabled";
        if (window.focus == c.id)
            out << " focus";
        // Text and edit contents are left out, as their line breaks would split the one line each
        // control gets.
        out << ' ' << (c.kind == Kind::Text || c.kind == Kind::Edit ? std::string() : c.text) << '\n';
    }
    return out.str();
}

bool RunWindow(Window& window, bool timers, const std::function<bool(Window&, const Event&)>& handler) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return false;
    SDL_Window* sdl = SDL_CreateWindow(window.title.c_str(), window.client.x, window.client.y, window.client.w,
                                       window.client.h, SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SHOWN);
    if (!sdl)
        return false;
    // SDL sends SDL_TEXTINPUT only while text input is on.
    SDL_StartTextInput();
    using Clock = std::chrono::steady_clock;
    auto fast = Clock::now(), slow = Clock::now();
    int pressed = 0;
    bool running = true;
    // Each call overwrites `running`, so nothing may be delivered after a false answer or the loop
    // could go on. Some calls come while `controls` is being walked, so the handler must not add
    // or remove controls.
    auto deliver = [&](const Event& e) { running = handler(window, e); };
    while (running) {
        SDL_Surface* surface = SDL_GetWindowSurface(sdl);
        if (surface && surface->format->BytesPerPixel == 4) {
            const std::vector<uint32_t> px = Render(window);
            SDL_LockSurface(surface);
            // Rows are copied one by one because the surface's pitch, counted in bytes, may exceed
            // the width of a row.
            for (int y = 0; y < std::min(surface->h, window.client.h); ++y)
                std::copy_n(px.data() + std::size_t(y) * std::size_t(window.client.w),
                            std::min(surface->w, window.client.w),
                            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch));
            SDL_UnlockSurface(surface);
            SDL_UpdateWindowSurface(sdl);
        }
        SDL_Event ev;
        // The 20 ms limit lets the timers run while no input arrives.
        if (SDL_WaitEventTimeout(&ev, 20)) {
            Control* focus = window.Find(window.focus);
            switch (ev.type) {
            case SDL_QUIT:
                deliver({Event::Close, 0});
                break;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_CLOSE)
                    deliver({Event::Close, 0});
                break;
            case SDL_MOUSEBUTTONDOWN:
                pressed = 0;
                for (Control& c : window.controls)
                    if (c.rect.Contains(ev.button.x, ev.button.y)) {
                        if (c.kind == Kind::Edit)
                            window.focus = c.id;
                        if (c.kind == Kind::Button && !c.disabled)
                            pressed = c.id;
                    }
                break;
            case SDL_MOUSEBUTTONUP:
                for (Control& c : window.controls)
                    if (pressed && c.id == pressed && c.rect.Contains(ev.button.x, ev.button.y))
                        deliver({Event::Button, c.id});
                pressed = 0;
                break;
            case SDL_MOUSEWHEEL: {
                int mx = 0, my = 0;
                SDL_GetMouseState(&mx, &my);
                for (Control& c : window.controls)
                    if (c.scrollBar && c.rect.Contains(mx, my))
                        c.scroll = std::max(0, c.scroll - ev.wheel.y * 3);
                break;
            }
            case SDL_TEXTINPUT:
                if (focus && focus->kind == Kind::Edit) {
                    const std::string add = ev.text.text;
                    // The limit counts bytes, and input that doesn't fit is dropped whole, so no
                    // UTF-8 character is split.
                    if (focus->text.size() + add.size() <= focus->maxLength)
                        focus->text += add;
                }
                break;
            case SDL_KEYDOWN:
                if (focus && focus->kind == Kind::Edit) {
                    if (ev.key.keysym.sym == SDLK_BACKSPACE && !focus->text.empty()) {
                        std::size_t cut = focus->text.size() - 1;
                        // Steps back over continuation bytes (10xxxxxx) to the lead byte, so one
                        // backspace removes a whole UTF-8 character.
                        while (cut > 0 && (static_cast<unsigned char>(focus->text[cut]) & 0xC0) == 0x80)
                            --cut;
                        focus->text.resize(cut);
                    } else if (ev.key.keysym.sym == SDLK_RETURN && focus->text.size() + 2 <= focus->maxLength) {
                        focus->text += "\r\n";
                    }
                } else if (ev.key.keysym.sym == SDLK_RETURN) {
                    for (Control& c : window.controls)
                        if (c.kind == Kind::Button && c.isDefault && !c.disabled) {
                            deliver({Event::Button, c.id});
                            break;
                        }
                }
                break;
            default:
                break;
            }
        }
        if (timers && running) {
            const auto now = Clock::now();
            if (now - fast >= std::chrono::milliseconds(20)) {
                // Restarting from now drops missed ticks: a 100 ms stall gives one tick, not five.
                fast = now;
                deliver({Event::Timer, 0});
            }
            if (running && now - slow >= std::chrono::seconds(1)) {
                // Advancing by exactly one second keeps the timer from drifting; after a stall of
                // 3.5 seconds the three due ticks come on successive passes.
                slow += std::chrono::seconds(1);
                deliver({Event::Timer, 1});
            }
        }
    }
    SDL_StopTextInput();
    SDL_DestroyWindow(sdl);
    return true;
}

} // namespace platform::crashui
