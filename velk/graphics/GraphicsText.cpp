// The text writers of the drawing context.
#include <algorithm>
#include <cstdint>

#include "velk/common/Saturate.h"
#include "velk/graphics/Graphics.h"

namespace Velk {

namespace {

// A character that is not a hex digit counts as 0, so a malformed colour code still gives a
// colour: "ZZ00FF" reads as 0000FF.
int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return 0;
}

uint32_t Packed(const Color& c) {
    return (uint32_t(c.alpha & 0xFF) << 24) | (uint32_t(c.red & 0xFF) << 16) |
           (uint32_t(c.green & 0xFF) << 8) | uint32_t(c.blue & 0xFF);
}

} // namespace

int Graphics::WriteString(const std::wstring& text, int x, int y, int width, int justification,
                          bool draw, int offset, int length, int oldColor) {
    if (!font || offset < 0 || size_t(offset) > text.size())
        return 0;
    const size_t begin = size_t(offset);
    size_t end = text.size();
    if (length >= 0 && size_t(length) < end - begin)
        end = begin + size_t(length);
    // The colour is taken before any code in the text can change it, so "^oldclr^" has the entry
    // colour to return to.
    if (oldColor == -1)
        oldColor = int(Packed(color));

    int64_t left = x;
    if (draw && (justification == 0 || justification == 1)) {
        // A measuring pass over the same characters. Justification -1 keeps it from recursing
        // again, and draw = false keeps it from changing the colour. For a text 40 wide in a width
        // of 100, centring adds 30 and right alignment 60; a text wider than the width shifts
        // left.
        const int64_t w = WriteString(text, x, y, width, -1, false, offset, length, oldColor);
        left += justification == 0 ? (int64_t(width) - w) / 2 : int64_t(width) - w;
    }

    std::wstring run;
    int64_t advance = 0;
    size_t i = begin;
    while (i < end) {
        const wchar_t ch = text[i];
        if (ch != L'^' || !writeColoredString) {
            run += ch;
            ++i;
            continue;
        }
        if (i + 1 < end && text[i + 1] == L'^') {
            run += L'^';
            i += 2;
            continue;
        }
        // A code takes eight characters: a caret, six characters and a closing caret. The run
        // gathered before the break is still written after the loop.
        if (end - i < 8)
            break; // a code cut short ends the line
        uint32_t rgb;
        if (text[i + 1] == L'o') {
            // Any other code starting with "o" gives black.
            rgb = text.compare(i + 1, 6, L"oldclr") == 0 ? uint32_t(oldColor) & 0xFFFFFF : 0;
        } else {
            rgb = 0;
            for (size_t k = 1; k <= 6; ++k)
                rgb = rgb << 4 | uint32_t(HexDigit(text[i + k]));
        }
        // The run has to be written before the colour changes, since it belongs to the previous
        // colour.
        if (draw)
            DrawString(run, SaturateInt(left + advance), y);
        advance += font->StringWidth(run);
        run.clear();
        // The alpha stays as it was. The new colour is left set on return, which WriteWordWrapped
        // relies on to carry a colour from one written line into the next.
        if (draw) {
            color.red = int(rgb >> 16 & 0xFF);
            color.green = int(rgb >> 8 & 0xFF);
            color.blue = int(rgb & 0xFF);
        }
        i += 8;
    }
    if (draw)
        DrawString(run, SaturateInt(left + advance), y);
    return SaturateInt(advance + font->StringWidth(run));
}

