// wendle::PropertyWndCallback, the program's side of the window's
// prop_wnd::PropertyWndCallback (PropertyWndCallback.h): the nodes of all
// property managers (gathered by `refresh` and kept up to date by the
// managers' events, which are passed on to the window), their holder counts,
// values, copies and removals, saving, and the developer registries. The one
// instance is the private part of the property window bridge (PropertyWnd).
//
// Manager events may arrive on other threads: the nodes and the holder
// counts are guarded by the callback's lock, and the window is called only
// after the lock is left.
#pragma once
#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "wendle/prop_wnd/PropertyWnd.h"
#include "wendle/prop_wnd/PropertyWndCallback.h"
#include "wendle/prop_wnd/PropertyWndInterface.h"
#include "wendle/properties/PropertyManager.h"

namespace tavik::wendle {

class PropertyWndCallback : public prop_wnd::PropertyWndCallback,
                            public properties::PropertyManagerEvents {
public:
    using ListRequest = PropertyWndListHandler;
    using PairNotify = PropertyWndPairHandler;
    using PairListRequest = PropertyWndPairListHandler;
    using FourNotify = PropertyWndFourHandler;

    PropertyWndCallback();
    // Leaves every registered manager's listeners.
    ~PropertyWndCallback() override;
    PropertyWndCallback(const PropertyWndCallback&) = delete;
    PropertyWndCallback& operator=(const PropertyWndCallback&) = delete;

    // ---- the window's operations
    int node_count() override;
    properties::Properties* node(int index) override;
    bool has_holders(properties::Properties* node) override;
    bool save_window_pos() override;
    // The application's aspect is not 4:3.
    bool is_wide_screen() override;
    std::shared_ptr<properties::PropertyValueSelecter>
    value_selecter(const std::string& path, const std::string& name) override;
    std::shared_ptr<properties::PropertyView> property_view(const std::string& path,
                                                            const std::string& name) override;
    const properties::PropertyWndStyle* window_style(const std::string& name) override;
    const properties::PropertyWndStyle* window_style(const std::string& path,
                                                     const std::string& name) override;
    void set_value(properties::Property* property, const std::string& text) override;
    // Copies the node at the source path and the nodes under it ("/" after
    // the path) to the same places under the target path.
    void copy_properties(const char* source_path, const char* target_path) override;
    // Drops the path's nodes from the list, then every manager removes its
    // node there.
    void remove_properties(const char* path) override;
    void preview_size(const char* path, const char* name, const char* manager_file, int* width,
                      int* height, int* stride, int* format, int mask) override;
    void preview_size(const char* name, int* width, int* height, int* stride, int* format,
                      int mask) override;
    int render_preview(const char* path, const char* name, const char* manager_file,
                       void* buffer, int capacity, int mask) override;
    int render_preview(const char* name, void* buffer, int capacity, int mask) override;
    const std::list<std::string>& request_strings_1(const std::string& text) override;
    void notify_strings_2(const std::string& first, const std::string& second) override;
    const std::list<std::string>& request_strings_2(const std::string& first,
                                                   const std::string& second) override;
    void notify_strings_4(const std::string& first, const std::string& second,
                          const std::string& third, const std::string& fourth) override;
    // Saves every registered manager, in id order.
    void save_all() override;
    // Gathers the nodes of every manager in id order (each in path order)
    // with their holder counts, and listens to every manager.
    void refresh() override;

    // ---- the managers' events, passed on to the window
    void on_properties_added(properties::Properties& node) override;
    void on_properties_removed(properties::Properties& node) override;
    void on_property_value_changed(properties::Property& property) override;
    void on_holder_added(properties::PropertyHolder& holder) override;
    void on_holder_removed(properties::PropertyHolder& holder) override;

    // ---- the bridge's side
    void set_target(prop_wnd::PropertyWndInterface* target) { target_ = target; }
    prop_wnd::PropertyWndInterface* target() const { return target_; }
    void set_handlers(ListRequest list_1, PairNotify notify_2, PairListRequest list_2,
                      FourNotify notify_4);
    // A manager that goes: stop listening to it and drop its nodes and
    // their holder counts.
    void forget_manager(properties::PropertyManager* manager);

private:
    std::atomic<prop_wnd::PropertyWndInterface*> target_{nullptr};
    std::vector<properties::Properties*> nodes_;
    std::map<properties::Properties*, int> holder_counts_;
    std::recursive_mutex lock_;
    ListRequest list_1_;
    PairNotify notify_2_;
    PairListRequest list_2_;
    FourNotify notify_4_;
    std::list<std::string> result_1_;
    std::list<std::string> result_2_;
};

// Every registered property manager in id order (the list is emptied
// first); empty without a selecter.
void all_managers(std::vector<properties::PropertyManager*>& managers);

} // namespace tavik::wendle
