// A multi-line block of wide text inside a spot: the text is wrapped into
// lines that fit the spot's width (at spaces, and between the characters of a
// word too wide for a line when break_words is on), the block is aligned in
// the spot, and the characters may be revealed: the first `shown` in full
// colour, the next `appearing` with their alpha scaled.
//
// Texts may carry the escapes backslash-n (line break), "&quot;" (a double
// quote) and backslash-t (one space). The first line of every paragraph is
// indented by the paragraph offset's x, and every paragraph after the first
// starts the offset's y lower; wrapped lines start at the left edge.
//
// The layout is a cache, rebuilt at the next use after the text, the font or
// the spot's size changes. Without a font nothing is laid out or drawn.
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "velk/graphics/Color.h"
#include "wendle/gui/spots/BasicSpot.h"

namespace Velk {
class Font;
class Graphics;
}

namespace tavik::wendle {

class TextSpot : public BasicSpot {
public:
    struct Line {
        std::wstring text;
        int32_t x = 0; // added to the line's aligned position
        int32_t y = 0; // added to the pen before the line is drawn
    };

    TextSpot();
    ~TextSpot() override;

    // A text other than the stored one is stored with its escapes replaced;
    // every character then shows and the changed handler runs.
    void set_text(const std::wstring& text);
    const std::wstring& text() const;
    void set_font(std::shared_ptr<Velk::Font> font);
    const std::shared_ptr<Velk::Font>& font() const;
    void set_color(const Velk::Color& color);
    const Velk::Color& color() const;
    // The name the spot's drawn lines carry in the record of drawn texts
    // (velk/text/DrawnText.h): its skin path, when it has one.
    void set_part_name(std::string name);
    const std::string& part_name() const;

    // Each line: 0 left, 1 centre, other values right.
    void set_text_alignment(int32_t alignment);
    // The block, for left-aligned text: 1 centre, 2 right, other values left.
    void set_horizontal_alignment(int32_t alignment);
    // The block: 1 centre, 2 bottom, other values top.
    void set_vertical_alignment(int32_t alignment);
    int32_t text_alignment() const;
    int32_t horizontal_alignment() const;
    int32_t vertical_alignment() const;
    // These two take effect at the next layout.
    void set_break_words(bool on);
    void set_paragraph_offset(int32_t x, int32_t y);

    // The reveal: `shown` characters in full colour, then `count` with the
    // colour's alpha times `alpha_factor`.
    void set_shown(int32_t shown);
    void set_appearing(int32_t count, float alpha_factor);
    int32_t shown() const;
    int32_t appearing() const;
    float appearing_alpha() const;

    void set_on_text_changed(std::function<void()> handler);

    // Sizes the spot to the laid-out block.
    void fit_to_text();
    // Sizes the spot to the last block size without laying out.
    void fit_to_block();

    int32_t line_count();
    // Empty past the end.
    std::wstring line(int32_t index);
    // (0, 0) past the end.
    math::Vector2<int> line_offset(int32_t index);
    // The block's width and height.
    math::Dimensions2<int> text_size();
    // The box around the lines as they are drawn (aligned in the spot), from
    // the spot's top-left corner; of no size without a text or a font.
    std::pair<math::Vector2<int>, math::Dimensions2<int>> lines_box();

    // Notes the lines that show in the record of drawn texts, where drawing
    // on g would put them, without drawing: for a spot drawn into a picture
    // of its own, noted where that picture stands.
    void note_lines(const Velk::Graphics& g);

protected:
    void on_draw(Velk::Graphics& g) override;
    void on_dimensions_changed() override;

private:
    void lay_out();
    void ensure_layout();
    // Each laid-out line (its line breaks taken out), its left and its baseline.
    void for_each_line(const std::function<void(const std::wstring& line, int x, int pen_y)>& visit);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavik::wendle
