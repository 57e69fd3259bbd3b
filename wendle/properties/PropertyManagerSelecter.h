// The registry of the program's property managers by id, with the holders
// made for each id, and the global access to it. Main thread only.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavik::properties {
class PropertyManager;
class PropertyHolder;
} // namespace tavik::properties

namespace tavik::wendle {

class WendlePropertyManager;

// Ids of the two global managers.
inline constexpr const char* kCommonPropertyManagerId = "common_property_manager_id";
inline constexpr const char* kLangPropertyManagerId = "lang_property_manager_id";

class PropertyManagerSelecter {
public:
    PropertyManagerSelecter();
    virtual ~PropertyManagerSelecter();

    PropertyManagerSelecter(const PropertyManagerSelecter&) = delete;
    PropertyManagerSelecter& operator=(const PropertyManagerSelecter&) = delete;

    // Loads the file into a new manager and registers it under the id,
    // replacing the manager the id had. Load errors propagate and leave the
    // registry as it was.
    virtual void register_property_manager(const std::string& id, const std::string& file_name);
    // Drops the id's holders and its manager.
    virtual void unregister_property_manager(const std::string& id);

    // The id's manager; null for an id that is not registered, except that
    // the empty id gives the process's default manager (empty, read-only).
    properties::PropertyManager* get_property_manager(const std::string& id) const;
    // The id's holder for the path, made on first request. For an id that
    // is not registered, an empty pointer that callers only read.
    std::shared_ptr<properties::PropertyHolder>& get_property_holder(const std::string& path,
                                                                     const std::string& id);
    // The id registered for the file, or "".
    std::string manager_id_for_file(const std::string& file_name) const;
    // The manager of every entry, in ascending id order.
    std::vector<properties::PropertyManager*> entry_managers() const;
    // Every manager in registration order, also the ones an id replaced.
    std::size_t manager_count() const { return managers_.size(); }

    // Every manager closes its file and never writes it; managers
    // registered later are read-only at once.
    void close_files();

private:
    struct Entry {
        std::map<std::string, std::shared_ptr<properties::PropertyHolder>> holders;
        properties::PropertyManager* manager = nullptr;
        std::shared_ptr<WendlePropertyManager> owner;
    };

    std::vector<std::shared_ptr<WendlePropertyManager>> managers_;
    std::map<std::string, Entry> entries_;
    std::map<std::string, std::string> file_ids_;
    bool release_ = false;
};

// The process-wide selecter, or null.
PropertyManagerSelecter* property_manager_selecter();
void set_property_manager_selecter(std::shared_ptr<PropertyManagerSelecter> selecter);
// The managers registered under the two global ids; null without a selecter.
properties::PropertyManager* common_property_manager();
properties::PropertyManager* language_property_manager();
properties::PropertyManager* property_manager(const std::string& id);
inline properties::PropertyManager* property_manager(const char* id) {
    return property_manager(std::string(id));
}
// The common manager when `common` is set, else the language manager.
properties::PropertyManager* property_manager(bool common);

} // namespace tavik::wendle
