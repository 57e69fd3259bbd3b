// The program's one way of reading ";"-separated lists of names.
#pragma once
#include <string>
#include <vector>

namespace tavik::quorvanel {

// Clears the vector and fills it with the pieces of the text between ";",
// each trimmed of blanks. Blanks after a ";" are skipped, a text ending in
// ";" gives no empty last piece, "a;;b" gives an empty middle piece, and an
// empty text gives nothing.
void split_semicolon_list(std::vector<std::string>& values, const std::string& text);

} // namespace tavik::quorvanel
