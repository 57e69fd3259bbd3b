/*
 * Keeps a flat list of property nodes and a holder count per node for the property window, and
 * answers the window's calls from these, from the developer registries and from four installed
 * handlers. refresh() builds the list and the counts from the registered managers and subscribes
 * to them; the on_... events then keep both current and pass changes on to the target window. List
 * and counts are shared between threads under lock_, and no event handler holds that lock while it
 * calls the window. The node pointers are raw and own nothing, so a manager that goes must pass
 * through forget_manager() first.
 */
#include "wendle/prop_wnd/ProgramPropertyWndCallback.h"

#include <algorithm>
#include <numeric>
#include <set>

#include "t/Raise.h"
#include "velk/app/VelkAppBase.h"
#include "wendle/config/Settings.h"
#include "wendle/prop_wnd/PropertyWndInfo.h"
#include "wendle/properties/PropertyHolder.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/PropertyView.h"

namespace tavik::wendle {

namespace {

using properties::Properties;

// The window hands over C strings that may be null; building a std::string from null is undefined,
// so null becomes the empty string here.
std::string text_of(const char* text) {
    return text ? std::string(text) : std::string();
}

// A text shorter than the prefix is not an error: compare() then sees fewer characters and reports
// a difference.
bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

void all_managers(std::vector<properties::PropertyManager*>& managers) {
    managers.clear();
    // Null entries are skipped, so callers can use each pointer without testing it.
    if (const PropertyManagerSelecter* selecter = property_manager_selecter())
        for (properties::PropertyManager* m : selecter->entry_managers())
            if (m)
                managers.push_back(m);
}

PropertyWndCallback::PropertyWndCallback() = default;

// The managers hold this object as a raw listener pointer, so it has to leave them before it dies.
// Only managers registered at this moment are reached; one that went earlier was left through
// forget_manager().
PropertyWndCallback::~PropertyWndCallback() {
    std::vector<properties::PropertyManager*> managers;
    all_managers(managers);
    for (properties::PropertyManager* m : managers)
        m->remove_listener(this);
}

int PropertyWndCallback::node_count() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return static_cast<int>(nodes_.size());
}

Properties* PropertyWndCallback::node(int index) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The bounds are tested under the same lock as the read, because a manager event can shrink
    // the list after the caller asked node_count(). A negative index throws just like one past the
    // end.
    if (index < 0 || static_cast<std::size_t>(index) >= nodes_.size())
        throw_exception("invalid vector<T> subscript");
    return nodes_[static_cast<std::size_t>(index)];
}

bool PropertyWndCallback::has_holders(Properties* node) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Being in the map is enough: on_holder_removed() erases an entry when its count reaches zero,
    // so a stored count is at least 1.
    return holder_counts_.count(node) != 0;
}

bool PropertyWndCallback::save_window_pos() {
    return settings::save_window_pos().value();
}

bool PropertyWndCallback::is_wide_screen() {
    const Velk::VelkAppBase* app = Velk::gVelkApp;
    if (!app)
        return false;
    const int w = app->GetWidth(), h = app->GetHeight();
    // Dividing by the greatest common divisor reduces the size to its ratio: 800 x 600 has the
    // divisor 200 and gives 4:3, so false; 1280 x 720 has 80 and gives 16:9, so true. The divisor
    // is 0 only when both sides are 0; that is tested first to avoid dividing by it, and counts as
    // wide.
    const int d = std::gcd(w, h);
    return d == 0 || w / d != 4 || h / d != 3;
}

std::shared_ptr<properties::PropertyValueSelecter>
PropertyWndCallback::value_selecter(const std::string& path, const std::string& name) {
    return properties::property_value_selecter(path, name);
}

std::shared_ptr<properties::PropertyView>
PropertyWndCallback::property_view(const std::string& path, const std::string& name) {
    return properties::property_view(path, name);
}

const properties::PropertyWndStyle* PropertyWndCallback::window_style(const std::string& name) {
    return properties::window_style(name);
}

const properties::PropertyWndStyle* PropertyWndCallback::window_style(const std::string& path,
                                                                      const std::string& name) {
    return properties::window_style(path, name);
}

void PropertyWndCallback::set_value(properties::Property* property, const std::string& text) {
    if (property)
        property->set_value(text);
}

