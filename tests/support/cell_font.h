// The test font of the control tests: every character 8 pixels wide, height
// 10, ascent 8, drawn as a filled 8 x 10 cell in the text colour.
#pragma once
#include <string>

#include "velk/Font.h"
#include "velk/Graphics.h"

namespace tavik::test {

class CellFont : public Velk::Font {
public:
    CellFont() {
        ascent = 8;
        height = 10;
    }
    int StringWidth(const std::wstring& text) override { return 8 * int(text.size()); }
    int CharWidth(wchar_t) override { return 8; }
    void DrawString(Velk::Graphics& g, int x, int y, const std::wstring& text,
                    const Velk::Color& color, const Velk::Rect& clip) override {
        g.PushState();
        g.SetColor(color);
        if (clip.width > 0 && clip.height > 0)
            g.ClipRect(clip.x, clip.y, clip.width, clip.height);
        for (size_t i = 0; i < text.size(); ++i)
            g.FillRect(x + 8 * int(i), y - ascent, 8, height);
        g.PopState();
    }
};

} // namespace tavik::test
