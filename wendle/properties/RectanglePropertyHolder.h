// Rectangle property holders: a screen rectangle (a control, a spot inside a
// control, a bed on the field) bound to the "position" and "dimensions"
// properties of a node, so that the layout lives in the property files and
// follows live edits. The base is what the developer's overlay and property
// window use; the derived holders also push the values into a control or a
// spot. A holder is in the overlay (when one is registered) from its binding
// to its destruction. Controls and spots outlive their holders.
//
// Reading the stored rectangle of a holder whose node is gone answers
// (0, 0) and 50 x 50, and writing it does nothing.
#pragma once
#include <string>

#include "t/math/Vector2.h"
#include "wendle/properties/WendlePropertyHolder.h"

namespace tavik::wendle {

class BasicSpot;
class Control;

class RectanglePropertyHolderBase : public WendlePropertyHolder {
public:
    using WendlePropertyHolder::WendlePropertyHolder;
    using WendlePropertyHolder::get_dimensions;
    using WendlePropertyHolder::get_position;

    // The stored position and size.
    virtual math::Point2<int> get_position() = 0;
    virtual math::Dimensions2<int> get_dimensions() = 0;
    virtual void set_position(const math::Point2<int>& position) = 0;
    virtual void set_dimensions(const math::Dimensions2<int>& dimensions) = 0;
    // Where the rectangle is on the screen now, and whether it is shown.
    virtual math::Point2<int> current_position() = 0;
    virtual bool is_shown() = 0;
};

class RectanglePropertyHolder : public RectanglePropertyHolderBase {
public:
    // In the common (`common` set) or the language manager; (0, 0), 50 x 50.
    RectanglePropertyHolder(const std::string& path, bool common);
    // A default width or height below 1 becomes 50.
    RectanglePropertyHolder(const std::string& path, const math::Point2<int>& position,
                            const math::Dimensions2<int>& dimensions, bool common);
    // In the manager registered under the id; (0, 0), 50 x 50.
    RectanglePropertyHolder(const std::string& manager_id, const std::string& path);
    RectanglePropertyHolder(const std::string& manager_id, const char* path)
        : RectanglePropertyHolder(manager_id, std::string(path)) {}
    RectanglePropertyHolder(const std::string& path, const math::Point2<int>& position,
                            const math::Dimensions2<int>& dimensions,
                            const std::string& manager_id);
    RectanglePropertyHolder(const std::string& path, const math::Point2<int>& position,
                            const math::Dimensions2<int>& dimensions, const char* manager_id)
        : RectanglePropertyHolder(path, position, dimensions, std::string(manager_id)) {}
    // Leaves the overlay.
    ~RectanglePropertyHolder() override;

    using RectanglePropertyHolderBase::get_dimensions;
    using RectanglePropertyHolderBase::get_position;

    math::Point2<int> get_position() override;
    math::Dimensions2<int> get_dimensions() override;
    // "x; y" (and "width; height") into the property, own or inherited.
    void set_position(const math::Point2<int>& position) override;
    void set_dimensions(const math::Dimensions2<int>& dimensions) override;
    math::Point2<int> current_position() override;
    bool is_shown() override;

protected:
    // Reads "position" and "dimensions" with the control's current values
    // as defaults and the control's setters as their updaters.
    void bind_control_rectangle(Control& control);

private:
    void bind_rectangle(const math::Point2<int>& position,
                        const math::Dimensions2<int>& dimensions);
    void write(const char* name, int first, int second);
};

// Pushes the stored rectangle into a control; the rectangle's defaults are
// the control's own, so a node without them keeps the control where it is.
class PropertyControlHolder : public RectanglePropertyHolder {
public:
    PropertyControlHolder(Control* control, const std::string& path, bool common);
    PropertyControlHolder(Control* control, const std::string& path,
                          const std::string& manager_id);
    PropertyControlHolder(Control* control, const std::string& path, const char* manager_id)
        : PropertyControlHolder(control, path, std::string(manager_id)) {}
    PropertyControlHolder(Control* control, const std::string& path,
                          const math::Point2<int>& position,
                          const math::Dimensions2<int>& dimensions, bool common);
    PropertyControlHolder(Control* control, const std::string& path,
                          const math::Point2<int>& position,
                          const math::Dimensions2<int>& dimensions,
                          const std::string& manager_id);
    ~PropertyControlHolder() override;

    Control* control() const { return control_; }
    void bind_control() { bind_control_rectangle(*control_); }
    math::Point2<int> current_position() override;
    // The control is visible and its screen is the top screen.
    bool is_shown() override;

private:
    Control* control_;
};

// Pushes the stored position (and, unless position-only, size) into a spot
// of a control.
class PropertySpotHolder : public RectanglePropertyHolder {
public:
    PropertySpotHolder(BasicSpot* spot, Control* control, const std::string& path,
                       bool position_only, bool common);
    PropertySpotHolder(BasicSpot* spot, Control* control, const std::string& path,
                       bool position_only, const std::string& manager_id);
    PropertySpotHolder(BasicSpot* spot, Control* control, const std::string& path,
                       bool position_only, const char* manager_id)
        : PropertySpotHolder(spot, control, path, position_only, std::string(manager_id)) {}
    PropertySpotHolder(BasicSpot* spot, Control* control, const std::string& path,
                       bool position_only, const math::Point2<int>& position,
                       const math::Dimensions2<int>& dimensions, const std::string& manager_id);
    ~PropertySpotHolder() override;

    BasicSpot* spot() const { return spot_; }
    Control* control() const { return control_; }
    // The control's screen position plus the spot's offset in it.
    math::Point2<int> current_position() override;
    // The control's screen is the top screen.
    bool is_shown() override;

private:
    void bind_spot(bool position_only);

    BasicSpot* spot_;
    Control* control_;
};

} // namespace tavik::wendle
