#include "t/TextParameters.h"

#include "t/Raise.h"
#include "t/Stream.h"

namespace tavik {
namespace {

constexpr std::size_t kMaxParameterText = std::size_t{1} << 20;

[[noreturn]] void too_long(const char* function) {
    throw_runtime_error(TAVIK_SITE(function),
                        "Text parameters make a text longer than 1048576 characters");
}

// Yields the UTF-16 code units of a wide text one at a time.
class Utf16Units {
public:
    explicit Utf16Units(const std::wstring& text) : text_(text) {}
    bool done() const { return pending_ == 0 && at_ == text_.size(); }
    uint16_t next() {
        if (pending_) {
            const uint16_t unit = pending_;
            pending_ = 0;
            return unit;
        }
        uint32_t c = static_cast<uint32_t>(text_[at_++]);
        if (c > 0x10FFFF)
            return 0xFFFD;
        if (c <= 0xFFFF)
            return static_cast<uint16_t>(c);
        c -= 0x10000;
        pending_ = static_cast<uint16_t>(0xDC00 | (c & 0x3FF));
        return static_cast<uint16_t>(0xD800 | (c >> 10));
    }

private:
    const std::wstring& text_;
    std::size_t at_ = 0;
    uint16_t pending_ = 0;
};

// Each key is replaced in one pass that copies the text once and never
// rescans what it inserted. Values that name later keys can still double the
// text once per key, so the result is capped; past the cap the text stays as
// it was and the error says so.
template <class Text, class Map>
void apply_parameters(const Map& parameters, Text& text, const char* function) {
    Text current = text;
    for (const auto& [key, value] : parameters) {
        if (key.empty())
            continue;
        typename Text::size_type at = current.find(key);
        if (at == Text::npos)
            continue;
        Text result;
        typename Text::size_type from = 0;
        for (; at != Text::npos; at = current.find(key, from)) {
            if (result.size() + (at - from) + value.size() > kMaxParameterText)
                too_long(function);
            result.append(current, from, at - from);
            result += value;
            from = at + key.size();
        }
        if (result.size() + (current.size() - from) > kMaxParameterText)
            too_long(function);
        result.append(current, from, Text::npos);
        current = std::move(result);
    }
    text = std::move(current);
}

} // namespace

bool Utf16Less::operator()(const std::wstring& a, const std::wstring& b) const {
    Utf16Units ua(a), ub(b);
    while (true) {
        if (ua.done() || ub.done())
            return ua.done() && !ub.done();
        const uint16_t x = ua.next(), y = ub.next();
        if (x != y)
            return x < y;
    }
}

void set_text_parameter(TextParameters& parameters, const wchar_t* name,
                        const std::wstring& value) {
    parameters[name ? name : L""] = value;
}

void set_text_parameter_int(TextParameters& parameters, const wchar_t* name, int32_t value) {
    // Formatted by hand: no locale grouping or fill can enter.
    wchar_t digits[16];
    int n = 0;
    int64_t v = value;
    const bool negative = v < 0;
    if (negative)
        v = -v;
    do {
        digits[n++] = static_cast<wchar_t>(L'0' + v % 10);
        v /= 10;
    } while (v);
    std::wstring text;
    if (negative)
        text += L'-';
    while (n)
        text += digits[--n];
    set_text_parameter(parameters, name, text);
}

void apply_text_parameters(const TextParameters& parameters, std::wstring& text) {
    apply_parameters(parameters, text, "tavik::apply_text_parameters");
}

void set_string_parameter(StringParameters& parameters, const char* key, const char* value) {
    parameters[key ? key : ""] = value ? value : "";
}

void set_string_parameter(StringParameters& parameters, const char* key, const std::string& value) {
    parameters[key ? key : ""] = value;
}

void apply_string_parameters(const StringParameters& parameters, std::string& text) {
    apply_parameters(parameters, text, "tavik::apply_string_parameters");
}

namespace io {

void write_string_to_string_map(OStream& s, const StringParameters& map) {
    write_map(s, map);
}

void read_string_to_string_map(IStream& s, StringParameters& map) {
    read_map(s, map);
}

} // namespace io
} // namespace tavik
