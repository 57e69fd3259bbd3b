/*
 * Cuts a text at its semicolons into trimmed pieces, keeping an empty piece between two semicolons
 * but adding none after a final one.
 */
#include "game/SplitList.h"

#include <cctype>

namespace tavik::quorvanel {
namespace {

std::string trimmed(const std::string& text, std::size_t from, std::size_t to) {
    // The cast matters because isspace is undefined for negative char values.
    while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1])))
        --to;
    while (from < to && std::isspace(static_cast<unsigned char>(text[from])))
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
        // In "a; " this moves j to the end, so only "a" is stored.
        while (j < n && static_cast<unsigned char>(text[j]) <= 32)
            ++j;
    }
    if (j < n)
        values.push_back(trimmed(text, j, n));
}

} // namespace tavik::quorvanel
