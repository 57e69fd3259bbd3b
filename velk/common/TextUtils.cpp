/*
 * Turns narrow and wide text into numbers one character at a time, independent of the locale, and
 * tidies paths. ParseInt and ParseWideInt share one template and so accept the same spellings;
 * each reader clears its result first, so a refusal leaves 0 behind.
 */
#include "velk/common/TextUtils.h"

#include "platform/files/folders.h"
#include "velk/common/Common.h"

namespace Velk {
namespace {

template <class Text> bool parse_int(const Text& text, int32_t& out) {
    out = 0;
    if (text.empty())
        return false;
    size_t i = 0;
    bool negative = text[0] == '-';
    if (negative)
        i = 1;
    uint32_t value = 0;
    int base = 10;
    for (; i < text.size(); ++i) {
        auto c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = int(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = int(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = int(c - 'A' + 10);
        if (digit >= 0) {
            // Unsigned arithmetic wraps modulo 2^32, where a signed overflow would be undefined:
            // "4294967295" ends as -1.
            value = value * uint32_t(base) + uint32_t(digit);
            continue;
        }
        if ((c == 'x' || c == 'X') && i == 1 && value == 0 && base == 10) {
            base = 16;
            continue;
        }
        out = 0;
        return false;
    }
    // Negating in unsigned arithmetic lets "-2147483648" through, whose magnitude does not fit an
    // int32_t.
    out = int32_t(negative ? 0u - value : value);
    return true;
}

} // namespace

bool ParseInt(const std::string& text, int32_t& out) { return parse_int(text, out); }

bool ParseWideInt(const std::wstring& text, int32_t& out) { return parse_int(text, out); }

bool ParseWideDouble(const std::wstring& text, double& out) {
    out = 0;
    if (text.empty())
        return false;
    size_t i = 0;
    bool negative = text[0] == L'-';
    if (negative)
        i = 1;
    // The scale is the weight of the next digit after the point: "2.75" grows as 2, 2.7, 2.75.
    double value = 0, scale = 0.1;
    bool fraction = false;
    for (; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c >= L'0' && c <= L'9') {
            if (fraction) {
                value += (c - L'0') * scale;
                scale /= 10;
            } else {
                value = value * 10 + (c - L'0');
            }
        } else if (c == L'.' && !fraction) {
            fraction = true;
        } else {
            return false;
        }
    }
    out = negative ? -value : value;
    return true;
}

void NormalizePath(std::string& path) {
    // The bytes of multi-byte UTF-8 characters are 0x80 or above, so neither test touches them.
    for (char& c : path) {
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
}

std::string GetFullPath(const std::string& path) {
    return ResolvePath(path, platform::current_folder());
}

} // namespace Velk
