// The program's side of the external property window. The window's library
// is not available in this build, so every announcement does nothing, as it
// does whenever the library is missing.
#pragma once

namespace tavik::properties {
class PropertyManager;
}

namespace tavik::wendle {

class PropertyWnd {
public:
    // Announce a property manager that comes or goes.
    void add_manager(properties::PropertyManager* manager);
    void remove_manager(properties::PropertyManager* manager);
    // The window itself: never open without the library.
    bool is_open() const { return false; }
    void open() {}
    void close() {}
};

// The process-wide bridge, made on first use.
PropertyWnd& property_wnd();

} // namespace tavik::wendle
