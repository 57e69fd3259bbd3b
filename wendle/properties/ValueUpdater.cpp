/*
 * Converts property texts to values and back for the updaters. Integers, pairs and colours all
 * rest on read_digits, which scans by hand and moves a shared position forward; read_number_list
 * repeats it to split a list, and the convert_value overloads check how many numbers came out.
 * Floats go through the C library and a stream, both held to the C locale so that the decimal
 * point does not depend on the process. A conversion that returns false leaves its output
 * untouched.
 */
#include "wendle/properties/ValueUpdater.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <locale>
#include <locale.h>
#include <sstream>

#include "wendle/gui/skin/Skin.h"

namespace tavik::properties {
namespace {

// Spelled out rather than left to isspace, which depends on the locale and is undefined for
// negative char values.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// One more than the magnitude of INT_MIN, so a capped number fits with neither sign, and cap * 10
// + 9 is still far inside long long.
constexpr long long kMagnitudeCap = static_cast<long long>(INT_MAX) + 2;

// Blanks, an optional sign and digits from `pos` on; the magnitude stops
// growing beyond the int range.
struct Digits {
    bool negative = false;
    // Tells a text without digits from a real 0.
    bool any = false;
    long long magnitude = 0;

    bool fits() const { return negative ? magnitude <= kMagnitudeCap - 1 : magnitude <= INT_MAX; }
    // Valid only when fits() holds. The negation happens in long long, so 2147483648 can become
    // INT_MIN.
    int value() const {
        return negative ? static_cast<int>(-magnitude) : static_cast<int>(magnitude);
    }
};

// Moves `pos` even when no digits follow, past blanks and a sign. Digits beyond the cap are still
// consumed.
Digits read_digits(std::string_view text, std::size_t& pos) {
    Digits d;
    while (pos < text.size() && is_blank(text[pos]))
        ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        d.negative = text[pos++] == '-';
    for (; pos < text.size() && is_digit(text[pos]); ++pos) {
        d.any = true;
        d.magnitude = std::min(d.magnitude * 10 + (text[pos] - '0'), kMagnitudeCap);
    }
    return d;
}

// One integer as a stream reads it: false when there are no digits or the
// value leaves the int range.
bool read_int(std::string_view text, std::size_t& pos, int& value) {
    const Digits d = read_digits(text, pos);
    if (!d.any || !d.fits())
        return false;
    value = d.value();
    return true;
}

// Created once and kept for the life of the process. It is null if newlocale fails, and
// text_to_float then falls back to the process locale.
locale_t c_locale() {
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool two_numbers(const std::string& text, int& first, int& second) {
    const std::vector<int> numbers = read_number_list(text);
    if (numbers.size() != 2)
        return false;
    first = numbers[0];
    second = numbers[1];
    return true;
}

// Needs at least three numbers, which the callers check first. The mask wraps instead of clamping:
// 300 becomes 44 and -1 becomes 255.
Velk::Color color_of(const std::vector<int>& numbers) {
    Velk::Color color(255, 255, 255, 255);
    color.red = numbers[0] & 0xFF;
    color.green = numbers[1] & 0xFF;
    color.blue = numbers[2] & 0xFF;
    if (numbers.size() > 3)
        color.alpha = numbers[3] & 0xFF;
    return color;
}

} // namespace

// Text after the digits is ignored, so "12px" gives 12. Without digits the magnitude stays 0,
// which fits, and the result is 0.
int text_to_int(std::string_view text) {
    std::size_t pos = 0;
    const Digits d = read_digits(text, pos);
    if (!d.fits())
        return d.negative ? INT_MIN : INT_MAX;
    return d.value();
}

float text_to_float(const std::string& text) {
    const locale_t locale = c_locale();
    const double value =
        locale ? ::strtod_l(text.c_str(), nullptr, locale) : std::strtod(text.c_str(), nullptr);
    return static_cast<float>(value);
}

bool text_to_bool(std::string_view text) {
    return text == "true";
}

std::string int_to_text(int value) {
    return std::to_string(value);
}

// A new stream starts with the global locale, hence the imbue. Six significant digits are kept, so
// 1234567 becomes "1.23457e+06".
std::string float_to_text(float value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// After each number one character is dropped unseen: in "10 20" the blank is skipped, the 2 goes
// as separator and 0 is read. Likewise "10-20" gives 10, 20, while "10;-20" gives 10, -20. A
// number outside the int range ends the list, and a trailing separator adds nothing.
std::vector<int> read_number_list(std::string_view text) {
    std::vector<int> numbers;
    std::size_t pos = 0;
    int value = 0;
    while (read_int(text, pos, value)) {
        numbers.push_back(value);
        while (pos < text.size() && is_blank(text[pos]))
            ++pos;
        if (pos >= text.size())
            break;
        ++pos; // the separator, whatever character it is
    }
    return numbers;
}

std::string join_numbers(std::initializer_list<int> numbers) {
    std::string text;
    for (const int n : numbers) {
        if (!text.empty())
            text += "; ";
        text += std::to_string(n);
    }
    return text;
}

bool convert_value(const std::string& text, std::string& value) {
    value = text;
    return true;
}

// Does not refuse anything: "abc" stores 0, and the updater's notification still runs.
bool convert_value(const std::string& text, int& value) {
    value = text_to_int(text);
    return true;
}

bool convert_value(const std::string& text, float& value) {
    value = text_to_float(text);
    return true;
}

bool convert_value(const std::string& text, bool& value) {
    value = text_to_bool(text);
    return true;
}

bool convert_value(const std::string& text, math::Point2<int>& value) {
    return two_numbers(text, value.x, value.y);
}

bool convert_value(const std::string& text, math::Vector2<int>& value) {
    return two_numbers(text, value.x, value.y);
}

bool convert_value(const std::string& text, math::Dimensions2<int>& value) {
    return two_numbers(text, value.width, value.height);
}

bool convert_value(const std::string& text, Velk::Color& value) {
    const std::vector<int> numbers = read_number_list(text);
    if (numbers.size() != 3 && numbers.size() != 4)
        return false;
    value = color_of(numbers);
    return true;
}

// Being a plain function, it wins over the template of the same name for colours. Numbers after
// the fourth are ignored.
bool convert_setter_value(const std::string& text, Velk::Color& value) {
    const std::vector<int> numbers = read_number_list(text);
    if (numbers.size() < 3)
        return false;
    value = color_of(numbers);
    return true;
}

// Returns true even without a skin or font, so an updater then replaces the earlier font with an
// empty pointer.
bool convert_value(const std::string& text, std::shared_ptr<Velk::Font>& value) {
    wendle::Skin* language_skin = wendle::skin();
    value = language_skin ? language_skin->resource_font(text) : nullptr;
    return true;
}

PropertyValueUpdaterBase::~PropertyValueUpdaterBase() = default;

void PropertyValueUpdaterBase::update(const std::string&) {}

} // namespace tavik::properties
