// Choosers that help the developer pick a new value for one property in the
// external property window. Controls register them in the selecter registry
// (PropertyView.h) for the properties they want a chooser for; the window
// asks for them by node path and property name. Held by shared pointers.
#pragma once
#include <string>
#include <vector>

namespace tavik::properties {

class PropertyValueSelecter {
public:
    virtual ~PropertyValueSelecter();
};

// A chooser that offers a fixed list of texts.
class StringListPropertyValueSelecter : public PropertyValueSelecter {
public:
    // Three yes-or-no options of the list and its flag, as the property
    // window asks for them.
    virtual bool list_option_1() const = 0;
    virtual bool list_option_2() const = 0;
    virtual bool list_option_3() const = 0;
    virtual int count() const = 0;
    // The text at the index; "" outside 0 .. count - 1.
    virtual std::string item(int index) const = 0;
};

} // namespace tavik::properties
