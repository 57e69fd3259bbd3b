// The abstract font through which text is measured and drawn.
#pragma once
#include <memory>
#include <string>

#include "velk/Color.h"

namespace Velk {

class Graphics;

class Font {
public:
    Font() = default;
    Font(const Font&) = default;
    virtual ~Font() = default;

    // Draws text with its baseline at y, starting at x. The base draws nothing.
    virtual void DrawString(Graphics& g, int x, int y, const std::wstring& text, const Color& color,
                            const Rect& clip);
};

using FontPtr = std::shared_ptr<Font>;

} // namespace Velk
