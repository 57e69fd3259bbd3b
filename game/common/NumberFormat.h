// Numbers with thousands separators for the shop and statistics panels.
#pragma once
#include <string>

namespace tavik::quorvanel {

// The value in decimal with the first character of the separator between
// groups of three digits; an empty separator and values of 0 and below are
// not grouped (1000000 with "," gives "1,000,000").
std::wstring group_digits(int value, const std::wstring& separator);
// group_digits with the separator text of the current skin at the path
// ("root/delimiter/@text"), read at each call; no separator where the skin
// has no such text.
std::wstring format_number(int value, const std::string& skin_text_path);

} // namespace tavik::quorvanel
