// Placeholder values ("%price%" -> "15") filled into displayed texts, and the
// narrow twin that also travels in object streams.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace tavik {

namespace io {
class IStream;
class OStream;
} // namespace io

// Orders wide texts by their UTF-16 code units as unsigned numbers (a
// character above U+FFFF compares as its surrogate pair), shorter first.
struct Utf16Less {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};

// Placeholder (with its marks, "%price%") to value.
using TextParameters = std::map<std::wstring, std::wstring, Utf16Less>;
// Narrow placeholder to narrow value, in byte order.
using StringParameters = std::map<std::string, std::string>;

void set_text_parameter(TextParameters& parameters, const wchar_t* name, const std::wstring& value);
// The value is the decimal text of the integer, whatever the global locale.
void set_text_parameter_int(TextParameters& parameters, const wchar_t* name, int32_t value);
// Replaces every occurrence of each key, in key order; text inserted for one
// key is searched for later keys only, and each key's search goes on after
// the text it inserted. Empty keys are skipped. A result longer than 2^20
// characters raises std::runtime_error ("Text parameters make a text longer
// than 1048576 characters") and leaves the text as it was.
void apply_text_parameters(const TextParameters& parameters, std::wstring& text);

void set_string_parameter(StringParameters& parameters, const char* key, const char* value);
void set_string_parameter(StringParameters& parameters, const char* key, const std::string& value);
void apply_string_parameters(const StringParameters& parameters, std::string& text);

namespace io {
// An int32 count, then key and value texts in key order.
void write_string_to_string_map(OStream& s, const StringParameters& map);
void read_string_to_string_map(IStream& s, StringParameters& map);
} // namespace io

} // namespace tavik
