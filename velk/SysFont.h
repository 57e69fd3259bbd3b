// A font of the system's text renderer: a face name ("Arial", "Courier New",
// ...), a point size and bold, italic and underline. It measures with the
// platform font service and draws through an image font whose glyph sheet it
// renders on first use: characters 31 to 255 and U+0400 to U+04FF, one per
// cell, white with the rendered coverage as alpha. Other characters draw the
// page-0 glyph of their low byte, as the image font's look-up gives.
//
// A face that cannot be found measures 0 and draws nothing (one error line
// names it); a sheet over 2^26 pixels is not made, and then nothing is drawn
// while measuring still works.
#pragma once
#include <memory>
#include <string>

#include "velk/Font.h"

namespace platform::font {
class Face;
}

namespace Velk {

class ImageFont;
class VelkAppBase;

class SysFont : public Font {
public:
    // At the screen's resolution. The character set is not used: text is
    // Unicode.
    SysFont(VelkAppBase* app, const std::string& faceName, int pointSize, int charSet, bool bold,
            bool italic, bool underline);
    // For the global application at 96 dots per inch.
    SysFont(const std::string& faceName, int pointSize, bool bold = false, bool italic = false,
            bool underline = false);
    SysFont(const SysFont&) = delete;
    SysFont& operator=(const SysFont&) = delete;
    ~SysFont() override;

    int StringWidth(const std::wstring& text) override;
    void DrawString(Graphics& g, int x, int y, const std::wstring& text, const Color& color,
                    const Rect& clip) override;
    Font* Duplicate() override;

    // The drawing font, null until the first DrawString built it.
    ImageFont* GetDrawFont() const { return drawFont.get(); }
    platform::font::Face& GetFace() const { return *face; }

private:
    SysFont(VelkAppBase* app, std::unique_ptr<platform::font::Face> face);
    void Init(int pointSize, int dpi, const std::string& faceName, bool bold, bool italic, bool underline);
    void BuildDrawFont();

    VelkAppBase* app = nullptr;
    std::unique_ptr<platform::font::Face> face;
    std::unique_ptr<ImageFont> drawFont;
    bool sheetRefused = false;
};

} // namespace Velk
