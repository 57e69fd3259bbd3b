// What the property window library sees of the program, in its table order:
// the nodes of every property manager, their values, copies and removals,
// saving, and the developer registries (value selecters, views, styles).
#pragma once
#include <list>
#include <memory>
#include <string>

namespace tavik::properties {
class Properties;
class Property;
class PropertyValueSelecter;
class PropertyView;
struct PropertyWndStyle;
} // namespace tavik::properties

namespace tavik::prop_wnd {

class PropertyWndCallback {
public:
    virtual ~PropertyWndCallback() = default;

    virtual int node_count() = 0;
    // Raises "invalid vector<T> subscript" outside 0 .. node_count - 1.
    virtual properties::Properties* node(int index) = 0;
    virtual bool has_holders(properties::Properties* node) = 0;
    virtual bool save_window_pos() = 0;
    virtual bool is_wide_screen() = 0;
    virtual std::shared_ptr<properties::PropertyValueSelecter>
    value_selecter(const std::string& path, const std::string& name) = 0;
    virtual std::shared_ptr<properties::PropertyView> property_view(const std::string& path,
                                                                    const std::string& name) = 0;
    virtual const properties::PropertyWndStyle* window_style(const std::string& name) = 0;
    virtual const properties::PropertyWndStyle* window_style(const std::string& path,
                                                             const std::string& name) = 0;
    virtual void set_value(properties::Property* property, const std::string& text) = 0;
    virtual void copy_properties(const char* source_path, const char* target_path) = 0;
    virtual void remove_properties(const char* path) = 0;
    // Picture sizes and pixels (32-bit, format 5); outputs stay untouched
    // and rendering answers 0 when there is no picture.
    virtual void preview_size(const char* path, const char* name, const char* manager_file,
                              int* width, int* height, int* stride, int* format, int mask) = 0;
    virtual void preview_size(const char* name, int* width, int* height, int* stride,
                              int* format, int mask) = 0;
    virtual int render_preview(const char* path, const char* name, const char* manager_file,
                               void* buffer, int capacity, int mask) = 0;
    virtual int render_preview(const char* name, void* buffer, int capacity, int mask) = 0;
    virtual const std::list<std::string>& request_strings_1(const std::string& text) = 0;
    virtual void notify_strings_2(const std::string& first, const std::string& second) = 0;
    virtual const std::list<std::string>& request_strings_2(const std::string& first,
                                                           const std::string& second) = 0;
    virtual void notify_strings_4(const std::string& first, const std::string& second,
                                  const std::string& third, const std::string& fourth) = 0;
    virtual void save_all() = 0;
    virtual void refresh() = 0;
};

} // namespace tavik::prop_wnd
