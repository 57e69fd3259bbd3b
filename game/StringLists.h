// The program's reader of ';'-separated property lists and the string-vector
// record of saved streams.
#pragma once
#include <string>
#include <vector>

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::quorvanel {

// Fills `pieces` (cleared first) with the trimmed pieces of a zero-terminated
// text between ';'. "a;;b" gives a, "", b; a text ending in ';' gives no
// empty last piece; ";" and a text of blanks give one empty piece; an empty
// text gives none. Trimming removes the C locale's blanks (space, \t, \n,
// \v, \f, \r) at both ends.
void split_semicolon_list(std::vector<std::string>& pieces, const char* text);
inline void split_semicolon_list(std::vector<std::string>& pieces, const std::string& text) {
    split_semicolon_list(pieces, text.c_str());
}

// An int32 count (-2 announces the real count in the next int32), then the
// strings. A negative count or one beyond the bytes left fails the stream;
// nothing is reserved from the count.
void read_string_vector(io::IStream& s, std::vector<std::string>& strings);
void write_string_vector(io::OStream& s, const std::vector<std::string>& strings);

} // namespace tavik::quorvanel
