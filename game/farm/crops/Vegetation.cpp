/*
 * Runs the life of a plant in a bed: it grows products, gets hungry, is watered, upgraded, damaged
 * and dies. The update method drives two countdowns, one to the next product and one to
 * starvation, and in both a value of zero means that a new period must be drawn. Watering and the
 * daily reset therefore just set them to zero and leave the rest to the next update. Fixed traits
 * come from the property node named by the id, while skills and weather scale the delays through
 * the bed's farm; without a bed or farm the plant stands still. An upgrade is only noted here, to
 * be collected through take_pending_upgrade.
 */
#include "game/farm/crops/Vegetation.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "game/common/PropertyUpdaters.h"
#include "game/context/GameEvents.h"
#include "game/context/GameRoles.h"
#include "game/context/Tips.h"
#include "game/farm/crops/FlyingProduct.h"
#include "game/farm/crops/Product.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/Farm.h"
#include "game/farm/Farmland.h"
#include "game/farm/visuals/Controller.h"
#include "game/farm/Water.h"
#include "game/farm/WayMap.h"
#include "game/farm/WeatherCoefficients.h"
#include "game/items/Equipment.h"
#include "game/items/Inventory.h"
#include "game/items/InventoryManager.h"
#include "game/items/Skills.h"
#include "platform/system/random.h"
#include "t/Stream.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/config/Settings.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/sound/SoundService.h"

namespace tavik::quorvanel {

namespace {

// Adds a half and cuts off the fraction, so 4.5 gives 5 and 4.4 gives 4. This rounds properly for
// values from zero up; the cast cuts negative ones towards zero.
int round_half_up(float v) {
    return static_cast<int>(v + 0.5f);
}

// The first water item (not marked removed) of the inventory, or null.
std::shared_ptr<InventoryItem> first_water(InventoryManager& inventory) {
    InventoryGroup* group = inventory.find_group("water");
    if (!group)
        return nullptr;
    const auto it = group->items().find("water");
    if (it == group->items().end())
        return nullptr;
    for (const auto& item : it->second)
        if (!item->is_removed())
            return item;
    return nullptr;
}

} // namespace

Vegetation::Vegetation() : products_(this) {}

Vegetation::~Vegetation() {
    // The holders' updaters write into this plant: they go first.
    holder_.reset();
    // The products were given a pointer to this plant, so they are emptied while its other fields
    // still exist.
    products_.clear();
}

// The record, little-endian: int32 version 2; the item base record; id;
// image offset (two int32); upgrade_left (float32, an int32 in version 0);
// upgrade_to; min and max product delay, hunger min and max (int32); life,
// life_max (float32); exp_for_pour, price_sell, price_buy (int32); the spare
// text; the products record; product_timer, hunger_left, hunger_total
// (float32); hungry, dead (a byte each); first_product_pending (a byte, from
// version 2).
void Vegetation::write(io::OStream& stream) const {
    io::write_int32(stream, 2);
    InventoryItem::write(stream);
    io::write_string(stream, id_);
    io::write_int32(stream, image_offset_.x);
    io::write_int32(stream, image_offset_.y);
    io::write_float(stream, upgrade_left_);
    io::write_string(stream, upgrade_to_);
    for (const int32_t v : {min_product_delay_, max_product_delay_, hunger_min_, hunger_max_})
        io::write_int32(stream, v);
    io::write_float(stream, life_);
    io::write_float(stream, life_max_);
    for (const int32_t v : {exp_for_pour_, price_sell_, price_buy_})
        io::write_int32(stream, v);
    io::write_string(stream, spare_text_);
    write_products(stream, products_);
    io::write_float(stream, product_timer_);
    io::write_float(stream, hunger_left_);
    io::write_float(stream, hunger_total_);
    io::write_bool(stream, hungry_);
    io::write_bool(stream, dead_);
    io::write_bool(stream, first_product_pending_);
}

void Vegetation::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    InventoryItem::read(stream);
    io::read_string(stream, id_);
    io::read_int32(stream, image_offset_.x);
    io::read_int32(stream, image_offset_.y);
    // Version 0 stored the waterings left as a whole number, so the four bytes must be read as an
    // integer and converted, not read as a float.
    if (version == 0) {
        int32_t left = 0;
        io::read_int32(stream, left);
        upgrade_left_ = static_cast<float>(left);
    } else {
        io::read_float(stream, upgrade_left_);
    }
    io::read_string(stream, upgrade_to_);
    for (int* v : {&min_product_delay_, &max_product_delay_, &hunger_min_, &hunger_max_})
        io::read_int32(stream, *v);
    io::read_float(stream, life_);
    io::read_float(stream, life_max_);
    for (int* v : {&exp_for_pour_, &price_sell_, &price_buy_})
        io::read_int32(stream, *v);
    io::read_string(stream, spare_text_);
    if (stream)
        read_products(stream, products_);
    io::read_float(stream, product_timer_);
    io::read_float(stream, hunger_left_);
    io::read_float(stream, hunger_total_);
    io::read_bool(stream, hungry_);
    io::read_bool(stream, dead_);
    // Older records lack this byte; the flag then keeps the value it had before the read.
    if (version >= 2)
        io::read_bool(stream, first_product_pending_);
    // The pictures follow the id read.
    image_.reset();
    mask_.reset();
    mask_looked_up_ = false;
    waterpot_.reset();
    hunger_overlay_.reset();
    // Comes last because it needs the id. It replaces the offset, delays, hunger range, full life
    // and prices just read with the current property values, while life_ and the timers stay as
    // saved.
    load_properties();
}