void PropertyWndCallback::copy_properties(const char* source_path, const char* target_path) {
    const std::string s = text_of(source_path), t = text_of(target_path);
    properties::PropertyManager* language = language_property_manager();
    std::vector<Properties*> nodes;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // The loops below work on a copy. Making a node at the destination can come back through
        // on_properties_added(), which appends to nodes_ and would invalidate iterators into it;
        // the recursive lock would not stop that on the same thread.
        nodes = nodes_;
    }
    std::vector<Properties*> collected;
    properties::PropertyManager* target = nullptr;
    for (Properties* node : nodes) {
        const std::string& path = node->path();
        // The character after the prefix must be a slash, so copying "menu/ok" takes
        // "menu/ok/text" but not "menu/ok2". The size is compared first, so the index is read only
        // in a longer path.
        if (starts_with(path, s) && (path.size() == s.size() || path[s.size()] == '/'))
            collected.push_back(node);
        // The first node outside the language manager whose path begins with the target path
        // decides where the copies of non-language nodes go. If none is found, those nodes are
        // skipped below, while language nodes still stay in the language manager.
        if (!target && starts_with(path, t) && node->manager() != language)
            target = node->manager();
    }
    for (Properties* node : collected) {
        properties::PropertyManager* destination =
            node->manager() == language ? language : target;
        if (!destination)
            continue;
        // The part after the source path is hung under the target path: with source "a/b" and
        // target "c/d", node "a/b/e" becomes "c/d/e", and "a/b" itself becomes "c/d".
        properties::PropertyHolder holder(destination, t + node->path().substr(s.size()));
        const properties::PropertiesPtr& copy = holder.properties();
        // Source and destination are the same node when both paths are equal; there is nothing to
        // copy then.
        if (!copy || copy.get() == node)
            continue;
        // The source's list is copied first: adding to the destination may
        // be adding to the source's own manager.
        const Properties::PropertyList list = node->property_list();
        for (const properties::PropertyPtr& p : list) {
            // A property the destination already has is overwritten with the source's effective
            // value; one it lacks is requested through the holder with that value. Properties
            // found only at the destination stay as they are.
            if (const properties::PropertyPtr existing = copy->property(p->name()))
                existing->set_value(p->effective_value());
            else
                holder.get_string(p->name(), p->effective_value());
        }
    }
}

void PropertyWndCallback::remove_properties(const char* path) {
    const std::string p = text_of(path);
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // Only the exact path matches here, unlike in copy_properties(), which also takes the
        // nodes below. The lock is left before the managers are called, since their removal events
        // come back into this object.
        nodes_.erase(std::remove_if(nodes_.begin(), nodes_.end(),
                                    [&](Properties* n) { return n->path() == p; }),
                     nodes_.end());
    }
    std::vector<properties::PropertyManager*> managers;
    all_managers(managers);
    for (properties::PropertyManager* m : managers)
        m->remove_properties(p);
}

void PropertyWndCallback::preview_size(const char* path, const char* name,
                                       const char* manager_file, int* width, int* height,
                                       int* stride, int* format, int mask) {
    // Without an info holder nothing is written, and the caller's output variables keep their
    // values.
    if (const PropertyWndInfoHolder* info = property_wnd_info())
        info->preview_size(text_of(path), text_of(name), text_of(manager_file), width, height,
                           stride, format, mask);
}

void PropertyWndCallback::preview_size(const char* name, int* width, int* height, int* stride,
                                       int* format, int mask) {
    if (const PropertyWndInfoHolder* info = property_wnd_info())
        info->preview_size(text_of(name), width, height, stride, format, mask);
}

int PropertyWndCallback::render_preview(const char* path, const char* name,
                                        const char* manager_file, void* buffer, int capacity,
                                        int mask) {
    const PropertyWndInfoHolder* info = property_wnd_info();
    // The result is 0 without an info holder or a buffer, so the holder is not called with a null
    // buffer.
    return info && buffer ? info->render_preview(text_of(path), text_of(name),
                                                 text_of(manager_file), buffer, capacity, mask)
                          : 0;
}

int PropertyWndCallback::render_preview(const char* name, void* buffer, int capacity,
                                        int mask) {
    const PropertyWndInfoHolder* info = property_wnd_info();
    return info && buffer ? info->render_preview(text_of(name), buffer, capacity, mask) : 0;
}

const std::list<std::string>& PropertyWndCallback::request_strings_1(const std::string& text) {
    // The handler gets this member list to fill, so the strings of the last request must go first.
    // The caller receives a reference to it, which shows new contents after the next request of
    // this kind.
    result_1_.clear();
    if (list_1_)
        list_1_(text, result_1_);
    return result_1_;
}

void PropertyWndCallback::notify_strings_2(const std::string& first, const std::string& second) {
    if (notify_2_)
        notify_2_(first, second);
}

const std::list<std::string>& PropertyWndCallback::request_strings_2(const std::string& first,
                                                                    const std::string& second) {
    // This kind has its own list, so a result of request_strings_1() stays intact while this one
    // is refilled.
    result_2_.clear();
    if (list_2_)
        list_2_(first, second, result_2_);
    return result_2_;
}

