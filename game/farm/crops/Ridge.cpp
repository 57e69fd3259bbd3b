/*
 * Keeps a garden bed's rectangle in step in three places: the bed's own centre and size, its
 * obstacle picture, and the marks on the farm's obstacle grid. Property values come in through
 * updaters that call the setters, and each setter takes the old marks off before the obstacle
 * changes and puts new ones on afterwards. The plant is held by shared pointer and points back at
 * its bed, so that link is cut when the bed goes. Reading a record sets neither farm nor holder;
 * attach does that. One process-wide state decides whether a bed's holder is shown.
 */
#include "game/farm/crops/Ridge.h"

#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/visuals/Obstacle.h"
#include "game/farm/WayMap.h"
#include "game/saving/StreamBindings.h"
#include "t/Stream.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/ValueUpdater.h"

namespace tavik::quorvanel {

namespace {

struct ShownState {
    std::string location;
    bool farm_shop = false;
    bool play_screen = false;
};

// One state serves all holders. As a function-local static it is built on first use, so the
// setters work even during start-up of other static objects.
ShownState& shown_state() {
    static ShownState state;
    return state;
}

} // namespace

void set_current_location(const std::string& location) {
    shown_state().location = location;
}

void set_farm_shop_shown(bool shown) {
    shown_state().farm_shop = shown;
}

void set_play_screen_shown(bool shown) {
    shown_state().play_screen = shown;
}

RidgeRectangleHolder::RidgeRectangleHolder(const std::string& name,
                                           const math::Point2<int>& position,
                                           const math::Dimensions2<int>& dimensions,
                                           const std::string& location)
    : RidgeRectangleHolder(name, position, dimensions, location, true) {}

RidgeRectangleHolder::RidgeRectangleHolder(const std::string& name,
                                           const math::Point2<int>& position,
                                           const math::Dimensions2<int>& dimensions,
                                           const std::string& location, bool common)
    : wendle::RectanglePropertyHolder(name, position, dimensions,
                                      common ? wendle::kCommonPropertyManagerId
                                             : wendle::kLangPropertyManagerId),
      location_(location) {}

RidgeRectangleHolder::~RidgeRectangleHolder() = default;

bool RidgeRectangleHolder::is_shown() {
    const ShownState& state = shown_state();
    return location_ == state.location && (state.farm_shop || state.play_screen);
}

Ridge::Ridge() = default;

Ridge::Ridge(const Point& centre, const Size& dimensions, std::shared_ptr<Obstacle> obstacle,
             const std::string& name)
    : centre_(centre), dimensions_(dimensions), obstacle_(std::move(obstacle)), name_(name) {}

Ridge::~Ridge() {
    // The holder goes first: its updaters point at this ridge.
    holder_.reset();
    // The plant may outlive the bed through other shared pointers, so its back pointer must not be
    // left dangling. A plant that already points at another bed is left alone.
    if (vegetation_ && vegetation_->ridge() == this)
        vegetation_->set_ridge(nullptr);
}

void Ridge::attach(Farm* farm) {
    farm_ = farm;
    // Dropped before the new holder is built; plain assignment would have two holders on the same
    // node name alive for a moment.
    holder_.reset();
    holder_ = std::make_unique<RidgeRectangleHolder>(name_, centre_, dimensions_,
                                                     farm ? farm->location_name() : std::string());
    using properties::PropertyValueUpdater;
    holder_->get_position("position", centre_,
                          std::make_shared<PropertyValueUpdater<math::Point2<int>>>(
                              [this](const math::Point2<int>& p) { set_position(p); }));
    holder_->get_dimensions("dimensions", dimensions_,
                            std::make_shared<PropertyValueUpdater<math::Dimensions2<int>>>(
                                [this](const math::Dimensions2<int>& d) { set_dimensions(d); }));
    // Without an obstacle there is no picture to change, so the two image properties are not
    // declared. The updaters below look up obstacle_ when they run, so they follow an obstacle
    // replaced later.
    if (!obstacle_)
        return;
    holder_->get_string("image", obstacle_->name(),
                        std::make_shared<PropertyValueUpdater<std::string>>(
                            [this](const std::string& image) { obstacle_->set_name(image); }));
    holder_->get_offset("image_offset", {0, 0},
                        std::make_shared<PropertyValueUpdater<math::Vector2<int>>>(
                            [this](const math::Vector2<int>& offset) {
                                obstacle_->set_image_offset({offset.x, offset.y});
                            }));
}

// Stores the reference and nothing more: the plant's own pointer to its bed is not changed here.
void Ridge::set_vegetation(std::shared_ptr<Vegetation> vegetation) {
    vegetation_ = std::move(vegetation);
}

void Ridge::remove_vegetation() {
    if (!vegetation_)
        return;
    // The flag is set before the reference is dropped, so that other holders of the same plant can
    // see it is gone.
    vegetation_->mark_removed();
    if (vegetation_->ridge() == this)
        vegetation_->set_ridge(nullptr);
    vegetation_.reset();
}

// Works from the obstacle's current rectangle, so it must run before the obstacle is moved or
// resized; mark must run after.
void Ridge::unmark() {
    if (in_grid_ && farm_ && obstacle_)
        farm_->obstacle_grid().remove_rect(obstacle_->position(), obstacle_->size().width,
                                           obstacle_->size().height);
}

void Ridge::mark() {
    if (in_grid_ && farm_ && obstacle_)
        farm_->obstacle_grid().add_rect(obstacle_->position(), obstacle_->size().width,
                                        obstacle_->size().height);
}

void Ridge::set_position(const Point& p) {
    centre_ = {p.x + dimensions_.width / 2, p.y + dimensions_.height / 2};
    unmark();
    if (obstacle_)
        obstacle_->set_position(p);
    mark();
}

// The corner is worked out from the old size before that is overwritten. With centre x 50 and
// width 21 the left edge is 40; a new width of 30 puts the centre at 55.
void Ridge::set_dimensions(const Size& d) {
    const int left = centre_.x - dimensions_.width / 2;
    const int top = centre_.y - dimensions_.height / 2;
    dimensions_ = d;
    centre_ = {left + d.width / 2, top + d.height / 2};
    unmark();
    if (obstacle_)
        obstacle_->set_size(d);
    mark();
}

void write_ridge(io::OStream& s, const Ridge& ridge) {
    io::write_int32(s, 0);
    io::write_int32(s, ridge.position().x);
    io::write_int32(s, ridge.position().y);
    io::write_int32(s, ridge.dimensions().width);
    io::write_int32(s, ridge.dimensions().height);
    io::write_bool(s, ridge.in_grid());
    io::write_string(s, ridge.name());
    write_item(s, std::static_pointer_cast<InventoryItem>(ridge.shared_vegetation()));
    // A bed always has its picture; an empty one is written as a default.
    write_obstacle(s, ridge.obstacle() ? *ridge.obstacle() : Obstacle());
}

// Everything is read into locals first and stored at the end, so a failure halfway leaves the bed
// unchanged.
void read_ridge(io::IStream& s, Ridge& ridge) {
    int32_t version = 0;
    Ridge::Point centre;
    Ridge::Size size;
    bool in_grid = false;
    std::string name;
    std::shared_ptr<InventoryItem> item;
    io::read_int32(s, version);
    io::read_int32(s, centre.x);
    io::read_int32(s, centre.y);
    io::read_int32(s, size.width);
    io::read_int32(s, size.height);
    io::read_bool(s, in_grid);
    io::read_string(s, name);
    // The plant is read only once the position and size have passed their checks.
    if (check_field_point(s, centre.x, centre.y, "ridge position") &&
        check_field_size(s, size.width, size.height, "ridge size"))
        read_item(s, item);
    auto obstacle = std::make_shared<Obstacle>();
    if (s)
        read_obstacle(s, *obstacle);
    if (s.fail())
        return;
    ridge.centre_ = centre;
    ridge.dimensions_ = size;
    ridge.in_grid_ = in_grid;
    ridge.name_ = name;
    // An item that is not a plant casts to null and leaves the bed empty.
    ridge.vegetation_ = std::dynamic_pointer_cast<Vegetation>(item);
    ridge.obstacle_ = std::move(obstacle);
}

} // namespace tavik::quorvanel
