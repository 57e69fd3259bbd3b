// The property window as the program sees it: the operations that a
// property window library implements, in its table order. The library's
// one entry point, "property_wnd_interface" (no arguments), answers its
// instance. Program and library are built with one compiler and standard
// library, so texts and containers pass by reference.
#pragma once
#include <string>
#include <vector>

namespace tavik::properties {
class Properties;
class Property;
class PropertyHolder;
class PropertyManager;
} // namespace tavik::properties

namespace tavik::prop_wnd {

class PropertyWndCallback;

using NodeList = std::vector<properties::Properties*>;

class PropertyWndInterface {
public:
    virtual ~PropertyWndInterface() = default;
    // The program's callback; null detaches it (nothing of the library may
    // refer to the program's objects afterwards).
    virtual void set_callback(PropertyWndCallback* callback) = 0;
    // Kept free in the table; never called.
    virtual void reserved() = 0;
    // Selects the nodes and shows the window at a screen point.
    virtual void popup_at(const NodeList& nodes, int x, int y) = 0;
    // The selected nodes, valid until the next call; may be null.
    virtual NodeList* selection() = 0;
    virtual void select(const NodeList& nodes) = 0;
    virtual void add_to_selection(const NodeList& nodes) = 0;
    virtual void clear_selection() = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void operation_10() = 0;
    virtual void operation_11(int value) = 0;
    virtual void on_property_value_changed(properties::Property* property) = 0;
    virtual void on_properties_added(properties::Properties* node) = 0;
    virtual void on_properties_removed(properties::Properties* node) = 0;
    virtual void on_holder_added(properties::PropertyHolder* holder) = 0;
    virtual void on_holder_removed(properties::PropertyHolder* holder) = 0;
    virtual void add_manager(properties::PropertyManager* manager) = 0;
    virtual void remove_manager(properties::PropertyManager* manager) = 0;
    virtual void set_style(const std::string& style) = 0;
    virtual void set_text(const std::string& text) = 0;
};

// The type of the entry point.
using PropertyWndInterfaceFunction = PropertyWndInterface* (*)();

} // namespace tavik::prop_wnd
