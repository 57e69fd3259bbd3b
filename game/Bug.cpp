/*
 * Keeps a pest's life and reports what happens to it through the game that its farm belongs to.
 * The constructor stores only name, place and farm; init() must follow to load the figures from
 * the "bugs" data. Without a farm or game, hits still cost life but are not reported, and no
 * tutorial is queued.
 */
#include "game/Bug.h"

#include "game/Farm.h"
#include "game/Game.h"
#include "properties/PropertyManager.h"
#include "properties/PropertyManagerSelecter.h"
#include "properties/WendlePropertyHolder.h"
#include "t/Exception.h"
#include "t/Raise.h"

namespace tavik::quorvanel {

Bug::Bug(std::string name, const math::Point2<float>& position, Farm* farm)
    : name_(std::move(name)), position_(position), farm_(farm) {}

Bug::~Bug() = default;

// Until this has run life_ is 0, so is_removable() already answers true.
void Bug::init() {
    const std::string path = "root/bugs/" + name_;
    properties::PropertyManager* manager = wendle::property_manager("bugs");
    if (!manager || !manager->find_properties(path))
        raise(TAVIK_SITE("tavik::quorvanel::Bug::init"), Exception("Bug data not found: " + path));
    holder_ = std::make_shared<wendle::WendlePropertyHolder>("bugs", path);
    life_ = holder_->get_float("life", 5.0f);
    exp_ = holder_->get_int("exp", 5);
    click_radius_ = holder_->get_int("click_radius", 25);
}

void Bug::update(float) {}

void Bug::hit(float damage) {
    // The life is lowered before the event, so listeners see the new value; it may fall below 0.
    life_ -= damage;
    if (Game* game = farm_ ? farm_->game() : nullptr)
        game->events().on_bug_hit(this, damage);
}

void Bug::show_tutorial() {
    Game* game = farm_ ? farm_->game() : nullptr;
    if (!game)
        return;
    const std::string key = "farm_" + farm_->location_name();
    game->tutorials().queue(key, "bug");
    game->tutorials().set_anchor(
        key, "bug", {static_cast<int>(position_.x + 0.5f), static_cast<int>(position_.y + 0.5f)});
}

int32_t Bug::draw_order() const {
    return static_cast<int32_t>(position_.y);
}

void Bug::draw(Velk::Graphics*) {}

} // namespace tavik::quorvanel