std::shared_ptr<wendle::AnimationSpot> Vegetation::create_icon() const {
    return icon_from_skin("root/shop_items/" + id_);
}

// Makes a fresh plant of the same kind with full life; growth, hunger and damage of this one are
// not carried over.
std::shared_ptr<InventoryItem> Vegetation::clone() const {
    auto plant = std::make_shared<Vegetation>();
    plant->reset_to(id_);
    return plant;
}

// Room for plants is counted in beds, not in inventory places: it is full when the current farm
// has no empty bed.
bool Vegetation::is_full(GameRoles* game) const {
    return !game->farmland.current_farm()->has_empty_ridge();
}

// The order matters: clear empties the id, load_properties needs the new one, and full life is
// known only after that. The negative upgrade_left_ makes load_properties take the whole count
// from the property.
void Vegetation::reset_to(const std::string& id) {
    clear();
    id_ = id;
    hunger_overlay_.reset();
    upgrade_left_ = -1.0f;
    load_properties();
    life_ = life_max_;
    products_.reset();
}

// Leaves ridge_ alone, so the plant stays tied to its bed.
void Vegetation::clear() {
    id_.clear();
    upgrade_to_.clear();
    spare_text_.clear();
    image_offset_ = {0, 0};
    upgrade_left_ = -1.0f;
    life_ = life_max_ = 0.0f;
    min_product_delay_ = max_product_delay_ = hunger_min_ = hunger_max_ = 0;
    price_sell_ = price_buy_ = 0;
    exp_for_pour_ = 1;
    image_.reset();
    mask_.reset();
    mask_looked_up_ = false;
    waterpot_.reset();
    product_timer_ = hunger_left_ = hunger_total_ = 0.0f;
    products_.clear();
    hungry_ = dead_ = first_product_pending_ = false;
}

void Vegetation::load_properties() {
    using properties::make_value_updater;
    // The updaters hold raw pointers to this plant's fields, which is why the destructor drops the
    // holder first.
    holder_ =
        std::make_shared<wendle::WendlePropertyHolder>("vegetation", "root/vegetations/" + id_);
    // The values returned are stored too, so an unbound holder still gives
    // the defaults.
    image_offset_ = holder_->get_offset("image_offset", {0, 0}, make_value_updater(&image_offset_));
    // Keeps saved progress but caps it at the property. With a property of 5, a saved 3 stays 3, a
    // saved 8 becomes 5 and a saved -1 becomes 5. The default of -1 turns growth off, since pour
    // counts down only from above zero.
    const auto apply_upgrade = [this] {
        if (static_cast<float>(upgrade_) < upgrade_left_ || upgrade_left_ < 0.0f)
            upgrade_left_ = static_cast<float>(upgrade_);
    };
    upgrade_ = holder_->get_int("upgrade", -1, make_value_updater<int>(&upgrade_, apply_upgrade));
    apply_upgrade();
    upgrade_to_ =
        holder_->get_string("upgrade_to_vegetation", "", make_value_updater(&upgrade_to_));
    min_product_delay_ =
        holder_->get_int("min_product_delay", 5, make_value_updater(&min_product_delay_));
    max_product_delay_ =
        holder_->get_int("max_product_delay", 25, make_value_updater(&max_product_delay_));
    hunger_min_ = holder_->get_int("hunger_min", 25, make_value_updater(&hunger_min_));
    hunger_max_ = holder_->get_int("hunger_max", 70, make_value_updater(&hunger_max_));
    life_max_ = holder_->get_float("life", 10.0f, make_value_updater(&life_max_));
    exp_for_pour_ = holder_->get_int("exp_for_pour", 2, make_value_updater(&exp_for_pour_));
    price_sell_ = holder_->get_int("price_sell", 5, make_value_updater(&price_sell_));
    price_buy_ = holder_->get_int("price_buy", 10, make_value_updater(&price_buy_));
}

