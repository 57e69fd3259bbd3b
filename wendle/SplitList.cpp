/*
 * Walks the text from one ";" to the next and trims each piece with a fixed set of blanks, so the
 * result does not depend on the locale.
 */
#include "wendle/SplitList.h"

namespace tavik::quorvanel {
namespace {

// The blanks of the C locale; bytes of 0x80 and above (UTF-8) never are.
bool is_c_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string trimmed(const std::string& text, std::size_t from, std::size_t to) {
    while (to > from && is_c_blank(text[to - 1]))
        --to;
    while (from < to && is_c_blank(text[from]))
        ++from;
    return text.substr(from, to - from);
}

} // namespace

void split_semicolon_list(std::vector<std::string>& values, const std::string& text) {
    values.clear();
    const std::size_t n = text.size();
    std::size_t j = 0;
    for (std::size_t semi = text.find(';'); semi != std::string::npos;
         semi = text.find(';', semi + 1)) {
        values.push_back(trimmed(text, j, semi));
        j = semi + 1;
        // Stops at the next ";" at the latest, so j never passes semi. The cast keeps UTF-8 bytes,
        // negative where char is signed, from counting as blanks.
        while (j < n && static_cast<unsigned char>(text[j]) <= 32)
            ++j;
    }
    if (j < n)
        values.push_back(trimmed(text, j, n));
}

} // namespace tavik::quorvanel
