// Choosers that help the developer pick a new value for one property in the
// external property window. Controls register them in the selecter registry
// (PropertyView.h) for the properties they want a chooser for; the window
// asks for them by node path and property name and drives them through the
// virtual operations below. Held by shared pointers.
//
// Two families: list selecters offer a fixed list of texts, custom selecters
// run an interaction of their own in the game window and deliver the chosen
// value as text.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace tavik::properties {

class PropertyValueSelecter {
public:
    virtual ~PropertyValueSelecter();
    // Kept for the window's table; does nothing in every selecter here.
    virtual void select(void* first, void* second, void* third);
};

// A chooser with an interaction of its own. The window starts it with the
// current value, polls it, and stops it.
class CustomPropertyValueSelecter : public PropertyValueSelecter {
public:
    virtual void start_selection(const char* current_value) = 0;
    virtual void stop_selection() = 0;
    virtual bool has_selection() = 0;
    // The chosen value; valid until the next call on the selecter.
    virtual const char* selection() = 0;
    virtual bool is_finished() = 0;
};

// A chooser that offers a fixed list of texts.
class StringListPropertyValueSelecter : public PropertyValueSelecter {
public:
    // Three yes-or-no options of the list and its flag, as the property
    // window asks for them.
    virtual bool list_option_1() = 0;
    virtual bool list_option_2() = 0;
    virtual bool list_option_3() = 0;
    virtual bool list_flag() = 0;
    virtual int count() = 0;
    // The text at the index; an index outside 0 .. count - 1 raises
    // "invalid vector<T> subscript".
    virtual const char* item(int index) = 0;
};

// The texts of a ";"-separated list, each trimmed of blanks.
class StringsContainerPropertyValueSelecter : public StringListPropertyValueSelecter {
public:
    StringsContainerPropertyValueSelecter(std::vector<std::string> items, bool option_1,
                                          bool option_2, bool option_3);

    bool list_option_1() override { return options_[0]; }
    bool list_option_2() override { return options_[1]; }
    bool list_option_3() override { return options_[2]; }
    bool list_flag() override { return true; }
    int count() override { return static_cast<int>(items_.size()); }
    const char* item(int index) override;

private:
    std::vector<std::string> items_;
    bool options_[3];
};

// Splits the text at every ";" (an empty piece stays an empty text) and trims
// ASCII blanks from both ends of each piece: " left ; center ;right" gives
// "left", "center" and "right".
std::shared_ptr<StringsContainerPropertyValueSelecter>
make_strings_selecter(const std::string& text, bool option_1 = false, bool option_2 = false,
                      bool option_3 = false);

} // namespace tavik::properties