int Graphics::WriteWordWrapped(const Rect& rect, const std::wstring& text, int lineSpacing,
                               int justification, int* maxWidth, int maxChars, int* lastWidth) {
    if (!font)
        return 0;
    const Color saved = color;
    uint32_t packed = Packed(color);
    // Opaque white packs to 0xFFFFFFFF, which as an int is -1, the value WriteString reads as "use
    // the colour at entry". After an earlier line changed the colour, that would be the wrong one.
    // Without the alpha it becomes 0xFFFFFF, and "^oldclr^" uses only those 24 bits.
    if ((packed >> 24) == 255)
        packed &= 0xFFFFFF;
    const int oldColor = int(packed);
    if (lineSpacing == -1)
        lineSpacing = font->GetLineSpacing();

    const int64_t len = int64_t(text.size());
    int64_t yOffset = int64_t(font->GetAscent()) - font->GetAscentPadding();
    int64_t widthSoFar = 0, indent = 0, widest = 0;
    if (lastWidth)
        indent = widthSoFar = *lastWidth;
    wchar_t prev = 0, last = 0;
    int64_t blank = -1, lineStart = 0;

    // Characters from lineStart up to `upTo`, cut at maxChars; -1 when the
    // cut leaves none.
    auto lineCount = [&](int64_t upTo) {
        // maxChars counts from the start of the text, codes included: with a limit of 10, a line
        // starting at 8 gets at most 2 characters. Callers test for a count above 0 before
        // writing, because WriteString takes a negative length as "to the end".
        int64_t count = upTo - lineStart;
        if (maxChars >= 0)
            count = std::min<int64_t>(count, int64_t(maxChars) - lineStart);
        return count;
    };
    auto writeLine = [&](int64_t count) {
        return WriteString(text, SaturateInt(int64_t(rect.x) + indent), SaturateInt(rect.y + yOffset),
                           rect.width, justification, true, int(lineStart), int(count), oldColor);
    };

    int64_t i = 0;
    while (i < len) {
        wchar_t ch = text[size_t(i)];
        // Codes add no width, and "^^" is measured as one caret, matching what WriteString writes.
        if (ch == L'^' && writeColoredString && i + 1 < len) {
            if (text[size_t(i + 1)] != L'^') {
                i += 8;
                continue;
            }
            ++i;
        }
        last = ch;
        if (ch == L' ') {
            blank = i;
        } else if (ch == L'\n') {
            blank = i;
            // Pushes the width past the limit so that the line breaks here at once.
            widthSoFar = int64_t(rect.width) + 1;
            ++i;
        }
        widthSoFar += font->CharWidthKern(ch, prev);
        prev = ch;
        if (widthSoFar <= rect.width) {
            ++i;
            continue;
        }

        int64_t lineWidth;
        if (blank < 0) {
            // A word with no blank before it is split ahead of the character that did not fit. At
            // least one character is taken, so the loop moves on even when the rectangle is
            // narrower than a single character.
            i = std::max(i, lineStart + 1);
            const int64_t count = lineCount(i);
            if (count <= 0)
                break;
            const int w = writeLine(count);
            if (w < 0)
                break;
            if (maxWidth && w > *maxWidth)
                *maxWidth = w;
            if (lastWidth)
                *lastWidth = w;
            lineWidth = w;
        } else {
            const int64_t top = int64_t(transY + float(rect.y) + float(yOffset));
            // The baseline is tested, and a line may sit less than one lineSpacing below the clip,
            // as its letters rise above the baseline. With a clip from 0 to 100 and spacing 20,
            // baselines 0 to 119 are drawn. A skipped or empty line still takes its height.
            if (top >= clipRect.y && top < int64_t(clipRect.y) + clipRect.height + lineSpacing) {
                const int64_t count = lineCount(blank);
                if (count > 0)
                    writeLine(count);
            }
            lineWidth = indent + widthSoFar;
            if (lineWidth < 0)
                break;
            const bool atNewline = text[size_t(blank)] == L'\n';
            i = blank + 1;
            // Spaces after a wrap are dropped so the next line starts with a word, but those after
            // a newline are kept.
            if (!atNewline)
                while (i < len && text[size_t(i)] == L' ')
                    ++i;
        }
        widest = std::max(widest, lineWidth);
        yOffset += lineSpacing;
        lineStart = i;
        widthSoFar = 0;
        prev = 0;
        blank = -1;
        indent = 0;
    }

    // Writes what is left after the last break, which the loop itself does not do.
    if (lineStart < len) {
        const int64_t count = lineCount(len);
        if (count > 0) {
            const int w = writeLine(count);
            if (w >= 0) {
                widest = std::max<int64_t>(widest, w);
                if (maxWidth && w > *maxWidth)
                    *maxWidth = w;
                if (lastWidth)
                    *lastWidth = w;
                yOffset += lineSpacing;
            }
        }
    } else if (last == L'\n') {
        // A newline at the very end opens one more, empty line.
        yOffset += lineSpacing;
        if (lastWidth)
            *lastWidth = 0;
    }

    color = saved;
    if (maxWidth)
        *maxWidth = SaturateInt(widest);
    // yOffset stands one lineSpacing past the last baseline. With a first baseline of 10, spacing
    // 16 and descent 4, two lines leave it at 42 and give 42 - 16 + 4 = 30.
    return SaturateInt(yOffset - lineSpacing + font->GetDescent());
}

int Graphics::GetWordWrappedHeight(int width, const std::wstring& text, int lineSpacing, int* maxWidth) {
    // Runs the real wrapping on the empty image, so both heights come from the same code. The font
    // and writeColoredString are copied because they decide the widths.
    Graphics measure(nullptr);
    measure.font = font;
    measure.writeColoredString = writeColoredString;
    return measure.WriteWordWrapped(Rect(0, 0, width, 0), text, lineSpacing, -1, maxWidth, -1, nullptr);
}

} // namespace Velk
