/*
 * Turns a ";"-separated text into a list selecter: the text is cut into pieces, each piece is
 * trimmed and copied, and the finished vector moves into the selecter, which then answers by
 * index.
 */
#include "wendle/properties/PropertyValueSelecter.h"

#include <string_view>

#include "t/Raise.h"

namespace tavik::properties {

namespace {

// The fixed set keeps the result independent of the locale and accepts negative char values, which
// std::isspace does not.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string trimmed(std::string_view piece) {
    while (!piece.empty() && is_blank(piece.front()))
        piece.remove_prefix(1);
    // A piece made only of blanks is already empty here, and the empty() test keeps back() from
    // being called on it.
    while (!piece.empty() && is_blank(piece.back()))
        piece.remove_suffix(1);
    return std::string(piece);
}

} // namespace

PropertyValueSelecter::~PropertyValueSelecter() = default;

void PropertyValueSelecter::select(void*, void*, void*) {}

StringsContainerPropertyValueSelecter::StringsContainerPropertyValueSelecter(
    std::vector<std::string> items, bool option_1, bool option_2, bool option_3)
    : items_(std::move(items)), options_{option_1, option_2, option_3} {}

// With two items, 0 and 1 are accepted while -1 and 2 raise. The pointer refers to the selecter's
// own string, so it must not outlive the selecter.
const char* StringsContainerPropertyValueSelecter::item(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size())
        throw_exception("invalid vector<T> subscript");
    return items_[static_cast<std::size_t>(index)].c_str();
}

std::shared_ptr<StringsContainerPropertyValueSelecter>
make_strings_selecter(const std::string& text, bool option_1, bool option_2, bool option_3) {
    std::vector<std::string> items;
    std::string_view rest(text);
    for (;;) {
        const std::size_t end = rest.find(';');
        // For the last piece end is npos, and substr then takes all that remains. Pushing before
        // the exit test means "a;" gives "a" and an empty text, and an empty input gives one empty
        // item, not none.
        items.push_back(trimmed(rest.substr(0, end)));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return std::make_shared<StringsContainerPropertyValueSelecter>(std::move(items), option_1,
                                                                   option_2, option_3);
}

} // namespace tavik::properties
