// The farm's well: a field object that fills linearly over fill_time seconds
// of farm time. Taking its water moves it, as far as the storage has room,
// into the inventory, empties it and starts the pause of delay seconds. A
// well with a fill time of zero or less counts as always full. The play
// screen's well control (game/controls/FieldPanels.h) takes the clicks on its
// pail and places it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "game/farm/visuals/VisualObject.h"
#include "t/math/Vector2.h"

namespace Velk {
class Image;
}
namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::quorvanel {

class ChangeCapacityObject;
class Farm;

class Well : public VisualObject {
public:
    // Before reading its record.
    explicit Well(Farm* farm);
    // Empty; the pictures "root/" + pail + "/pail", "/water", "/mask".
    Well(Farm* farm, std::string pail, int delay, int fill_time, int water_capacity,
         int pail_height);
    ~Well() override;
    Well(const Well&) = delete;
    Well& operator=(const Well&) = delete;

    // The pause after a use runs down, then the well fills up over
    // fill_time seconds.
    void update(float dt) override;
    // Between days: full, no pause.
    void day_reset();
    // The pail id: its pictures and "root/game_screen/well_ctrl/" + name.
    const std::string& name() const { return pail_; }
    // water_capacity x elapsed / fill_time, rounded half up.
    int amount() const;
    // elapsed / fill_time; 1 without a fill time.
    float ratio() const;
    void build_pictures();
    // Moves its water, as far as the storage has room, into the game's
    // inventory; nothing when no water would move.
    void take_water();

    // The pail's top left corner on the field; (0, 0) until placed.
    const math::Point2<int>& position() const { return position_; }
    void set_position(const math::Point2<int>& position) { position_ = position; }
    // Its y plus 50.
    int32_t draw_order() const override;
    // The pail at its position.
    void draw(Velk::Graphics* graphics) override;

    Farm* farm() const { return farm_; }
    const std::string& pail() const { return pail_; }
    int delay() const { return delay_; }
    int fill_time() const { return fill_time_; }
    int water_capacity() const { return water_capacity_; }
    int pail_height() const { return pail_height_; }
    float delay_left() const { return delay_left_; }
    float elapsed() const { return elapsed_; }
    ChangeCapacityObject* pail_picture() const { return pail_picture_.get(); }
    // The empty pail's picture, whose opaque pixels take the clicks; null
    // without the pictures.
    const std::shared_ptr<Velk::Image>& pail_image() const { return pail_image_; }

    // Version 0, the name (the pail's), delay, fill_time, water_capacity,
    // pail_height, delay_left, elapsed. Reading takes a non-finite pause or
    // fill as 0, caps the fill at fill_time and builds the pictures.
    void write(io::OStream& stream) const;
    void read(io::IStream& stream);

private:
    Farm* farm_;
    std::string pail_;
    int delay_ = 0;
    int fill_time_ = 0;
    int water_capacity_ = 0;
    int pail_height_ = 0;
    float delay_left_ = 0;
    float elapsed_ = 0;
    math::Point2<int> position_{0, 0};
    std::shared_ptr<Velk::Image> pail_image_;
    std::unique_ptr<ChangeCapacityObject> pail_picture_;
};

} // namespace tavik::quorvanel
