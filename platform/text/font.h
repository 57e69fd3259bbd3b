// System fonts: faces named the Windows way ("Arial", "Courier New", "Times
// New Roman", "Tahoma") resolved through fontconfig to DejaVu faces, measured
// and rendered by FreeType. No window or device context is involved, so fonts
// work headless and on any thread.
//
// Sizes are pixel em heights (what a negative GDI character height asks for).
// Metrics follow the Windows rule: ascent and descent are the OS/2 table's
// win ascent and win descent scaled to the pixel size and rounded. Advances
// are hinted and rounded to whole pixels; text widths add them up with no
// kerning. Italic is always synthesised by slanting the upright face, and bold
// is synthesised when the family has no bold face, so the pixels never depend
// on which extra faces are installed.
//
// Drawing adds white coverage into 32-bit pixels: each of the three colour
// bytes c becomes c + ((255 - c) * coverage + 127) / 255 and the top byte is
// left alone (white text over a black sheet, as a memory device context with
// a transparent background gives).
//
// A face whose file cannot be found or opened still exists: it measures 0
// and draws nothing (loaded() tells). Nothing here throws.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::font {

// The vertical resolution of the screen: 96 (Windows at 100 % scaling), or
// what a test set.
int screen_dpi();

namespace testing {
// Overrides screen_dpi(); 0 or a negative value restores 96.
void set_screen_dpi(int dpi);
} // namespace testing

// a * b / c with a 64-bit product, rounded half away from zero; -1 when c is
// 0 or the result does not fit an int.
int mul_div(int a, int b, int c);

// What a font is made from. The character set of the Windows call is not
// kept: text is Unicode.
struct Request {
    std::string face;
    int pixel_height = 1; // em height in pixels; below 1 counts as 1
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

struct Metrics {
    int ascent = 0;
    int descent = 0;
    int height = 0; // ascent + descent
};

// One rendered character. The coverage bitmap is width x rows bytes, row by
// row, 0 for no ink to 255 for full ink; its top-left lies `left` pixels right
// of the pen and `top` pixels above the baseline.
struct Glyph {
    int advance = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> coverage;
};

class Face {
public:
    // Resolves the face name and opens it at the requested size.
    static std::unique_ptr<Face> create(const Request& request);
    // Opens a font file directly (no fontconfig look-up); null when the file
    // cannot be opened as a font.
    static std::unique_ptr<Face> open_file(const std::string& path, int pixel_height);

    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    // The description the face was made from (for making an identical one).
    const Request& request() const;
    bool loaded() const;
    // The file and family that were opened; empty when nothing was.
    const std::string& file() const;
    const std::string& family() const;

    Metrics metrics() const;
    int advance(char32_t ch);
    // Sum of the advances; a newline is measured like any other character.
    int text_width(std::wstring_view text);
    // Rendered coverage of one character (without underline).
    Glyph glyph(char32_t ch);
    // Kerning between two characters in whole pixels (0 without a table).
    int kerning(char32_t a, char32_t b);

    // Draws text with the top of its line at y (baseline at y + ascent),
    // starting at x, into width x height pixels whose rows are `pitch`
    // pixels apart; everything outside is clipped. The underline, when
    // asked, runs under each character's advance.
    void draw_text(uint32_t* pixels, int width, int height, int pitch, int x, int y,
                   std::wstring_view text);

private:
    struct Impl;
    explicit Face(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::font
