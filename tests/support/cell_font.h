// A font for tests of text drawing: every character is 8 pixels wide and
// fills its 8 x 10 cell (ascent 8) with the colour, inside the clip
// rectangle it is given (destination pixels), so tests read the drawn text
// straight from the pixels.
#pragma once
#include <string>

#include "velk/graphics/Graphics.h"
#include "velk/text/Font.h"

namespace tavik::test {

class CellFont : public Velk::Font {
public:
    static constexpr int kWidth = 8;

    CellFont() {
        height = 10;
        ascent = 8;
    }
    int StringWidth(const std::wstring& text) override { return kWidth * int(text.size()); }
    int CharWidth(wchar_t) override { return kWidth; }
    int CharWidthKern(wchar_t, wchar_t) override { return kWidth; }
    void DrawString(Velk::Graphics& g, int x, int y, const std::wstring& text,
                    const Velk::Color& color, const Velk::Rect& clip) override {
        const Velk::Rect saved_clip = g.clipRect;
        const Velk::Color saved_color = g.color;
        g.clipRect = saved_clip.Intersection(clip);
        g.SetColor(color);
        for (size_t i = 0; i < text.size(); ++i)
            g.FillRect(x + kWidth * int(i), y - ascent, kWidth, height);
        g.clipRect = saved_clip;
        g.color = saved_color;
    }
};

} // namespace tavik::test