// A non-null result also proves that ridge_ and its farm are set, and callers rely on this when
// they follow ridge_ without a check.
GameRoles* Vegetation::game() const {
    Farm* farm = ridge_ ? ridge_->farm() : nullptr;
    return farm ? farm->game() : nullptr;
}

// The top-left corner of the picture: the bed's centre moved by the image offset.
Vegetation::Point Vegetation::plant_point() const {
    const Point base = ridge_ ? ridge_->position() : Point{};
    return {base.x + image_offset_.x, base.y + image_offset_.y};
}

// Linear between the ends: a random value of 0 gives lo and 32767 gives hi. For 5 and 25, a value
// of 16383 gives just under 15.
float Vegetation::draw_between(int lo, int hi) {
    const auto r = static_cast<float>(platform::rand() / 32767.0);
    return r * static_cast<float>(hi - lo) + static_cast<float>(lo);
}

// Has a side effect: it uses up first_product_pending_, so call it only when a new delay is really
// wanted. With limits 5 and 25, skills 0.8 and weather 1 the range is 4 to 20, or 0 to 20 for the
// first product.
float Vegetation::next_product_delay() {
    float f = 1.0f;
    float w = 1.0f;
    if (GameRoles* g = game()) {
        f = g->equipment.skills().value("new_product") *
            g->equipment.skills().value("new_product_specific_" + id_);
        w = g->farmland.weather().product(weather_index(ridge_->farm()->weather_kind()));
    }
    int lo = round_half_up(static_cast<float>(min_product_delay_) * f * w);
    if (first_product_pending_)
        lo = 0;
    const int hi = round_half_up(static_cast<float>(max_product_delay_) * f * w);
    first_product_pending_ = false;
    return draw_between(lo, hi);
}

float Vegetation::hunger_period() {
    float f = 1.0f;
    float w = 1.0f;
    if (GameRoles* g = game()) {
        f = g->equipment.skills().value("hungry");
        w = g->farmland.weather().hungry(weather_index(ridge_->farm()->weather_kind()));
    }
    return draw_between(round_half_up(static_cast<float>(hunger_min_) * f * w),
                        round_half_up(static_cast<float>(hunger_max_) * f * w));
}

