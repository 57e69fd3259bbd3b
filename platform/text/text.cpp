/*
 * Converts text between UTF-8, wide strings holding one character per element, and UTF-16, and
 * folds ASCII case. Wide text is the hub: the UTF-16LE functions go through the UTF-16 unit
 * converters and add only the packing of units into bytes. Malformed input is not reported as an
 * error; the decoders and encoders put U+FFFD in its place and carry on, so a caller cannot tell a
 * replaced character from a real U+FFFD. The functions share no state.
 */
#include "platform/text/text.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Surrogates D800 to DFFF are refused because they only have meaning as halves of a UTF-16 pair.
bool is_scalar(char32_t c) { return c < 0x110000 && (c < 0xD800 || c > 0xDFFF); }

// Appends one to four bytes, the lead byte carrying the top bits and each later byte six more.
// U+20AC takes the three-byte branch: E0 | 2, 80 | 02, 80 | 2C gives E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (!is_scalar(c))
        c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::wstring utf8_to_wide(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += static_cast<wchar_t>(b);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t c = 0;
        // The smallest value that needs this sequence length. It exposes overlong forms: C0 80
        // decodes to 0, which is below 0x80 and so is refused.
        char32_t min = 0;
        if ((b & 0xE0) == 0xC0) {
            extra = 1;
            c = b & 0x1F;
            min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            c = b & 0x0F;
            min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            c = b & 0x07;
            min = 0x10000;
        } else {
            out += static_cast<wchar_t>(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
        }
        // The scalar test also catches lead bytes F5 to F7, whose values start at 0x140000, and
        // surrogates written as three bytes.
        if (!ok || c < min || !is_scalar(c)) {
            out += static_cast<wchar_t>(kReplacement);
            // A complete but invalid sequence is skipped whole and gives one U+FFFD. A broken one
            // advances a single byte, so the byte that broke it is read afresh: E2 82 41 gives
            // U+FFFD, U+FFFD, then "A".
            i = ok ? j : i + 1;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i = j;
    }
    return out;
}

std::string wide_to_utf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text)
        append_utf8(out, static_cast<char32_t>(w));
    return out;
}

std::u16string wide_to_utf16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        char32_t c = static_cast<char32_t>(w);
        // A negative wchar_t becomes a huge char32_t in the cast above, so this test replaces it
        // too.
        if (!is_scalar(c))
            c = kReplacement;
        if (c >= 0x10000) {
            // Taking off 0x10000 leaves 20 bits, ten for each half. U+1F600 leaves 0xF600, giving
            // D83D and DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::wstring utf16_to_wide(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            // When no low half follows, only the high surrogate is replaced; the next unit is then
            // decoded in its own right.
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                const char32_t c = 0x10000 + ((char32_t(u) - 0xD800) << 10) +
                                   (char32_t(text[i + 1]) - 0xDC00);
                out += static_cast<wchar_t>(c);
                // Steps over the low half, which would otherwise be read again as a lone
                // surrogate.
                ++i;
            } else {
                out += static_cast<wchar_t>(kReplacement);
            }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            out += static_cast<wchar_t>(kReplacement);
        } else {
            out += static_cast<wchar_t>(u);
        }
    }
    return out;
}

std::string utf16le_from_wide(std::wstring_view text) {
    const std::u16string units = wide_to_utf16(text);
    std::string out;
    out.resize(units.size() * 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        // Low byte first by arithmetic, so the result does not depend on the byte order of the
        // machine.
        out[2 * i] = static_cast<char>(units[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    return out;
}

std::wstring wide_from_utf16le(const void* bytes, std::size_t size) {
    // Unsigned bytes keep values from 0x80 up from being sign-extended into the high half of a
    // unit.
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    std::u16string units;
    units.resize(size / 2);
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    return utf16_to_wide(units);
}

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = ascii_upper(c);
    return out;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

namespace {
template <class Ch> Ch lower_of(Ch c) { return (c >= 'A' && c <= 'Z') ? static_cast<Ch>(c + 32) : c; }

// Compares the common prefix in lower case; if that is equal, the shorter text comes first.
// Folding to lower case puts "_" (0x5F) before every letter, so "Z" sorts after "_".
template <class View> int icompare(View a, View b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = lower_of(a[i]);
        const auto cb = lower_of(b[i]);
        if (ca != cb) {
            using U = std::make_unsigned_t<typename View::value_type>;
            // Unsigned comparison puts bytes from 0x80 up after ASCII even where char is signed,
            // as strcmp does.
            return static_cast<U>(ca) < static_cast<U>(cb) ? -1 : 1;
        }
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}
} // namespace

int ascii_icompare(std::string_view a, std::string_view b) { return icompare(a, b); }
int ascii_icompare(std::wstring_view a, std::wstring_view b) { return icompare(a, b); }

} // namespace platform
