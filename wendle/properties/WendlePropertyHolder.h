// The layer's property holder: bound by manager id to a node of a registered
// property manager, with the getters of the framework's compound types. A
// holder of one of the two global managers moves a property that the other
// global manager holds at the same path into its own manager when it reads it.
#pragma once
#include <memory>
#include <string>

#include "t/math/Vector2.h"
#include "velk/graphics/Color.h"
#include "wendle/properties/PropertyHolder.h"

namespace tavik::wendle {

class WendlePropertyHolder : public properties::PropertyHolder {
public:
    // The common manager when `common` is set, else the language manager.
    WendlePropertyHolder(const std::string& path, bool common);
    // The manager registered under the id; unbound when there is none.
    WendlePropertyHolder(const std::string& manager_id, const std::string& path);
    WendlePropertyHolder(const std::string& manager_id, const char* path)
        : WendlePropertyHolder(manager_id, std::string(path)) {}
    // Bound to the manager (registered under the id) at the path.
    WendlePropertyHolder(properties::PropertyManager* manager, const std::string& manager_id,
                         const std::string& path);
    // A linked holder: bound to `node`, registering through `parent`.
    WendlePropertyHolder(WendlePropertyHolder& parent, properties::PropertiesPtr node,
                         const std::string& manager_id);
    ~WendlePropertyHolder() override;

    std::string get_string(const std::string& name, const std::string& default_value,
                           const properties::PropertyValueUpdaterPtr& updater = {}) override;

    // Pairs: the first two numbers of the number list, (0, 0) with fewer.
    math::Point2<int> get_position(const std::string& name, const math::Point2<int>& default_value,
                                   const properties::PropertyValueUpdaterPtr& updater = {});
    math::Dimensions2<int> get_dimensions(const std::string& name,
                                          const math::Dimensions2<int>& default_value,
                                          const properties::PropertyValueUpdaterPtr& updater = {});
    math::Vector2<int> get_offset(const std::string& name, const math::Vector2<int>& default_value,
                                  const properties::PropertyValueUpdaterPtr& updater = {});
    // Red, green, blue as read and alpha from a fourth number or 255;
    // opaque black with fewer than three numbers.
    Velk::Color get_color(const std::string& name, const Velk::Color& default_value,
                          const properties::PropertyValueUpdaterPtr& updater = {});

    const std::string& manager_id() const { return manager_id_; }

    // Moves the property from the other global manager into this holder's.
    void take_over_property(const std::string& name);

private:
    std::string manager_id_;
};

// A holder on the node that the property `name` of H's node names (a base of
// H's node), or empty when there is none.
std::shared_ptr<WendlePropertyHolder> make_linked_holder(WendlePropertyHolder& holder,
                                                         const std::string& name,
                                                         const std::string& default_path);

} // namespace tavik::wendle
