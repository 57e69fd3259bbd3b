// A font of the system's text renderer: a face name ("Arial", "Courier New",
// ...), a point size and bold, italic and underline. It measures with the
// platform font service and draws through an image font whose glyph sheet it
// renders on first use: characters 31 to 255 and U+0400 to U+04FF, one per
// cell, white with the rendered coverage as alpha. Every other character up
// to U+FFFF gets a cell of its own, rendered from its Unicode code point, the
// first time a text with it is drawn (the sheet then grows by whole runs of
// cells); characters above U+FFFF draw nothing.
//
// A face that cannot be found measures 0 and draws nothing (one error line
// names it); a sheet over 2^26 pixels is not made, and then nothing is drawn
// while measuring still works.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "velk/text/Font.h"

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
    void Init(int pointSize, int dpi, const std::string& faceName, bool bold, bool italic,
              bool underline);
    void BuildDrawFont();
    // Gives every character of the text a cell of its own; under the image
    // fonts' drawing lock.
    void AddGlyphs(const std::wstring& text);
    void RenderCell(uint32_t* sheet, int sheetWidth, int index, wchar_t ch) const;

    VelkAppBase* app = nullptr;
    std::unique_ptr<platform::font::Face> face;
    std::unique_ptr<ImageFont> drawFont;
    bool sheetRefused = false;
    // The sheet's cell layout, set when it is built.
    int64_t sheetCell = 0, sheetPadLeft = 0, sheetPadTop = 0;
    // Characters beyond the fixed cells, by the cell they were given.
    std::map<wchar_t, int> extraCells;
    bool extraRefused = false;
};

} // namespace Velk
