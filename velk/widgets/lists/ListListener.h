// What a list reports to its owner: clicks on a line, hilite changes and the
// list leaving the widget tree.
#pragma once

namespace Velk {

class ListListener {
public:
    virtual ~ListListener() = default;
    virtual void LineClicked(int id, int index, int clickCount) = 0;
    virtual void ListClosed(int id) = 0;
    virtual void HiliteChanged(int id, int oldIndex, int newIndex) = 0;
};

} // namespace Velk
