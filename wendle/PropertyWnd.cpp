#include "wendle/PropertyWnd.h"

namespace tavik::wendle {

void PropertyWnd::add_manager(properties::PropertyManager*) {}

void PropertyWnd::remove_manager(properties::PropertyManager*) {}

PropertyWnd& property_wnd() {
    static PropertyWnd bridge;
    return bridge;
}

} // namespace tavik::wendle
