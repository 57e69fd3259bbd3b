// Text conversions. Narrow text is UTF-8 throughout the program; wide text in
// memory is std::wstring (UTF-32 here). Stored formats that hold 16-bit text
// use UTF-16LE, converted only through utf16le_from_wide / wide_from_utf16le.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// UTF-8 to wide text. Malformed sequences become U+FFFD.
std::wstring utf8_to_wide(std::string_view text);
// Wide text to UTF-8. Values that are not Unicode scalar values become U+FFFD.
std::string wide_to_utf8(std::wstring_view text);

// Wide text to UTF-16 code units (characters above U+FFFF become surrogate pairs).
std::u16string wide_to_utf16(std::wstring_view text);
// UTF-16 code units to wide text; a lone surrogate becomes U+FFFD.
std::wstring utf16_to_wide(std::u16string_view text);

// Wide text as UTF-16LE bytes, two bytes a unit, no terminator.
std::string utf16le_from_wide(std::wstring_view text);
// UTF-16LE bytes back to wide text; an odd trailing byte is ignored.
std::wstring wide_from_utf16le(const void* bytes, std::size_t size);

// ASCII case-insensitive comparison: <0, 0 or >0 like strcmp.
int ascii_icompare(std::string_view a, std::string_view b);
int ascii_icompare(std::wstring_view a, std::wstring_view b);
char ascii_upper(char c);
char ascii_lower(char c);
std::string ascii_upper(std::string_view s);
std::string ascii_lower(std::string_view s);

} // namespace platform
