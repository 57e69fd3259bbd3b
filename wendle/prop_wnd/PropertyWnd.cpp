/*
 * Connects the program to a property window that lives in a shared library, loaded on demand. Impl
 * is both the callback object the window talks to and the keeper of the library handle, its entry
 * function and the registered handlers. Most operations go through load(), which tries the library
 * once and then asks the entry function for the window on each call; add_manager(),
 * remove_manager() and set_text() use interface() instead and so never cause a load. In the other
 * direction, the window's requests arrive at Impl's base class, which runs the lambdas that spread
 * them over the handlers.
 */
#include "wendle/prop_wnd/PropertyWnd.h"

#include <map>
#include <utility>

#include "platform/files/folders.h"
#include "platform/system/dynlib.h"
#include "t/Log.h"
#include "wendle/prop_wnd/ProgramPropertyWndCallback.h"
#include "wendle/properties/PropertyManager.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/PropertyView.h"

namespace tavik::wendle {

namespace {

Logger property_wnd_log("PropertyWnd", kLogInfo, 0);

// A function-local static is built on first use, so the path can be set from other static
// initialisers without depending on their order.
std::string& library_path_override() {
    static std::string path;
    return path;
}

// Holds null until property_wnd() makes a bridge, and again after destroy_property_wnd().
std::unique_ptr<PropertyWnd>& bridge_instance() {
    static std::unique_ptr<PropertyWnd> bridge;
    return bridge;
}

} // namespace

// The base class keeps the nodes and serves the window; this part adds the library's lifetime and
// the handler maps. The lambdas and the window hold its address, so it must stay in one place,
// which the unique_ptr in PropertyWnd ensures.
class PropertyWnd::Impl : public PropertyWndCallback {
public:
    Impl() {
        set_handlers(
            [this](const std::string& text, std::list<std::string>& out) {
                // The map is walked in ascending id order, and all handlers append to the same
                // list, so their answers follow one another. Either half of a pair may be empty
                // and is then skipped. A handler must not remove its own entry while it runs,
                // because the loop still stands on it.
                for (auto& [id, pair] : handlers_a)
                    if (pair.first)
                        pair.first(text, out);
            },
            [this](const std::string& a, const std::string& b) {
                for (auto& [id, pair] : handlers_a)
                    if (pair.second)
                        pair.second(a, b);
            },
            [this](const std::string& a, const std::string& b, std::list<std::string>& out) {
                for (auto& [id, pair] : handlers_b)
                    if (pair.first)
                        pair.first(a, b, out);
            },
            [this](const std::string& a, const std::string& b, const std::string& c,
                   const std::string& d) {
                for (auto& [id, pair] : handlers_b)
                    if (pair.second)
                        pair.second(a, b, c, d);
            });
    }

    ~Impl() override {
        if (library) {
            // The order matters: first events stop flowing to the window, then the window loses
            // its pointer to this object, and the library goes last because the entry function and
            // the window's code live in it. The base destructor runs afterwards and finds no
            // target to call.
            set_target(nullptr);
            if (prop_wnd::PropertyWndInterface* window = interface())
                window->set_callback(nullptr);
            platform::free_library(library);
        }
    }

    // The window, asked of the entry point anew; null without one.
    prop_wnd::PropertyWndInterface* interface() const { return function ? function() : nullptr; }

    // Looks for the library once.
    prop_wnd::PropertyWndInterface* load() {
        if (!load_attempted) {
            // Set before the attempt, so a failed one is not repeated: the bridge stays without a
            // window, and a library path set later has no effect on it.
            load_attempted = true;
            attach();
        }
        return interface();
    }

    void attach() {
        const std::string path = property_wnd_library_path();
        library = platform::load_library(path);
        if (!library) {
            log_text_entry(property_wnd_log, "no property window: ")
                << platform::library_error() << std::endl;
            // Leaving early keeps the entry function null, which makes interface() and so every
            // later load() return null.
            return;
        }
        function = reinterpret_cast<prop_wnd::PropertyWndInterfaceFunction>(
            platform::library_symbol(library, "property_wnd_interface"));
        if (!function) {
            log_text_entry(property_wnd_log, "no property window: ")
                << path << " has no property_wnd_interface" << std::endl;
            // The library stays loaded although it is of no use; its handle is kept and the
            // destructor frees it.
            return;
        }
        prop_wnd::PropertyWndInterface* window = function();
        // The window gets its callback before it becomes the target, so manager events reach it
        // only once it can ask back.
        if (window)
            window->set_callback(this);
        set_target(window);
        if (!window)
            return;
        if (properties::PropertyWndStyleHolder* styles = properties::property_wnd_style_holder())
            styles->set_style_callback([window](const std::string& style) { window->set_style(style); });
        // Hands over a text that set_text() stored while there was no window.
        if (!text.empty())
            window->set_text(text);
    }

    // The node and its namesake in the other global manager.
    static prop_wnd::NodeList with_namesake(properties::Properties* node) {
        prop_wnd::NodeList list{node};
        properties::PropertyManager* common = common_property_manager();
        // A node of the common manager is looked up in the language manager; any other node, also
        // one from a third manager, is looked up in the common one.
        properties::PropertyManager* other =
            node && node->manager() == common ? language_property_manager() : common;
        if (node && other)
            if (const properties::PropertiesPtr found = other->find_properties(node->path()))
                if (found.get() != node)
                    list.push_back(found.get());
        return list;
    }

