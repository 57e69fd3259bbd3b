// Value updaters carry a property's new text into the object that reads it.
// ValueUpdater<T> converts the text, stores it into the caller's variable and
// calls an optional notification; PropertyValueUpdater<T> converts the text
// and hands it to a setter. The text forms and their conversions (C locale
// whatever the process locale is) are declared here too.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "t/FunctionCall.h"
#include "t/math/Vector2.h"
#include "velk/graphics/Color.h"

namespace Velk {
class Font;
}

namespace tavik::properties {

// Text forms of values.
// The C library's atoi: blanks, an optional sign, digits; 0 when there are
// none. A value beyond the int range saturates.
int text_to_int(std::string_view text);
// The C library's atof in the C locale, narrowed to float.
float text_to_float(const std::string& text);
// True exactly for "true".
bool text_to_bool(std::string_view text);
std::string int_to_text(int value);
// As a classic-locale stream writes it at its default precision ("1.3").
std::string float_to_text(float value);
inline std::string bool_to_text(bool value) {
    return value ? "true" : "false";
}
// Integers each followed by one separator character that is not blank
// (blanks before numbers and separators are skipped); the reading stops at
// the first text that is no number. "10; 20" gives 10, 20; "10 20" gives 10,
// 0; "10.5; 20" gives 10, 5, 20.
std::vector<int> read_number_list(std::string_view text);
// The numbers joined by "; ".
std::string join_numbers(std::initializer_list<int> numbers);

// Conversions of the updaters; false refuses the text (nothing is stored).
bool convert_value(const std::string& text, std::string& value);
bool convert_value(const std::string& text, int& value);
bool convert_value(const std::string& text, float& value);
bool convert_value(const std::string& text, bool& value);
// Pairs: exactly two numbers.
bool convert_value(const std::string& text, math::Point2<int>& value);
bool convert_value(const std::string& text, math::Vector2<int>& value);
bool convert_value(const std::string& text, math::Dimensions2<int>& value);
// Exactly three or four numbers, each reduced to its low eight bits; alpha
// 255 when there are three.
bool convert_value(const std::string& text, Velk::Color& value);
// The language skin's font of that resource id; empty when it holds none.
bool convert_value(const std::string& text, std::shared_ptr<Velk::Font>& value);

// The setters' conversions: as above, except that a colour takes three or
// more numbers.
template <class T> bool convert_setter_value(const std::string& text, T& value) {
    return convert_value(text, value);
}
bool convert_setter_value(const std::string& text, Velk::Color& value);

class PropertyValueUpdaterBase {
public:
    virtual ~PropertyValueUpdaterBase();
    // Receives the property's text; the base does nothing.
    virtual void update(const std::string& text);
};

template <class T> class ValueUpdater : public PropertyValueUpdaterBase {
public:
    // `target` must outlive the registration; `changed` may be empty.
    explicit ValueUpdater(T* target, std::function<void()> changed = {})
        : target_(target), changed_(std::move(changed)) {}

    void update(const std::string& text) override {
        T value{};
        if (!convert_value(text, value))
            return;
        *target_ = std::move(value);
        if (changed_)
            changed_();
    }

private:
    T* target_;
    std::function<void()> changed_;
};

template <class T> class PropertyValueUpdater : public PropertyValueUpdaterBase {
public:
    using Value = std::remove_cvref_t<T>;
    using Setter = std::function<void(T)>;

    // An empty setter raises "call to empty boost::function" at the first
    // accepted update.
    explicit PropertyValueUpdater(Setter setter = {}) : setter_(std::move(setter)) {}

    void update(const std::string& text) override {
        Value value{};
        if (!convert_setter_value(text, value))
            return;
        call_checked("tavik::properties::PropertyValueUpdater::update", setter_, value);
    }

private:
    Setter setter_;
};

} // namespace tavik::properties
