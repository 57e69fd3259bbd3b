/*
 * Gives the base font neutral behaviour: zero widths and no drawing, with both character widths
 * going through StringWidth, so overriding that one changes all.
 */
#include "velk/text/Font.h"

namespace Velk {

int Font::GetMemorySize() {
    return int(sizeof(Font));
}

int Font::StringWidth(const std::wstring&) {
    return 0;
}

int Font::CharWidth(wchar_t ch) {
    return StringWidth(std::wstring(1, ch));
}

int Font::CharWidthKern(wchar_t ch, wchar_t) {
    return CharWidth(ch);
}

void Font::DrawString(Graphics&, int, int, const std::wstring&, const Color&, const Rect&) {}

Font* Font::Duplicate() {
    return new Font(*this);
}

} // namespace Velk