    platform::LibraryHandle library = nullptr;
    prop_wnd::PropertyWndInterfaceFunction function = nullptr;
    bool open = false;
    bool load_attempted = false;
    // The key is the id given to the caller. The counters only go up, so the id of a removed pair
    // is not handed out again.
    std::map<unsigned, std::pair<ListHandler, PairHandler>> handlers_a;
    unsigned next_a = 0;
    std::map<unsigned, std::pair<PairListHandler, FourHandler>> handlers_b;
    unsigned next_b = 0;
    std::string text;
};

PropertyWnd::PropertyWnd() : impl_(std::make_unique<Impl>()) {}

PropertyWnd::~PropertyWnd() = default;

bool PropertyWnd::is_open() const {
    // Tells which of open() and close() last found a window; nothing here updates it when the
    // window is hidden in another way.
    return impl_->open;
}

void PropertyWnd::open() {
    if (prop_wnd::PropertyWndInterface* window = impl_->load()) {
        impl_->open = true;
        // The nodes are gathered before the window is shown, so it finds a current list when it
        // starts asking for them.
        impl_->refresh();
        window->show();
    }
}

void PropertyWnd::close() {
    // This too goes through load(), so closing can be the call that first looks for the library.
    if (prop_wnd::PropertyWndInterface* window = impl_->load()) {
        impl_->open = false;
        window->hide();
    }
}

bool PropertyWnd::selection(std::vector<properties::Properties*>& list) {
    prop_wnd::PropertyWndInterface* window = impl_->load();
    const prop_wnd::NodeList* selected = window ? window->selection() : nullptr;
    if (!selected || selected->empty())
        return false;
    // The window's own list is copied from, so the caller's list does not depend on it afterwards.
    list.insert(list.end(), selected->begin(), selected->end());
    return true;
}

void PropertyWnd::select(properties::Properties* node) {
    if (prop_wnd::PropertyWndInterface* window = impl_->load())
        window->select(Impl::with_namesake(node));
}

void PropertyWnd::add_to_selection(properties::Properties* node) {
    if (prop_wnd::PropertyWndInterface* window = impl_->load())
        window->add_to_selection(Impl::with_namesake(node));
}

void PropertyWnd::popup_at(properties::Properties* node, int x, int y) {
    if (prop_wnd::PropertyWndInterface* window = impl_->load())
        window->popup_at(Impl::with_namesake(node), x, y);
}

void PropertyWnd::clear_selection() {
    if (prop_wnd::PropertyWndInterface* window = impl_->load())
        window->clear_selection();
}

bool PropertyWnd::is_available() {
    // Asking already loads the library if that was not tried yet.
    return impl_->load() != nullptr;
}

void PropertyWnd::operation_10() {
    if (prop_wnd::PropertyWndInterface* window = impl_->load())
        window->operation_10();
}

void PropertyWnd::operation_11(int value) {
    if (prop_wnd::PropertyWndInterface* window = impl_->load())
        window->operation_11(value);
}

void PropertyWnd::add_manager(properties::PropertyManager* manager) {
    // Uses interface(), so registering a manager does not pull in the library. The callback's node
    // list is not touched here; refresh() picks up the manager's nodes on the next open().
    if (prop_wnd::PropertyWndInterface* window = impl_->interface())
        window->add_manager(manager);
}

void PropertyWnd::remove_manager(properties::PropertyManager* manager) {
    // The window must never read nodes of a manager that is going.
    impl_->forget_manager(manager);
    if (prop_wnd::PropertyWndInterface* window = impl_->interface())
        window->remove_manager(manager);
}

void PropertyWnd::set_text(const std::string& text) {
    impl_->text = text;
    // An empty text is stored but not sent, so a window that already has a text is not called.
    if (text.empty())
        return;
    if (prop_wnd::PropertyWndInterface* window = impl_->interface())
        window->set_text(text);
}

unsigned PropertyWnd::add_handlers_a(ListHandler list, PairHandler notify) {
    // The pair is stored under the current counter, which is raised afterwards: the first call
    // returns 0, the next 1.
    impl_->handlers_a[impl_->next_a] = {std::move(list), std::move(notify)};
    return impl_->next_a++;
}

void PropertyWnd::remove_handlers_a(unsigned id) {
    // An id that is unknown or already removed is ignored.
    impl_->handlers_a.erase(id);
}

unsigned PropertyWnd::add_handlers_b(PairListHandler list, FourHandler notify) {
    impl_->handlers_b[impl_->next_b] = {std::move(list), std::move(notify)};
    return impl_->next_b++;
}

void PropertyWnd::remove_handlers_b(unsigned id) {
    impl_->handlers_b.erase(id);
}

PropertyWndCallback& PropertyWnd::callback() {
    return *impl_;
}

PropertyWnd& property_wnd() {
    if (!bridge_instance())
        bridge_instance() = std::make_unique<PropertyWnd>();
    return *bridge_instance();
}

PropertyWnd* existing_property_wnd() {
    // Lets a caller reach the bridge without creating one.
    return bridge_instance().get();
}

void destroy_property_wnd() {
    // Frees the library through Impl's destructor. A later property_wnd() makes a fresh bridge,
    // which looks for the library again.
    bridge_instance().reset();
}

void set_property_wnd_library_path(const std::string& path) {
    library_path_override() = path;
}

std::string property_wnd_library_path() {
    // An empty override means the default file beside the executable. The path is read when a
    // bridge first loads.
    if (!library_path_override().empty())
        return library_path_override();
    return platform::executable_folder() + "/libproperty_wnd.so";
}

} // namespace tavik::wendle
