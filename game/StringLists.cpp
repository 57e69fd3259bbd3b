/*
 * Splits property lists at semicolons and passes string vectors to the stream helpers. The
 * splitter works on the raw characters, with j marking where the next piece starts.
 */
#include "game/StringLists.h"

#include <cstring>

#include "t/Stream.h"

namespace tavik::quorvanel {

namespace {

// The blanks of the C locale; bytes of 0x80 and above never are.
bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string trimmed(const char* begin, const char* end) {
    while (end > begin && is_c_space(end[-1]))
        --end;
    while (begin < end && is_c_space(*begin))
        ++begin;
    return std::string(begin, end);
}

} // namespace

void split_semicolon_list(std::vector<std::string>& pieces, const char* text) {
    pieces.clear();
    // The text must not be null, and it ends at its first zero byte.
    const std::size_t n = std::strlen(text);
    std::size_t j = 0;
    for (const char* semicolon = std::strchr(text, ';'); semicolon != nullptr;
         semicolon = std::strchr(semicolon + 1, ';')) {
        const std::size_t k = static_cast<std::size_t>(semicolon - text);
        pieces.push_back(trimmed(text + j, semicolon));
        j = k + 1;
        // This skips all bytes up to 32, more than trimming removes: a byte of value 1 is dropped
        // after a semicolon but kept at the start of the text.
        while (j < n && static_cast<unsigned char>(text[j]) <= 32)
            ++j;
    }
    // A text of blanks arrives with j still 0, since blanks are skipped only after a semicolon.
    if (j < n)
        pieces.push_back(trimmed(text + j, text + n));
}

void read_string_vector(io::IStream& s, std::vector<std::string>& strings) {
    io::read_list(s, strings);
}

void write_string_vector(io::OStream& s, const std::vector<std::string>& strings) {
    io::write_container(s, strings);
}

} // namespace tavik::quorvanel