void Vegetation::update(float dt) {
    GameRoles* g = game();
    if (dead_ || !g)
        return;
    // While no node is free the product countdown is frozen and goes on from the same value later.
    if (products_.has_free_node()) {
        if (product_timer_ == 0.0f)
            product_timer_ = next_product_delay();
        // A drawn delay of zero falls to zero or below here at once, so the product appears in the
        // same step.
        product_timer_ -= dt;
        if (product_timer_ <= 0.0f) {
            product_timer_ = 0.0f;
            products_.spawn_product();
        }
    }
    // A new period starts after a watering, a daily reset or the spared death below. The event
    // tells whether the last watering was the player's.
    if (hunger_left_ == 0.0f) {
        hungry_ = false;
        hunger_left_ = hunger_total_ = hunger_period();
        g->events.on_vegetation_update(this, poured_by_player_ ? 1 : 0);
    }
    hunger_left_ -= dt;
    const Point anchor = ridge_->position();
    if (hunger_left_ <= 0.0f) {
        dead_ = true;
        // Tested after the time step is taken off, so this branch means that another step of the
        // same length would starve the plant. With dt 0.1 and 0.15 left, 0.05 remains and the
        // plant is spared; zero then starts a new period on the next update.
        g->events.on_vegetation_starved(this);
    } else if (dt >= hunger_left_ && g->tips.is_tip_new("first_vegetation_dead")) {
        // The first death is spared once: the player is told instead.
        const std::string key = ridge_->farm()->tutorial_key();
        g->tips.queue_tutorial(key, "first_vegetation_dead");
        g->tips.set_tutorial_anchor(key, "first_vegetation_dead", anchor);
        // Thirst begins when more than half of the period is gone: with a total of 40, once less
        // than 20 is left. The hungry_ test makes the event fire once per period.
        hunger_left_ = 0.0f;
    } else if (!hungry_ && hunger_total_ * 0.5f > hunger_left_) {
        hungry_ = true;
        g->events.on_vegetation_hunger(this);
        const std::string key = ridge_->farm()->tutorial_key();
        const bool queued = g->tips.queue_tutorial(key, "water");
        g->tips.set_tutorial_anchor(key, "water", anchor);
        // The hint moves to this plant only if the tutorial was really queued.
        if (queued)
            g->farmland.set_hint_vegetation(this);
    }
    products_.update(dt);
}

// Zeroed timers make the next update draw new periods. Growth towards the upgrade is kept, and a
// skill above 1 can lift life over life_max_.
void Vegetation::reset_for_day() {
    products_.clear_products();
    hunger_left_ = hunger_total_ = product_timer_ = 0.0f;
    hungry_ = dead_ = false;
    GameRoles* g = game();
    life_ = life_max_ * (g ? g->equipment.skills().value("vegetation_life") : 1.0f);
    first_product_pending_ = true;
    hunger_overlay_.reset();
}

void Vegetation::pour(bool by_player) {
    // Watering a plant that is not thirsty does nothing, so growth cannot be hurried.
    if (!hungry_)
        return;
    wendle::play_sound("data/sounds/vegetation_pour");
    hungry_ = false;
    hunger_left_ = hunger_total_ = 0.0f;
    // A count of 3 with a skill value of 1.5 takes two waterings: 3, 1.5, 0. From then on the
    // count is no longer above zero, so the upgrade is not noted again.
    if (upgrade_left_ > 0.0f) {
        GameRoles* g = game();
        upgrade_left_ -= g ? g->equipment.skills().value("grow_up") : 1.0f;
        if (upgrade_left_ <= 0.0f)
            pending_upgrade_ = upgrade_to_;
    }
    poured_by_player_ = by_player;
}

void Vegetation::damage(float amount) {
    life_ -= amount;
    GameRoles* g = game();
    if (g)
        g->events.on_vegetation_damaged(this, amount);
    // Life is set to zero and dead_ is raised before the event, so its handler sees the final
    // state.
    if (life_ <= 0.0f) {
        life_ = 0.0f;
        dead_ = true;
        if (g)
            g->events.on_vegetation_killed(this);
    }
}

void Vegetation::new_product() {
    // Drops the running delay, so the next one is drawn afresh after this extra product.
    product_timer_ = 0.0f;
    products_.spawn_product();
}

bool Vegetation::take_pending_upgrade(std::string& id) {
    if (pending_upgrade_.empty())
        return false;
    // Handed out once: the explicit clear is needed because a moved-from string has no guaranteed
    // content.
    id = std::move(pending_upgrade_);
    pending_upgrade_.clear();
    return true;
}

// Returns true only when water was used. A thirsty plant without water reports that and still lets
// its products be gathered, which returns false.
bool Vegetation::on_click(const Point& point, Ridge& ridge, GameRoles* game) {
    const Point base = ridge.position();
    const Point pp{base.x + image_offset_.x, base.y + image_offset_.y};
    Farm* farm = ridge.farm();
    if (hungry_ && hit(point, ridge)) {
        if (const auto water = first_water(game->inventory.inventory_manager(Water()))) {
            water->mark_removed();
            // The local shared pointer keeps the item alive through the purge. The fill level is
            // updated after it, when the used water has left the inventory.
            game->inventory.purge_removed_items();
            pour(true);
            if (farm)
                farm->water_storage().update_fill_level();
            return true;
        }
        game->events.on_no_water(this);
    }
    if (farm && farm->product_capacity() > 0)
        products_.gather_at(point, pp);
    return false;
}

