// A spot that draws one line of wide text through a cached image: the text
// is rendered once (with a 10-pixel margin on both sides) and the cache is
// drawn at the spot's position, cut at the spot's width, optionally centred
// on the position or rotated about the cache's centre. Numbers and short
// captions use it. The cache is made again after a change of text, font or
// colour. Without a font or text nothing is drawn and the size is 0, 0.
// Main thread only.
#pragma once
#include <memory>
#include <string>

#include "velk/graphics/Color.h"
#include "wendle/gui/spots/BasicSpot.h"

namespace Velk {
class Font;
}

namespace tavik::wendle {

class StringSpot : public BasicSpot {
public:
    StringSpot();
    ~StringSpot() override;

    // A change (text by content, font by pointer, colour by value) drops the
    // cache; the same value keeps it.
    void set_text(const std::wstring& text);
    const std::wstring& text() const;
    void set_font(std::shared_ptr<Velk::Font> font);
    const std::shared_ptr<Velk::Font>& font() const;
    void set_color(const Velk::Color& color);
    const Velk::Color& color() const;
    // The spot's x becomes the centre of the drawn text; it cannot be undone.
    void set_centered();
    bool is_centered() const;
    // Radians about the cache's centre.
    void set_angle(float angle);
    float angle() const;
    // The string width + 20 by the font's height.
    math::Dimensions2<int> text_size() const;

protected:
    void on_draw(Velk::Graphics& g) override;

private:
    void measure();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavik::wendle
