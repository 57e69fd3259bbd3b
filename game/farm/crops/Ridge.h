// A garden bed of a farm: a rectangle of the field on which at most one plant
// grows. It carries the bed's picture (an obstacle whose rectangle is the
// bed's), its property node name, whether its rectangle is marked on the
// farm's way map, and the property holder through which the rectangle and
// picture come from the common properties and follow their changes.
#pragma once
#include <memory>
#include <string>

#include "t/math/Vector2.h"
#include "wendle/properties/RectanglePropertyHolder.h"

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::quorvanel {

class Farm;
class Obstacle;
class Vegetation;

// The property holder of a bed, shown in the developer's overlay only for
// the current location while the farm shop or the play screen is shown.
class RidgeRectangleHolder : public wendle::RectanglePropertyHolder {
public:
    // On the common property manager.
    RidgeRectangleHolder(const std::string& name, const math::Point2<int>& position,
                         const math::Dimensions2<int>& dimensions, const std::string& location);
    // On the common (true) or the language (false) property manager.
    RidgeRectangleHolder(const std::string& name, const math::Point2<int>& position,
                         const math::Dimensions2<int>& dimensions, const std::string& location,
                         bool common);
    ~RidgeRectangleHolder() override;

    const std::string& location() const { return location_; }
    // Shown only for the current location while the farm shop or the play
    // screen is shown.
    bool is_shown() override;

private:
    std::string location_;
};

// The process-wide state that is_shown reads.
void set_current_location(const std::string& location);
void set_farm_shop_shown(bool shown);
void set_play_screen_shown(bool shown);

class Ridge {
public:
    using Point = math::Point2<int>;
    using Size = math::Dimensions2<int>;

    // Empty (before reading a record).
    Ridge();
    // Not in the grid, no plant, farm or holder.
    Ridge(const Point& centre, const Size& dimensions, std::shared_ptr<Obstacle> obstacle,
          const std::string& name);
    ~Ridge();
    Ridge(const Ridge&) = delete;
    Ridge& operator=(const Ridge&) = delete;

    // Sets the farm and a new holder on the node `name`, and declares
    // "position", "dimensions", "image" and "image_offset" on it, whose
    // values move the bed and change its picture.
    void attach(Farm* farm);

    Farm* farm() const { return farm_; }
    // The centre point.
    const Point& position() const { return centre_; }
    const Size& dimensions() const { return dimensions_; }
    const std::shared_ptr<Obstacle>& obstacle() const { return obstacle_; }
    Vegetation* vegetation() const { return vegetation_.get(); }
    const std::shared_ptr<Vegetation>& shared_vegetation() const { return vegetation_; }
    const std::string& name() const { return name_; }
    bool in_grid() const { return in_grid_; }
    RidgeRectangleHolder* holder() const { return holder_.get(); }

    void set_in_grid(bool in_grid) { in_grid_ = in_grid; }
    void set_vegetation(std::shared_ptr<Vegetation> vegetation);
    // Marks the plant removed from its inventory and drops it.
    void remove_vegetation();

    // Moves the bed to the top-left corner p (re-marking the grid when the
    // bed is marked there).
    void set_position(const Point& p);
    // Changes the size keeping the top-left corner.
    void set_dimensions(const Size& d);

    friend void read_ridge(io::IStream& s, Ridge& ridge);

private:
    void unmark();
    void mark();

    Farm* farm_ = nullptr;
    Point centre_;
    Size dimensions_;
    std::shared_ptr<Obstacle> obstacle_;
    std::shared_ptr<Vegetation> vegetation_;
    std::string name_;
    bool in_grid_ = false;
    std::unique_ptr<RidgeRectangleHolder> holder_;
};

// The record: int32 version 0, centre, size, in-grid byte, name, the plant
// as a shared reference (null for an empty bed), then the obstacle record.
void write_ridge(io::OStream& s, const Ridge& ridge);
// Fills the ridge and gives it a new obstacle read from the record. A failed
// read leaves the ridge as it was.
void read_ridge(io::IStream& s, Ridge& ridge);

} // namespace tavik::quorvanel