CursorKind Vegetation::hover_action(const Point& point, Ridge& ridge, InventoryManager& inventory) {
    // As a click goes: a thirsty plant with water at hand is watered before
    // any of its products is picked.
    if (hungry_ && hit(point, ridge) && first_water(inventory))
        return CursorKind::pour;
    const Point base = ridge.position();
    const Point pp{base.x + image_offset_.x, base.y + image_offset_.y};
    const Farm* farm = ridge.farm();
    return products_.hover(point, pp) != 0 && farm && farm->product_capacity() > 0
               ? CursorKind::gather_product
               : CursorKind::none;
}

bool Vegetation::hit(const Point& point, const Ridge& ridge) {
    const Point base = ridge.position();
    if (const std::shared_ptr<Velk::Image> m = mask()) {
        const int x = point.x - (base.x + image_offset_.x);
        const int y = point.y - (base.y + image_offset_.y);
        // The bounds are tested first, so GetPixel is not asked for a point outside the mask.
        return x >= 0 && y >= 0 && x < m->GetWidth() && y < m->GetHeight() &&
               m->GetPixel(x, y).alpha > 0;
    }
    const double dx = point.x - base.x;
    const double dy = point.y - base.y;
    // Without a mask, the distance to the bed's centre decides, and the image offset plays no
    // part. An offset of 15 and 20 is exactly 25 away and misses; 24.9 is cut to 24 and hits.
    return static_cast<int>(std::sqrt(dx * dx + dy * dy)) < 25;
}

void Vegetation::drop_product(const Point& start, const std::shared_ptr<Product>& product) {
    Farm* farm = ridge_ ? ridge_->farm() : nullptr;
    if (!farm)
        return;
    WayMap& grid = farm->obstacle_grid();
    // The landing area reaches 200 to each side of the start, and from the bed's row to 200 beyond
    // the start. The last column and row are left out: columns 3 and 8 allow cells 3 to 7.
    const int first_column = grid.world_to_cell(start.x - 200, start.y).cx;
    const int last_column = grid.world_to_cell(start.x + 200, start.y).cx;
    const int first_row = grid.world_to_cell(start.x, ridge_->position().y).cy;
    const int last_row = grid.world_to_cell(start.x, start.y + 200).cy;
    const int columns = last_column - first_column;
    const int rows = last_row - first_row;
    // An empty span has no cell to draw from: the product is lost.
    if (columns <= 0 || rows <= 0)
        return;
    bool found = false;
    WayMap::NodeIndex cell;
    // Twenty random tries at most, so a crowded field cannot hold up the game; if none finds a
    // free cell the product is lost.
    for (int attempt = 0; attempt < 20 && !found; ++attempt) {
        cell.cx = first_column + platform::rand() % columns;
        cell.cy = platform::rand() % rows + first_row;
        found = grid.is_free(cell);
    }
    if (!found)
        return;
    const Point point = grid.cell_to_world(cell);
    product->set_position(point);
    // Marks the landing place on the grid at once. The flying product is given the mark, and it
    // shares its controller with the farm's list.
    const int32_t mark = grid.add_dynamic_obstacle(point, product->radius(product->id()));
    auto controller = std::make_shared<DropProductController>(start, point);
    farm->controllers().push_back(controller);
    farm->add_flying_product(FlyingProduct(mark, controller, product, *this));
}

std::optional<std::pair<Vegetation::Point, math::Dimensions2<int>>> Vegetation::picture_box() {
    if (is_removed())
        return std::nullopt;
    std::shared_ptr<Velk::Image> picture;
    try {
        picture = image();
    } catch (const std::exception&) {
        return std::nullopt; // nothing is drawn
    }
    if (!picture)
        return std::nullopt;
    return std::make_pair(plant_point(), math::Dimensions2<int>{picture->GetWidth(), picture->GetHeight()});
}

std::shared_ptr<Velk::Image> Vegetation::image() {
    if (!image_ && !id_.empty())
        if (wendle::Skin* s = wendle::skin())
            image_ = s->image("root/vegetations/" + id_);
    return image_;
}

