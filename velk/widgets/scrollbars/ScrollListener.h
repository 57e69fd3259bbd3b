// What a scroll bar reports: every value it takes, with its id.
#pragma once

namespace Velk {

class ScrollListener {
public:
    virtual ~ScrollListener() = default;
    virtual void ScrollPosition(int id, double value) = 0;
};

} // namespace Velk
