// The program's side of the external property window. The window lives in
// an optional library, "libproperty_wnd.so" in the program folder, looked
// for once per process when a property tool first needs it; from then on
// the program talks to it only through prop_wnd::PropertyWndInterface and
// hands it prop_wnd::PropertyWndCallback (PropertyWndCallback.h). Without
// the library every operation quietly does nothing: the window is never
// open, nothing is selected.
//
// Main thread only.
#pragma once
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace tavik::properties {
class Properties;
class PropertyManager;
} // namespace tavik::properties

namespace tavik::wendle {

class PropertyWndCallback;

// The handlers of the window's list requests and notifications.
using PropertyWndListHandler = std::function<void(const std::string&, std::list<std::string>&)>;
using PropertyWndPairHandler = std::function<void(const std::string&, const std::string&)>;
using PropertyWndPairListHandler =
    std::function<void(const std::string&, const std::string&, std::list<std::string>&)>;
using PropertyWndFourHandler = std::function<void(const std::string&, const std::string&,
                                                  const std::string&, const std::string&)>;

class PropertyWnd {
public:
    // The private part: the callback and the library's state.
    class Impl;

    PropertyWnd();
    // Detaches the callback from the window and frees the library.
    ~PropertyWnd();
    PropertyWnd(const PropertyWnd&) = delete;
    PropertyWnd& operator=(const PropertyWnd&) = delete;

    bool is_open() const;
    // Gathers the nodes of every manager and shows the window.
    void open();
    void close();
    // Appends the window's selection to the list; false (the list as it
    // was) when nothing is selected or there is no window.
    bool selection(std::vector<properties::Properties*>& list);
    // Each with the node and the node of the same path in the other global
    // manager (the language one for a common node, else the common one).
    void select(properties::Properties* node);
    void add_to_selection(properties::Properties* node);
    // Selects and shows the window at a screen point.
    void popup_at(properties::Properties* node, int x, int y);
    void clear_selection();
    // The window exists.
    bool is_available();
    void operation_10();
    void operation_11(int value);

    // A manager that comes or goes. One that goes first leaves the
    // callback's nodes, also without a window.
    void add_manager(properties::PropertyManager* manager);
    void remove_manager(properties::PropertyManager* manager);
    void set_text(const std::string& text);

    // The window's list requests and notifications fan out to handlers,
    // in id order; ids start at 0.
    using ListHandler = PropertyWndListHandler;
    using PairHandler = PropertyWndPairHandler;
    using PairListHandler = PropertyWndPairListHandler;
    using FourHandler = PropertyWndFourHandler;
    unsigned add_handlers_a(ListHandler list, PairHandler notify);
    void remove_handlers_a(unsigned id);
    unsigned add_handlers_b(PairListHandler list, FourHandler notify);
    void remove_handlers_b(unsigned id);

    PropertyWndCallback& callback();

private:
    std::unique_ptr<Impl> impl_;
};

// The process-wide bridge, made on first use (without loading).
PropertyWnd& property_wnd();
// The bridge when one was made, or null.
PropertyWnd* existing_property_wnd();
// Deletes the bridge (the application's destruction).
void destroy_property_wnd();

// Tests: where the library is looked for ("" puts back the program
// folder's); the next bridge made looks there.
void set_property_wnd_library_path(const std::string& path);
std::string property_wnd_library_path();

} // namespace tavik::wendle