void PropertyWndCallback::notify_strings_4(const std::string& first, const std::string& second,
                                           const std::string& third,
                                           const std::string& fourth) {
    if (notify_4_)
        notify_4_(first, second, third, fourth);
}

void PropertyWndCallback::save_all() {
    std::vector<properties::PropertyManager*> managers;
    all_managers(managers);
    for (properties::PropertyManager* m : managers)
        m->save();
}

void PropertyWndCallback::refresh() {
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // The window's every opening runs a refresh; without clearing, a second one would list
        // each node twice and double the counts.
        nodes_.clear();
        holder_counts_.clear();
    }
    std::vector<properties::PropertyManager*> managers;
    all_managers(managers);
    for (properties::PropertyManager* m : managers) {
        {
            std::lock_guard<std::recursive_mutex> guard(lock_);
            for (const properties::PropertiesPtr& node : m->nodes())
                nodes_.push_back(node.get());
            // A node appears here once per holder, so one that is listed three times ends with a
            // count of 3.
            for (Properties* node : m->holder_nodes())
                ++holder_counts_[node];
        }
        m->add_listener(this);
    }
}

void PropertyWndCallback::on_properties_added(Properties& node) {
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // New nodes go to the end, so the path order that refresh() produced does not hold for
        // later additions.
        nodes_.push_back(&node);
    }
    // The atomic pointer is read once into a local, so the pointer that was tested is also the one
    // that is called, even if set_target() runs in between.
    if (prop_wnd::PropertyWndInterface* target = target_)
        target->on_properties_added(&node);
}

void PropertyWndCallback::on_properties_removed(Properties& node) {
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        nodes_.erase(std::remove(nodes_.begin(), nodes_.end(), &node), nodes_.end());
        // The count goes with the node; a later on_holder_removed() for it finds no entry and
        // returns.
        holder_counts_.erase(&node);
    }
    if (prop_wnd::PropertyWndInterface* target = target_)
        target->on_properties_removed(&node);
}

void PropertyWndCallback::on_property_value_changed(properties::Property& property) {
    if (prop_wnd::PropertyWndInterface* target = target_)
        target->on_property_value_changed(&property);
}

void PropertyWndCallback::on_holder_added(properties::PropertyHolder& holder) {
    // A holder without a node changes no count, but the window still hears of it.
    if (Properties* node = holder.properties().get()) {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        ++holder_counts_[node];
    }
    if (prop_wnd::PropertyWndInterface* target = target_)
        target->on_holder_added(&holder);
}

void PropertyWndCallback::on_holder_removed(properties::PropertyHolder& holder) {
    Properties* node = holder.properties().get();
    if (!node)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        const auto it = holder_counts_.find(node);
        // A node with no count was already dropped, by on_properties_removed() or forget_manager()
        // for instance; the window is not told then.
        if (it == holder_counts_.end())
            return;
        // A count of 2 falls to 1 and stays; a count of 1 falls to 0 and is erased, which makes
        // has_holders() false.
        if (--it->second <= 0)
            holder_counts_.erase(it);
    }
    if (prop_wnd::PropertyWndInterface* target = target_)
        target->on_holder_removed(&holder);
}

// Replaces all four handlers at once; an empty one makes its request return an empty list or its
// notification do nothing.
void PropertyWndCallback::set_handlers(ListRequest list_1, PairNotify notify_2,
                                       PairListRequest list_2, FourNotify notify_4) {
    list_1_ = std::move(list_1);
    notify_2_ = std::move(notify_2);
    list_2_ = std::move(list_2);
    notify_4_ = std::move(notify_4);
}

void PropertyWndCallback::forget_manager(properties::PropertyManager* manager) {
    if (!manager)
        return;
    // Listening ends before the nodes are dropped, so that this manager's later events do not put
    // any back.
    manager->remove_listener(this);
    std::set<Properties*> owned;
    for (const properties::PropertiesPtr& node : manager->nodes())
        owned.insert(node.get());
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Nodes are recognised by address among those the manager still owns, so this must run while
    // the manager is alive and has its nodes.
    auto gone = [&](Properties* n) { return owned.count(n) != 0; };
    // Erasing from a map invalidates only the erased iterator, and erase() returns the next one,
    // so the walk can go on.
    for (auto it = holder_counts_.begin(); it != holder_counts_.end();)
        it = gone(it->first) ? holder_counts_.erase(it) : std::next(it);
    nodes_.erase(std::remove_if(nodes_.begin(), nodes_.end(), gone), nodes_.end());
}

} // namespace tavik::wendle
