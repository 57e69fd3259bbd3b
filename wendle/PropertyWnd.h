// The program's side of the external property window. The window's library
// is not available in this build, so every operation behaves as it does
// whenever the library is missing: nothing happens and the selection is
// empty.
#pragma once
#include <vector>

namespace tavik::properties {
class Properties;
class PropertyManager;
} // namespace tavik::properties

namespace tavik::wendle {

class PropertyWnd {
public:
    // Announce a property manager that comes or goes.
    void add_manager(properties::PropertyManager* manager);
    void remove_manager(properties::PropertyManager* manager);

    // Appends the window's selection to the list; false (the list as it
    // was) when nothing is selected or there is no window.
    bool selection(std::vector<properties::Properties*>& list);
    void select(properties::Properties* node);
    void add_to_selection(properties::Properties* node);
    // Selects the node and shows the window at a screen point.
    void popup_at(properties::Properties* node, int x, int y);
    void clear_selection();
    bool is_available();
};

// The process-wide bridge, made on first use.
PropertyWnd& property_wnd();

} // namespace tavik::wendle
