#include "game/common/NumberFormat.h"

#include <cstdint>

#include "platform/text/text.h"
#include "wendle/gui/skin/Skin.h"

namespace tavik::quorvanel {

std::wstring group_digits(int value, const std::wstring& separator) {
    std::wstring text = std::to_wstring(value);
    if (separator.empty())
        return text;
    // Digits counted in 64 bits: the powers of ten pass the int range.
    int digits = 1;
    for (int64_t power = 10; power <= int64_t(value); power *= 10)
        ++digits;
    for (int i = 0; i < (digits - 1) / 3; ++i)
        text.insert(size_t(digits - 3 * i - 3), 1, separator[0]);
    return text;
}

std::wstring format_number(int value, const std::string& skin_text_path) {
    // Looked up at each call: the skin's texts change with the language, and
    // a missing text, which the skin gives back as its path, is no delimiter.
    std::wstring separator;
    if (wendle::Skin* skin = wendle::skin()) {
        separator = skin->text(skin_text_path);
        if (separator == platform::utf8_to_wide(skin_text_path))
            separator.clear();
    }
    return group_digits(value, separator);
}

} // namespace tavik::quorvanel
