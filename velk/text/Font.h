// The abstract font through which all text is measured and drawn. A font
// keeps four metrics in destination pixels (all 0 until a kind sets them);
// descent and line spacing are derived from them the same way for every kind.
// Widths count spacing and kerning of a pair with the second character, so
// summing CharWidthKern over a string gives its StringWidth. Text is wide;
// a newline is measured like any other character.
#pragma once
#include <memory>
#include <string>

#include "velk/graphics/Color.h"

namespace Velk {

class Graphics;

class Font {
public:
    Font() = default;
    Font(const Font&) = default;
    Font& operator=(const Font&) = default;
    virtual ~Font() = default;

    // Estimated bytes held, for memory statistics.
    virtual int GetMemorySize();

    int GetAscent() const { return ascent; }
    int GetAscentPadding() const { return ascentPadding; }
    int GetDescent() const { return height - ascent; }
    int GetHeight() const { return height; }
    int GetLineSpacingOffset() const { return lineSpacingOffset; }
    int GetLineSpacing() const { return height + lineSpacingOffset; }

    // Advance width of the text on one line; the base measures 0.
    virtual int StringWidth(const std::wstring& text);
    // StringWidth of the one-character string.
    virtual int CharWidth(wchar_t ch);
    // The advance ch adds after prev (0 for none); the base ignores prev.
    virtual int CharWidthKern(wchar_t ch, wchar_t prev);
    // Draws text with its baseline at y, starting at x. The base draws nothing.
    virtual void DrawString(Graphics& g, int x, int y, const std::wstring& text, const Color& color,
                            const Rect& clip);
    // An independent font of the same kind and appearance, owned by the
    // caller. Each kind makes its own; the base copies its metrics.
    virtual Font* Duplicate();

    int ascent = 0;
    int ascentPadding = 0;
    int height = 0;
    int lineSpacingOffset = 0;
};

using FontPtr = std::shared_ptr<Font>;

} // namespace Velk
