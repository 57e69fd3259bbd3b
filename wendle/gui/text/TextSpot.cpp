/*
 * Breaks a text into lines at the spot's width and draws them aligned, with a count of characters
 * in full colour followed by a count of fading ones. Changes of text, font or size clear the
 * stored lines, and ensure_layout makes them again when they are next needed. for_each_line turns
 * the stored lines into screen positions for drawing, for noting the drawn text and for lines_box,
 * so the three agree on where a line stands. It needs a font and a finished layout, which its
 * callers see to first.
 */
#include "wendle/gui/text/TextSpot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "t/Profiler.h"
#include "velk/graphics/Graphics.h"
#include "velk/text/DrawnText.h"
#include "velk/text/Font.h"

namespace tavik::wendle {

namespace {

// Replaces every occurrence, left to right. No replacement here can make a
// new occurrence, so one pass leaves none.
void replace_all(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// text[first..last], empty when last < first.
std::wstring span(const std::wstring& text, long first, long last) {
    return last < first ? std::wstring() : text.substr(size_t(first), size_t(last - first + 1));
}

} // namespace

struct TextSpot::Impl {
    std::wstring text;
    std::string part_name;
    std::shared_ptr<Velk::Font> font;
    Velk::Color color{0, 0, 0, 255};
    int32_t text_alignment = 0;
    int32_t horizontal_alignment = 0;
    int32_t vertical_alignment = 0;
    int32_t shown = 0;
    int32_t appearing = 0;
    float appearing_alpha = 0.5f;
    // The block size belongs to the last layout. Clearing the lines does not reset it; lay_out
    // does.
    int32_t block_width = 0;
    int32_t block_height = 0;
    bool break_words = true;
    int32_t paragraph_x = 0;
    int32_t paragraph_y = 0;
    std::function<void()> text_changed_handler;
    // Empty also means "not laid out", so a text that gives no lines is laid out again at each
    // request.
    std::vector<Line> lines;
};

TextSpot::TextSpot() : impl_(std::make_unique<Impl>()) {}

TextSpot::~TextSpot() = default;

void TextSpot::set_text(const std::wstring& text) {
    Impl& m = *impl_;
    if (text == m.text)
        return;
    m.text = text;
    replace_all(m.text, L"\\n", L"\n");
    replace_all(m.text, L"&quot;", L"\"");
    // A written tab becomes a space, which gives lay_out a place to wrap.
    replace_all(m.text, L"\\t", L" ");
    m.lines.clear();
    // The length given, so every character of the stored text shows.
    m.shown = int32_t(std::min<size_t>(text.size(), INT32_MAX));
    // Called last, when text, lines and count agree, so the handler may ask the spot for its new
    // layout.
    if (m.text_changed_handler)
        m.text_changed_handler();
}

const std::wstring& TextSpot::text() const {
    return impl_->text;
}

void TextSpot::set_font(std::shared_ptr<Velk::Font> font) {
    impl_->font = std::move(font);
    impl_->lines.clear();
}

const std::shared_ptr<Velk::Font>& TextSpot::font() const {
    return impl_->font;
}

void TextSpot::set_color(const Velk::Color& color) {
    ProfileScope scope("TextSpotProp::set_color");
    impl_->color = color;
}

const Velk::Color& TextSpot::color() const {
    return impl_->color;
}

void TextSpot::set_part_name(std::string name) {
    impl_->part_name = std::move(name);
}

const std::string& TextSpot::part_name() const {
    return impl_->part_name;
}

// The alignments leave the lines alone, because for_each_line applies them anew on each pass.
void TextSpot::set_text_alignment(int32_t alignment) {
    impl_->text_alignment = alignment;
}
void TextSpot::set_horizontal_alignment(int32_t alignment) {
    impl_->horizontal_alignment = alignment;
}
void TextSpot::set_vertical_alignment(int32_t alignment) {
    impl_->vertical_alignment = alignment;
}
int32_t TextSpot::text_alignment() const {
    return impl_->text_alignment;
}
int32_t TextSpot::horizontal_alignment() const {
    return impl_->horizontal_alignment;
}
int32_t TextSpot::vertical_alignment() const {
    return impl_->vertical_alignment;
}
void TextSpot::set_break_words(bool on) {
    impl_->break_words = on;
}
void TextSpot::set_paragraph_offset(int32_t x, int32_t y) {
    impl_->paragraph_x = x;
    impl_->paragraph_y = y;
}

// Stored as given; on_draw and note_lines take a negative count as 0, and a count beyond the text
// shows all of it.
void TextSpot::set_shown(int32_t shown) {
    impl_->shown = shown;
}
void TextSpot::set_appearing(int32_t count, float alpha_factor) {
    impl_->appearing = count;
    impl_->appearing_alpha = alpha_factor;
}
int32_t TextSpot::shown() const {
    return impl_->shown;
}
int32_t TextSpot::appearing() const {
    return impl_->appearing;
}
float TextSpot::appearing_alpha() const {
    return impl_->appearing_alpha;
}

void TextSpot::set_on_text_changed(std::function<void()> handler) {
    impl_->text_changed_handler = std::move(handler);
}

// A size change drops the lines, so the next use wraps again at the block's own width. The widest
// line still fits, since lay_out wraps only when a line is wider than the spot, not when it is
// equal.
void TextSpot::fit_to_text() {
    ensure_layout();
    set_dimensions({impl_->block_width, impl_->block_height});
}

// Uses the size of the last layout without making a new one; before any layout that is 0 by 0.
void TextSpot::fit_to_block() {
    set_dimensions({impl_->block_width, impl_->block_height});
}

int32_t TextSpot::line_count() {
    if (!impl_->text.empty())
        ensure_layout();
    return int32_t(impl_->lines.size());
}

std::wstring TextSpot::line(int32_t index) {
    if (!impl_->text.empty())
        ensure_layout();
    const auto& lines = impl_->lines;
    return index >= 0 && size_t(index) < lines.size() ? lines[size_t(index)].text : std::wstring();
}

math::Vector2<int> TextSpot::line_offset(int32_t index) {
    if (!impl_->text.empty())
        ensure_layout();
    const auto& lines = impl_->lines;
    if (index < 0 || size_t(index) >= lines.size())
        return {};
    return {lines[size_t(index)].x, lines[size_t(index)].y};
}

math::Dimensions2<int> TextSpot::text_size() {
    ensure_layout();
    return {impl_->block_width, impl_->block_height};
}

std::pair<math::Vector2<int>, math::Dimensions2<int>> TextSpot::lines_box() {
    Impl& m = *impl_;
    if (m.text.empty() || !m.font)
        return {};
    ensure_layout();
    Velk::Font& font = *m.font;
    const SpotRect& r = rect_record();
    // Inverted extremes: when no line is visited, right stays below left and the empty box is
    // returned before any subtraction could overflow.
    int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for_each_line([&](const std::wstring& line, int x, int pen_y) {
        const int line_top = pen_y - font.GetAscent();
        left = std::min(left, x);
        top = std::min(top, line_top);
        right = std::max(right, x + font.StringWidth(line));
        bottom = std::max(bottom, line_top + font.GetHeight());
    });
    if (right <= left || bottom <= top)
        return {};
    // Relative to the spot's corner: a line starting at x 10 in a spot whose left is 4 gives 6.
    return {{left - r.left, top - r.top}, {right - left, bottom - top}};
}

void TextSpot::on_dimensions_changed() {
    impl_->lines.clear();
}

void TextSpot::ensure_layout() {
    if (impl_->lines.empty())
        lay_out();
}

// Greedy wrapping in one pass: a line grows until it is too wide, then ends at its last space.
// With 10-pixel characters and width 50, "abc defg" reaches 60 at the "e"; "abc" is stored, "de"
// is measured again as 20, and "defg" ends the text at 40.
void TextSpot::lay_out() {
    Impl& m = *impl_;
    m.lines.clear();
    m.block_width = m.block_height = 0;
    if (!m.font)
        return;
    Velk::Font& font = *m.font;
    const std::wstring& text = m.text;
    const long length = long(text.size());
    const long width = dimensions().width;

    long start = -1; // the last consumed character
    long last_space = -1;
    long consumed = 0;
    int32_t line_x = m.paragraph_x;
    int32_t line_y = 0;
    const auto add = [&](long first, long last) {
        m.lines.push_back({span(text, first, last), line_x, line_y});
    };
    // The width of text[start + 1 .. i], kept as a running sum: a font's
    // string width is the sum of its characters' kerned widths, so the line
    // is measured once, not again for every character it grows by.
    int64_t run = 0;
    // The first character of a line is measured without a predecessor, so it is not kerned against
    // a dropped space or the end of the line before.
    const auto kerned = [&](long k) {
        const wchar_t prev = k > start + 1 ? text[size_t(k - 1)] : 0;
        return int64_t(font.CharWidthKern(text[size_t(k)], prev));
    };

    for (long i = 0; i < length; ++i) {
        if (text[size_t(i)] == L' ')
            last_space = i;
        if (text[size_t(i)] == L'\n') {
            // Two line breaks in a row give an empty range, which is stored as an empty line and
            // keeps its height. The paragraph offset applies to the line after a break; lines made
            // by wrapping get 0.
            add(start + 1, i - 1);
            line_x = m.paragraph_x;
            line_y = m.paragraph_y;
            start = i;
            last_space = -1;
            consumed = i + 1;
            run = 0;
            continue;
        }
        run += kerned(i);
        const long candidate = long(std::clamp<int64_t>(run, INT32_MIN, INT32_MAX)) + line_x;
        if (candidate > width) {
            if (last_space != -1) {
                // The space at the wrap is dropped.
                add(start + 1, last_space - 1);
                // When the space itself is the character that does not fit, it is dropped too:
                // nothing is left to measure and the next line starts behind it.
                consumed = last_space + 1;
                start = last_space;
                last_space = -1;
                line_x = line_y = 0;
                // The word after the space starts the next line: each
                // character is measured again at most once here.
                run = 0;
                for (long k = start + 1; k <= i; ++k)
                    run += kerned(k);
            } else if (m.break_words) {
                // A word without a space before it is cut ahead of the character that does not
                // fit. With 10-pixel characters and width 25, "abcd" becomes "ab" and "cd". With
                // break_words off the word runs on past the width until a space or line break ends
                // it.
                add(start + 1, i - 1);
                start = i - 1;
                consumed = i;
                line_x = line_y = 0;
                run = kerned(i);
            }
        } else if (i == length - 1) {
            add(start + 1, i);
            consumed = i + 1;
        }
    }
    // Takes the rest when the last character caused a wrap, or when an unbroken word too wide for
    // the spot reached the end of the text.
    if (consumed < length)
        add(consumed, length - 1);

    long block_width = 0;
    long block_height = 0;
    for (const Line& line : m.lines) {
        block_width = std::max(block_width, long(line.x) + font.StringWidth(line.text));
        // Three lines of height 20 with spacing 4 and no paragraph offset sum to 72; the spacing
        // after the last line is taken off again, leaving 68.
        block_height += long(font.GetHeight()) + font.GetLineSpacingOffset() + line.y;
    }
    if (!m.lines.empty())
        block_height -= font.GetLineSpacingOffset();
    m.block_width = int32_t(std::clamp<long>(block_width, INT32_MIN, INT32_MAX));
    m.block_height = int32_t(std::clamp<long>(block_height, INT32_MIN, INT32_MAX));
}

void TextSpot::for_each_line(
    const std::function<void(const std::wstring& line, int x, int pen_y)>& visit) {
    Impl& m = *impl_;
    Velk::Font& font = *m.font;
    const SpotRect& r = rect_record();
    const int spot_width = r.right - r.left;
    const int spot_height = r.bottom - r.top;

    // pen_y is a baseline, hence the ascent. With spot height 100 and block height 68, alignment 1
    // moves the block down by 16 and 2 by 32; other values keep it at the top.
    int pen_y = r.top + font.GetAscent();
    if (m.vertical_alignment == 1)
        pen_y += (spot_height - m.block_height) / 2;
    else if (m.vertical_alignment == 2)
        pen_y += spot_height - m.block_height;

    for (const Line& entry : m.lines) {
        std::wstring line = entry.text;
        std::erase(line, L'\n');
        int x = r.left;
        // With text alignment 0 the block moves as a whole and its lines keep a common left edge;
        // otherwise each line is placed by its own width, centred for 1 and at the right for the
        // rest.
        if (m.text_alignment == 0) {
            if (m.horizontal_alignment == 1)
                x += (spot_width - m.block_width) / 2;
            else if (m.horizontal_alignment == 2)
                x += spot_width - m.block_width;
        } else if (m.text_alignment == 1) {
            x += (spot_width - font.StringWidth(line)) / 2;
        } else {
            x += spot_width - font.StringWidth(line);
        }
        x += entry.x;
        // Added to the running baseline, so a paragraph's offset pushes down the lines after it as
        // well, as lay_out counted it in the block height.
        pen_y += entry.y;
        visit(line, x, pen_y);
        pen_y += font.GetHeight() + font.GetLineSpacingOffset();
    }
}

void TextSpot::note_lines(const Velk::Graphics& g) {
    Impl& m = *impl_;
    if (m.text.empty() || !m.font || !Velk::drawn_text::Noting())
        return;
    ensure_layout();
    Velk::Font& font = *m.font;
    // Full and fading characters are noted alike, so one sum is enough. It is spent by whole lines
    // and may go below 0, after which nothing more is noted.
    long left = long(std::max<int32_t>(m.shown, 0)) + std::max<int32_t>(m.appearing, 0);
    for_each_line([&](const std::wstring& line, int x, int pen_y) {
        const long visible = std::min(long(line.size()), left);
        if (visible <= 0)
            return;
        left -= long(line.size());
        const std::wstring seen = line.substr(0, size_t(visible));
        Velk::drawn_text::Note(g, seen, x, pen_y - font.GetAscent(), font.StringWidth(seen),
                               font.GetHeight(), m.part_name);
    });
}

void TextSpot::on_draw(Velk::Graphics& g) {
    ProfileScope scope("TextSpot::on_draw");
    Impl& m = *impl_;
    if (m.text.empty() || !m.font)
        return;
    ensure_layout();
    Velk::Font& font = *m.font;
    const SpotRect& r = rect_record();
    const int spot_width = r.right - r.left;
    const int spot_height = r.bottom - r.top;

    const Velk::Color full = m.color;
    Velk::Color fading = m.color;
    // A factor from a property file may be anything; the alpha stays a
    // channel value.
    const float alpha = m.appearing_alpha * float(m.color.alpha);
    fading.alpha = std::isfinite(alpha) ? int(std::clamp(alpha, 0.0f, 255.0f)) : 0;

    const Velk::Rect clip(r.left + int(g.transX), r.top + int(g.transY), spot_width + 1,
                          spot_height + 1);
    // Working copies: drawing never changes the stored counters.
    long shown = std::max<int32_t>(m.shown, 0);
    // Both counters run over the characters of the stored lines; line breaks and spaces dropped at
    // a wrap use up none.
    long appearing = std::max<int32_t>(m.appearing, 0);

    // What shows of each line, fading part included, where it is drawn.
    note_lines(g);
    // A line wholly outside the part of the screen being drawn (a partial
    // frame's rectangle) is only counted: its glyphs would all be cut away.
    // A line's height of margin on each side keeps accents and descenders.
    const bool unscaled = g.scaleX == 1.0f && g.scaleY == 1.0f;
    const int line_height = font.GetHeight();
    for_each_line([&](const std::wstring& line, int x, int pen_y) {
        if (shown == 0 && appearing == 0)
            return;
        const long length = long(line.size());
        const int top = pen_y - font.GetAscent() + int(g.transY) - line_height;
        // top lies one line height above the line, so three heights span the line and both
        // margins. Under scaling these positions cannot be compared with the clip, and no line is
        // skipped.
        if (unscaled && (top + 3 * line_height <= g.clipRect.y ||
                         top >= g.clipRect.y + g.clipRect.height)) {
            // Spends the counters just as drawing would, or the lines below would show too much.
            // With 3 shown, 4 appearing and a line of 5, shown falls to 0 and appearing to 2.
            const long counted = std::min(shown, length);
            shown -= counted;
            appearing = std::max(0L, appearing - (length - counted));
            return;
        }

        std::wstring rest;
        if (shown >= length) {
            font.DrawString(g, x, pen_y, line, full, clip);
            shown -= length;
        } else if (shown > 0) {
            const std::wstring drawn = line.substr(0, size_t(shown));
            rest = line.substr(size_t(shown));
            font.DrawString(g, x, pen_y, drawn, full, clip);
            // The fading part starts behind the drawn part plus the kerning of the pair at the
            // cut. For a drawn width of 40 and a next character 10 wide, or 9 when kerned, x moves
            // by 39, so the text does not jump as the cut advances.
            x += font.StringWidth(drawn) + font.CharWidthKern(rest.front(), drawn.back()) -
                 font.CharWidth(rest.front());
            shown = 0;
        } else {
            rest = line;
        }

        // What this line does not use fades in on the next: with 4 appearing and 2 characters left
        // here, 2 go on.
        if (!rest.empty() && appearing > 0) {
            if (appearing < long(rest.size())) {
                font.DrawString(g, x, pen_y, rest.substr(0, size_t(appearing)), fading, clip);
                appearing = 0;
            } else {
                font.DrawString(g, x, pen_y, rest, fading, clip);
                appearing -= long(rest.size());
            }
        }
    });
}

} // namespace tavik::wendle