// The flag remembers a lookup that found nothing, so a plant without a mask is not searched for on
// each call. It stays unset while there is no skin, so the lookup is tried again later.
std::shared_ptr<Velk::Image> Vegetation::mask() {
    if (!mask_looked_up_ && !id_.empty())
        if (wendle::Skin* s = wendle::skin()) {
            mask_ = s->image_ptr("data/vegetations/" + id_ + "_mask");
            mask_looked_up_ = true;
        }
    return mask_;
}

int32_t Vegetation::draw_order() const {
    return ridge_ ? ridge_->position().y : 0;
}

void Vegetation::make_hunger_overlay() {
    const std::shared_ptr<Velk::Image> picture = image();
    if (!picture)
        return;
    auto overlay = std::make_shared<Velk::MemoryImage>();
    overlay->Create(picture->GetWidth(), picture->GetHeight());
    uint32_t* bits = overlay->GetBits();
    const std::size_t n = static_cast<std::size_t>(overlay->GetWidth()) *
                          static_cast<std::size_t>(overlay->GetHeight());
    // The picture is copied because it is cached and must keep its own colours. A memory image
    // gives up its pixels directly; other kinds are drawn into the overlay.
    if (auto* memory = dynamic_cast<Velk::MemoryImage*>(picture.get())) {
        std::copy(memory->GetBits(), memory->GetBits() + n, bits);
    } else {
        Velk::Graphics g(overlay.get());
        g.SetBlendMode(3);
        g.DrawImage(picture.get(), 0, 0);
    }
    for (std::size_t i = 0; i < n; ++i)
        bits[i] = (bits[i] & 0xff000000u) | 0x00ff0000u;
    overlay->BitsChanged();
    hunger_overlay_ = std::move(overlay);
}

void Vegetation::draw(Velk::Graphics* graphics) {
    const Point pp = plant_point();
    const std::shared_ptr<Velk::Image> picture = image();
    if (picture)
        graphics->DrawImage(picture.get(), pp.x, pp.y);
    if (wendle::settings::draw_veg_masks().value())
        if (const std::shared_ptr<Velk::Image> m = mask()) {
            const Velk::Color colour = graphics->GetColor();
            const bool tint = graphics->GetTintImages();
            graphics->SetTintImages(true);
            graphics->SetColor(Velk::Color(0, 0, 0, 100));
            graphics->DrawImage(m.get(), pp.x, pp.y);
            graphics->SetColor(colour);
            graphics->SetTintImages(tint);
        }
    // The total is zero between a watering and the next update; the test avoids dividing by it.
    if (hunger_total_ > 0.0f) {
        // The tint starts after three quarters of the period. With a total of 40 and 4 left, 0.9
        // has passed, a is 0.45 and the alpha 114; at the very end a reaches 0.75.
        const float a = std::min(1.0f, 3.0f * ((1.0f - hunger_left_ / hunger_total_) - 0.75f));
        if (a > 0.0f) {
            if (!hunger_overlay_)
                make_hunger_overlay();
            if (hunger_overlay_) {
                const Velk::Color colour = graphics->GetColor();
                const bool tint = graphics->GetTintImages();
                graphics->SetTintImages(true);
                graphics->SetColor(Velk::Color(255, 255, 255, static_cast<int>(a * 255.0f)));
                graphics->DrawImage(hunger_overlay_.get(), pp.x, pp.y);
                // Colour and tinting belong to the shared graphics object, so they are put back
                // for whatever is drawn next.
                graphics->SetColor(colour);
                graphics->SetTintImages(tint);
            }
        } else {
            hunger_overlay_.reset();
        }
    }
    products_.draw(graphics, pp);
    // Drawn last, above the products, and centred on the bed, not on the shifted picture.
    if (hungry_ && ridge_) {
        if (!waterpot_)
            if (wendle::Skin* s = wendle::skin())
                waterpot_ = s->image("root/waterpot");
        if (waterpot_)
            graphics->DrawImage(waterpot_.get(), ridge_->position().x - waterpot_->GetWidth() / 2,
                                ridge_->position().y - waterpot_->GetHeight() / 2);
    }
}

} // namespace tavik::quorvanel
