#include "game/common/NumberFormat.h"

#include <cstdint>
#include <mutex>

#include "wendle/config/Settings.h"
#include "wendle/gui/Skin.h"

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
    static std::mutex lock;
    static std::string last_path;
    static std::wstring last_text;
    static bool looked_up = false;
    std::wstring separator;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!looked_up || skin_text_path != last_path) {
            looked_up = true;
            last_path = skin_text_path;
            wendle::Skin* skin = wendle::skin();
            last_text = skin ? skin->text(skin_text_path) : std::wstring();
        }
        separator = last_text;
    }
    return group_digits(value, separator);
}

bool cheats_enabled() { return wendle::settings::cheats_enabled().value(); }

} // namespace tavik::quorvanel
