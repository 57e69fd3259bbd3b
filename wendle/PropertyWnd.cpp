/*
 * Gives each operation an empty body or a false answer, so callers can use the bridge without
 * testing for a window. The selection list is left untouched, and the one shared object holds no
 * state.
 */
#include "wendle/PropertyWnd.h"

namespace tavik::wendle {

void PropertyWnd::add_manager(properties::PropertyManager*) {}

void PropertyWnd::remove_manager(properties::PropertyManager*) {}

bool PropertyWnd::selection(std::vector<properties::Properties*>&) {
    return false;
}

void PropertyWnd::select(properties::Properties*) {}

void PropertyWnd::add_to_selection(properties::Properties*) {}

void PropertyWnd::popup_at(properties::Properties*, int, int) {}

void PropertyWnd::clear_selection() {}

bool PropertyWnd::is_available() {
    return false;
}

PropertyWnd& property_wnd() {
    static PropertyWnd bridge;
    return bridge;
}

} // namespace tavik::wendle
