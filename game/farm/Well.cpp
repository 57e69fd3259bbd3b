/*
 * Runs a pail that fills with time and hands its water over as inventory items. The update step
 * runs down the pause first and only then adds to the elapsed time, from which the ratio and the
 * amount are derived; taking water uses that amount, zeroes the elapsed time and starts the pause
 * again. The pictures are optional: without them only the drawing is skipped.
 */
#include "game/farm/Well.h"

#include <algorithm>
#include <cmath>

#include "game/common/Rounding.h"
#include "game/context/GameRoles.h"
#include "game/farm/Farm.h"
#include "game/farm/visuals/ChangeCapacityObject.h"
#include "game/farm/Water.h"
#include "game/items/Inventory.h"
#include "game/items/ItemCreator.h"
#include "t/Stream.h"
#include "velk/graphics/Image.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/sound/SoundService.h"

namespace tavik::quorvanel {

Well::Well(Farm* farm) : farm_(farm) {}

Well::Well(Farm* farm, std::string pail, int delay, int fill_time, int water_capacity,
           int pail_height)
    : farm_(farm), pail_(std::move(pail)), delay_(delay), fill_time_(fill_time),
      water_capacity_(water_capacity), pail_height_(pail_height) {
    build_pictures();
}

Well::~Well() = default;

float Well::ratio() const {
    // Without a fill time the well counts as always full.
    if (fill_time_ <= 0)
        return 1.0f;
    return elapsed_ / static_cast<float>(fill_time_);
}

int Well::amount() const {
    if (fill_time_ <= 0)
        return water_capacity_;
    // With a capacity of 5 and a fill time of 10, 5 elapsed seconds give 2.5 and so an amount of
    // 3.
    return round_half_up(static_cast<float>(water_capacity_) * ratio());
}

void Well::build_pictures() {
    // Both are dropped first, so a missing skin, pail id or picture leaves none rather than the
    // previous pail's.
    pail_picture_.reset();
    pail_image_.reset();
    wendle::Skin* skin = wendle::skin();
    if (!skin || pail_.empty())
        return;
    const std::string base = "root/" + pail_;
    auto background = skin->resource_image(base + "/pail");
    auto content = skin->resource_image(base + "/water");
    auto mask = skin->resource_image(base + "/mask");
    if (!background || !content || !mask)
        return;
    pail_picture_ = std::make_unique<ChangeCapacityObject>(background, content, mask, pail_height_);
    pail_image_ = background;
    pail_picture_->set_ratio(ratio());
}

void Well::update(float dt) {
    if (pail_picture_)
        pail_picture_->set_position(position_);
    // The step that ends the pause adds nothing to the fill, and its excess is not carried over:
    // 0.1 left and a dt of 0.5 give -0.4, and filling starts with the next update.
    if (delay_left_ > 0.0f) {
        delay_left_ -= dt;
        return;
    }
    elapsed_ = std::min(elapsed_ + dt, static_cast<float>(std::max(fill_time_, 0)));
    if (pail_picture_)
        pail_picture_->set_ratio(ratio());
}

void Well::day_reset() {
    elapsed_ = static_cast<float>(std::max(fill_time_, 0));
    delay_left_ = 0;
    if (pail_picture_)
        pail_picture_->set_ratio(1.0f);
}

int32_t Well::draw_order() const {
    return position_.y + 50;
}

void Well::draw(Velk::Graphics* graphics) {
    if (!pail_picture_)
        return;
    pail_picture_->set_position(position_);
    pail_picture_->draw(graphics);
}

void Well::take_water() {
    GameRoles* game = farm_ ? farm_->game() : nullptr;
    if (!game)
        return;
    const Water like;
    const int room =
        farm_->water_capacity() - game->inventory.inventory_manager(like).count_of(like);
    // A full storage leaves no room, so the call returns below without emptying the well or
    // starting the pause.
    const int n = std::min(amount(), room);
    if (n <= 0)
        return;
    for (int i = 0; i < n; ++i) {
        std::shared_ptr<InventoryItem> water = game->inventory.item_creator().create(like.id());
        if (!water)
            water = std::make_shared<Water>();
        game->inventory.add_item(water);
    }
    // The whole fill goes, even water that found no room: with an amount of 8 and room for 3, 3
    // items are added and the other 5 are lost.
    elapsed_ = 0;
    delay_left_ = static_cast<float>(delay_);
    if (pail_picture_)
        pail_picture_->set_ratio(0.0f);
    farm_->water_storage().update_fill_level();
    wendle::play_sound("data/sounds/well_use");
}

void Well::write(io::OStream& stream) const {
    io::write_int32(stream, 0);
    io::write_string(stream, pail_);
    io::write_int32(stream, delay_);
    io::write_int32(stream, fill_time_);
    io::write_int32(stream, water_capacity_);
    io::write_int32(stream, pail_height_);
    io::write_float(stream, delay_left_);
    io::write_float(stream, elapsed_);
}

void Well::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    io::read_string(stream, pail_);
    io::read_int32(stream, delay_);
    io::read_int32(stream, fill_time_);
    io::read_int32(stream, water_capacity_);
    io::read_int32(stream, pail_height_);
    io::read_float(stream, delay_left_);
    io::read_float(stream, elapsed_);
    if (!std::isfinite(delay_left_))
        delay_left_ = 0;
    // Must come before the cap below, since std::min would let a NaN in its first argument
    // through.
    if (!std::isfinite(elapsed_))
        elapsed_ = 0;
    elapsed_ = std::min(elapsed_, static_cast<float>(std::max(fill_time_, 0)));
    // The picture takes its level from ratio(), so it is built after the fill is corrected, and
    // not at all from a failed stream.
    if (stream)
        build_pictures();
}

} // namespace tavik::quorvanel
