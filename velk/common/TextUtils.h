// The framework's text-to-number readers and path helpers. The readers never
// raise: they answer false with 0 for text they cannot read.
#pragma once
#include <cstdint>
#include <string>

namespace Velk {

// Decimal, or hexadecimal after "0x"/"0X"; a leading "-"; 32-bit wrapping.
bool ParseInt(const std::string& text, int32_t& out);
bool ParseWideInt(const std::wstring& text, int32_t& out);
// Digits, one ".", a leading "-"; nothing else.
bool ParseWideDouble(const std::wstring& text, double& out);
// "\" becomes "/" and ASCII letters become lower case, in place.
void NormalizePath(std::string& path);
// The path resolved against the current folder.
std::string GetFullPath(const std::string& path);

} // namespace Velk
