// What a dialog reports to its owner when one of its buttons is pressed or
// released; every operation is empty by default.
#pragma once

namespace Velk {

class DialogListener {
public:
    virtual ~DialogListener() = default;
    virtual void DialogButtonPress(int /*dialogId*/, int /*buttonId*/) {}
    virtual void DialogButtonDepress(int /*dialogId*/, int /*buttonId*/) {}
};

} // namespace Velk
