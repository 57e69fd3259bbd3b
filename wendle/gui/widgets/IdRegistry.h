// The registry scheme of the skinned framework widgets (list boxes, slide
// bars, edit boxes): each kind keeps its own map from id to widget, one
// listener object that every widget of the kind hands to its framework
// widget, and a counter that gives ids from 1 up, never reused. Main thread
// only; process-wide for each kind.
#pragma once
#include <cstdint>
#include <map>

namespace tavik::wendle::impl {

template <class Widget, class Listener> struct IdRegistry {
    // The next id; registration happens once the widget exists.
    int next_id() { return ++counter; }
    Widget* find(int id) const {
        const auto it = widgets.find(id);
        return it == widgets.end() ? nullptr : it->second;
    }

    std::map<int, Widget*> widgets;
    Listener listener;
    int32_t counter = 0;
};

} // namespace tavik::wendle::impl
