// The shop items of the two storages, the well and the ridges.
#include <algorithm>

#include <pugixml.hpp>

#include "game/common/LocationData.h"
#include "game/common/ResourceManager.h"
#include "game/farm/crops/Product.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/Storages.h"
#include "game/farm/visuals/ChangeCapacityObject.h"
#include "game/farm/visuals/Obstacle.h"
#include "game/farm/Water.h"
#include "game/farm/WellItem.h"
#include "game/items/InventoryGroup.h"
#include "game/items/InventoryManager.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/shop/ShopItems.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/sound/SoundService.h"
#include "wendle/xml/PugiXmlNodeReader.h"

namespace tavik::quorvanel {
namespace {

// Without a skin the text is empty, so a refresh still completes.
std::wstring skin_text(const std::string& path) {
    wendle::Skin* skin = wendle::skin();
    return skin ? skin->text(path) : std::wstring();
}

// Stops the value where it is and moves it towards the target.
void retarget(AnimatedValue& value, float target, double duration) {
    // The value is read before finish() and set again after it, so the new motion starts where the
    // old one stood and the picture does not jump.
    const float v = value.value();
    value.finish();
    value.set(v);
    value.start(target, static_cast<float>(duration));
}

// The right and bottom edges are excluded: a box at x = 10 with width 5 covers 10 to 14. A box of
// zero size contains nothing.
bool contains(const math::Point2<int>& at, const math::Dimensions2<int>& size,
              const math::Point2<int>& point) {
    return point.x >= at.x && point.y >= at.y && point.x < at.x + size.width &&
           point.y < at.y + size.height;
}

// The picture drawn at (0, 0) into a cleared image of its size, with the
// ratio given; its own position and ratio are kept.
std::shared_ptr<Velk::MemoryImage> snapshot(ChangeCapacityObject& picture, float ratio) {
    auto image = std::make_shared<Velk::MemoryImage>();
    image->Create(picture.size().width, picture.size().height);
    image->Clear();
    const math::Point2<int> position = picture.position();
    const float kept = picture.ratio();
    picture.set_position({0, 0});
    picture.set_ratio(ratio);
    {
        // The inner scope ends the drawing before the picture gets its own position and ratio back
        // and the image is handed out.
        Velk::Graphics g(image.get());
        picture.draw(&g);
    }
    picture.set_position(position);
    picture.set_ratio(kept);
    return image;
}

// Draws the image modulated by white with the alpha value * 255, rounded.
void draw_faded(Velk::Graphics* graphics, Velk::Image* image, const math::Point2<int>& at,
                float value) {
    const Velk::Color colour = graphics->GetColor();
    const bool tint = graphics->GetTintImages();
    graphics->SetTintImages(true);
    // Half a unit is added before the cut to an integer: 0.5 gives 127.5 + 0.5 = 128, and 0.75
    // gives 191.25 + 0.5, cut to 191. The value has to lie between 0 and 1.
    graphics->SetColor(Velk::Color(255, 255, 255, static_cast<int>(value * 255.0f + 0.5f)));
    graphics->DrawImage(image, at.x, at.y);
    graphics->SetColor(colour);
    graphics->SetTintImages(tint);
}

// Tutorials are queued under a key per location, such as "shop_location_1"; without a current
// location nothing is queued.
void queue_shop_tutorial(Game* game, const char* tutorial) {
    const std::string& location = game->current_location();
    if (!location.empty())
        game->tutorials().queue("shop_" + location, tutorial);
}

const StorageShopItem::Kind* box_kind() {
    // Static because each storage item keeps a reference to it. From rest, the offer brightens in
    // (1 - 0.75) * 0.4 = 0.1 and fades back in 0.25 * 2 = 0.5.
    static const StorageShopItem::Kind kind{"product_storage", "root/item_names/@box",
                                            "root/shop_screen_farm/desc/@box", "shop_box", "box",
                                            "data/sounds/box_buy", 0.75f, 0.4f, 2.0f};
    return &kind;
}

const StorageShopItem::Kind* barrel_kind() {
    // The lower rest value is balanced by the rates, so the full motions last as long as the
    // box's: 0.5 * 0.2 = 0.1 to enter and 0.5 * 1 = 0.5 to leave.
    static const StorageShopItem::Kind kind{
        "water_storage", "root/item_names/@barrel", "root/shop_screen_farm/desc/@barrel",
        "shop_barrel",   "barrel",                  "data/sounds/bochka_buy",
        0.5f,            0.2f,                      1.0f};
    return &kind;
}

} // namespace

// Storages.

StorageShopItem::StorageShopItem(Game* game, const Kind& kind)
    : ShopItem(game, kind.kind), k_(kind) {}

StorageShopItem::~StorageShopItem() = default;

// Pictures, offer and hovered index are dropped before the farm is looked at, so without a farm
// the item shows nothing and cannot be bought. Pointers taken from offered() or installed() must
// not be kept across this call.
void StorageShopItem::refresh() {
    offered_.reset();
    icon_.reset();
    hovered_ = -1;
    installed_.clear();
    if (!game()->current_farm())
        return;
    LevelStorage& store = storage();
    name_ = skin_text(k_.item_name);
    description_ = skin_text(k_.desc);
    price_ = buy_price(*game(), store.next_price());
    const int limit = store.level_limit();
    // Installed levels take the indices below n, and level n is the next one for sale. With a
    // limit of 5 and 3 pictures, levels 0 to 2 are installed and level 3 is offered; with 5
    // pictures n reaches the limit and there is no offer.
    const int n = std::min(limit, store.picture_count());
    for (int i = 0; i < n; ++i) {
        std::shared_ptr<ChangeCapacityObject> picture = store.make_picture(store.level(i));
        picture->set_ratio(store.picture_ratio(i));
        picture->set_position(store.level(i).position);
        installed_.push_back(std::move(picture));
    }
    // Without the mark the installed levels still show, but nothing is offered and the item has no
    // icon.
    if (n < limit && game()->has_mark(k_.mark)) {
        queue_shop_tutorial(game(), k_.tutorial);
        offered_ = store.make_picture(store.level(n));
        offered_->set_ratio(0.0f);
        offered_->set_position(store.level(n).position);
        tween_.set(k_.rest);
        // The icon shows the level full, while the offer itself keeps the ratio 0 set above,
        // because the snapshot puts it back. The size and pictures must therefore be ready before
        // this step.
        icon_ = snapshot(*offered_, 1.0f);
    }
}

float StorageShopItem::offer_ratio() const {
    // Maps the tween's span from rest to 1 onto 0 to 1, so the offer fills as it brightens. For
    // the box 0.75 gives 0, 0.875 gives 0.5 and 1 gives 1. The rest value must stay below 1, or
    // this divides by zero.
    return (tween_.value() - k_.rest) / (1.0f - k_.rest);
}

bool StorageShopItem::update(float dt) {
    // Takes up the purchase that buy() left behind. The flag is cleared first, so a purchase made
    // from within the listener stays marked for the next update, and the refresh runs before the
    // listener, which then sees the new pictures and price.
    if (dirty_) {
        dirty_ = false;
        refresh();
        purchased();
    }
    const bool changed = tween_.step(dt);
    if (offered_)
        offered_->set_ratio(offer_ratio());
    // Fills are read again on every update, so changes in the storage show without a refresh. The
    // farm is tested first because storage() goes through it unchecked.
    if (game()->current_farm()) {
        LevelStorage& store = storage();
        for (int i = 0; i < static_cast<int>(installed_.size()); ++i)
            installed_[static_cast<std::size_t>(i)]->set_ratio(store.picture_ratio(i));
    }
    return changed;
}

void StorageShopItem::draw(Velk::Graphics* graphics) {
    for (const auto& picture : installed_)
        picture->draw(graphics);
    if (!offered_)
        return;
    // At full brightness the picture is drawn directly. Below that it goes through a snapshot
    // first, so that all its parts fade together as one image.
    if (tween_.value() >= 1.0f) {
        offered_->draw(graphics);
        return;
    }
    const std::shared_ptr<Velk::MemoryImage> image = snapshot(*offered_, offered_->ratio());
    draw_faded(graphics, image.get(), offered_->position(), tween_.value());
}

void StorageShopItem::add_drawn_boxes(std::vector<Box>& out) const {
    for (const auto& picture : installed_)
        out.push_back({picture->position(), picture->size()});
    if (offered_)
        out.push_back({offered_->position(), offered_->size()});
}

int StorageShopItem::level_at(const Point& point) const {
    // Searched backwards because draw() paints in rising order, so the last picture lies on top. A
    // level that does not react is passed over, and one beneath it can still answer.
    for (int i = static_cast<int>(installed_.size()) - 1; i >= 0; --i) {
        const ChangeCapacityObject& picture = *installed_[static_cast<std::size_t>(i)];
        if (level_reacts(i) && contains(picture.position(), picture.size(), point))
            return i;
    }
    return -1;
}

bool StorageShopItem::on_offer(const Point& point) const {
    return offered_ && contains(offered_->position(), offered_->size(), point);
}

bool StorageShopItem::affordable() const {
    return game()->money() >= price_;
}

bool StorageShopItem::hit_test(const Point& point) {
    // The hovered level is stored even when only the offer is hit, so it always matches the last
    // point tested. The offer's own hover flag is left to on_mouse_move, which has to see it
    // change to start the tween.
    hovered_ = level_at(point);
    return hovered_ >= 0 || on_offer(point);
}

void StorageShopItem::start_enter() {
    // The duration follows the distance left, so an interrupted motion keeps its pace: a box
    // caught at 0.9 needs 0.1 * 0.4 = 0.04 to reach 1.
    retarget(tween_, 1.0f, (1.0 - tween_.value()) * k_.enter_rate);
}

void StorageShopItem::start_leave() {
    // Leaving from 0.9, a box needs (0.9 - 0.75) * 2 = 0.3 to get back to rest.
    retarget(tween_, k_.rest, (tween_.value() - k_.rest) * k_.leave_rate);
}

void StorageShopItem::on_mouse_move(const Point& point) {
    hovered_ = level_at(point);
    const bool on = on_offer(point);
    // Only crossing the offer's edge starts a motion; otherwise each pointer move on it would
    // start the tween anew.
    if (on == offer_hovered_)
        return;
    offer_hovered_ = on;
    if (on)
        start_enter();
    else
        start_leave();
}

void StorageShopItem::on_mouse_leave() {
    if (!offer_hovered_)
        return;
    offer_hovered_ = false;
    start_leave();
}

void StorageShopItem::buy() {
    // The shop offers a purchase only when it is affordable; checked again
    // so that nothing else can buy on credit.
    if (!offered_ || game()->money() < price_)
        return;
    wendle::play_sound(k_.sound);
    game()->add_money(-price_);
    storage().add_level();
    // The rebuild and the listener wait for the next update, so a caller still finds the same
    // pictures when buy() returns.
    dirty_ = true;
}

ProductStorageShopItem::ProductStorageShopItem(Game* game) : StorageShopItem(game, *box_kind()) {}

std::shared_ptr<ShopItem> ProductStorageShopItem::clone() const {
    return std::make_shared<ProductStorageShopItem>(game());
}

// Needs a current farm. refresh() and update() test for one, and buy() needs an offer, which
// refresh() makes only when there is a farm.
LevelStorage& ProductStorageShopItem::storage() const {
    return game()->current_farm()->product_storage();
}

bool ProductStorageShopItem::level_reacts(int) const {
    return game()->day() != 0;
}

bool ProductStorageShopItem::second_offer_open() const {
    // A missing group counts as holding no products.
    InventoryGroup* products = game()->inventory_manager(Product()).find_group("product");
    return products && products->count() > 0;
}

CursorKind ProductStorageShopItem::cursor_kind() const {
    return hovered_level() >= 0 || offer_hovered() ? CursorKind::buy : CursorKind::normal;
}

WaterStorageShopItem::WaterStorageShopItem(Game* game) : StorageShopItem(game, *barrel_kind()) {}

std::shared_ptr<ShopItem> WaterStorageShopItem::clone() const {
    return std::make_shared<WaterStorageShopItem>(game());
}

LevelStorage& WaterStorageShopItem::storage() const {
    return game()->current_farm()->water_storage();
}

// The index must be one of the installed pictures. The ratio is the one last given to the picture
// by refresh, update or refresh_fill, while the farm's water is asked for anew.
bool WaterStorageShopItem::level_reacts(int i) const {
    if (installed()[static_cast<std::size_t>(i)]->ratio() >= 1.0f)
        return false;
    return !Water().is_full(&game()->roles());
}

bool WaterStorageShopItem::second_offer_open() const {
    return !Water().is_full(&game()->roles());
}

bool WaterStorageShopItem::second_offer_affordable() const {
    // Water costs at least 1: a base that rounds down to 0, such as 0.4 with an unchanged skill
    // factor, would otherwise be affordable with no money at all.
    int price = buy_price(*game(), Water().buy_price());
    if (price <= 0)
        price = 1;
    return game()->money() >= price;
}

// Changes only the fills. Unlike refresh() it keeps the pictures, the hover and the running tween,
// so a panel open over the barrels is not disturbed.
void WaterStorageShopItem::refresh_fill() {
    if (!game()->current_farm())
        return;
    LevelStorage& store = storage();
    for (int i = 0; i < static_cast<int>(installed().size()); ++i)
        installed()[static_cast<std::size_t>(i)]->set_ratio(store.picture_ratio(i));
}

bool WaterStorageShopItem::water_on_sale() const {
    const std::shared_ptr<Farm> farm = game()->current_farm();
    GameSession* session = game()->session();
    // Each test guards the next: the session and its user may both be null, and the user is asked
    // last.
    return farm && farm->can_buy_water() && session && session->user() &&
           session->user()->was_shown("can_buy_water");
}

bool WaterStorageShopItem::wants_water_panel() const {
    // Where the offered barrel overlaps an installed one the offer wins, since a click there is
    // meant for the next level.
    return water_on_sale() && hovered_level() >= 0 && !offer_hovered();
}

CursorKind WaterStorageShopItem::cursor_kind() const {
    return water_on_sale() && (hovered_level() >= 0 || offer_hovered()) ? CursorKind::buy
                                                                          : CursorKind::normal;
}

// The well.

WellShopItem::WellShopItem(Game* game)
    : ShopItem(game, "well"), well_(std::make_unique<WellItem>()) {
    // Starts opaque with an empty pail, which is the resting look of an owned well; refresh()
    // lowers the alpha to 0.5 for one that is still for sale.
    alpha_.reset(1.0f);
    pail_.reset(0.0f);
}

WellShopItem::~WellShopItem() = default;

std::shared_ptr<ShopItem> WellShopItem::clone() const {
    return std::make_shared<WellShopItem>(game());
}

bool WellShopItem::is_available(Game* game) {
    const std::shared_ptr<Farm> farm = game->current_farm();
    if (!game->has_mark("shop_well") || !farm || !farm->can_buy_well() ||
        farm->well_name().empty())
        return false;
    // Queued only once all conditions hold, so asking about a well that is not on offer has no
    // side effect.
    queue_shop_tutorial(game, "well");
    return true;
}

void WellShopItem::refresh() {
    const std::shared_ptr<Farm> farm = game()->current_farm();
    // A location without a well offers none.
    if (!farm || farm->well_name().empty())
        return;
    // Reached only when the farm names a well. Until then the id stays empty, and hit_test() and
    // buy() take that as nothing to offer.
    well_id_ = farm->well_name();
    const std::string& pail_id = farm->pail_name();
    description_ = skin_text("root/shop_screen_farm/desc/@" + well_id_);
    name_ = skin_text("root/item_names/@" + well_id_);
    // Must come before the price and the ownership test, because both read the loaded well.
    well_->load(well_id_);
    price_ = buy_price(*game(), well_->buy_price());
    owned_ = game()->inventory_manager(*well_).count_of(*well_) > 0;
    wendle::Skin* skin = wendle::skin();
    picture_ = skin ? skin->image("root/obstacles/" + well_id_) : nullptr;
    position_ = {};
    // The well stands where its obstacle draws on the farm; without such an obstacle it stays at
    // (0, 0).
    if (const std::shared_ptr<Obstacle> obstacle = farm->named_obstacle(well_id_)) {
        position_ = {obstacle->position().x + obstacle->image_offset().x,
                     obstacle->position().y + obstacle->image_offset().y};
    }
    // An owned well keeps the alpha of 1 set by the constructor or by buy().
    if (!owned_)
        alpha_.reset(0.5f);
    const std::string pail_base = "root/" + pail_id;
    pail_background_ = skin ? skin->image(pail_base + "/pail") : nullptr;
    pail_picture_ = std::make_unique<ChangeCapacityObject>(
        pail_background_, skin ? skin->image(pail_base + "/water") : nullptr,
        skin ? skin->image(pail_base + "/mask") : nullptr, well_->pail_height());
    // This is a place in the panel, not an offset from the well; compose_icon() works out the
    // difference.
    pail_position_ = skin ? skin->position("root/game_screen/well_ctrl/" + pail_id) : Point{};
    // The masks were copied from the former pictures, so they are dropped here and hit_test()
    // makes new ones when it needs them.
    well_mask_.reset();
    pail_mask_.reset();
    compose_icon();
}

void WellShopItem::compose_icon() {
    if (!pail_picture_)
        return;
    // The whole well and its pail as they stand on the farm, on every farm:
    // the box around both, whichever side of the well the pail stands on.
    const int well_w = picture_ ? picture_->GetWidth() : 0;
    const int well_h = picture_ ? picture_->GetHeight() : 0;
    const math::Dimensions2<int> pail_size = pail_picture_->size();
    const Point pail{pail_position_.x - position_.x, pail_position_.y - position_.y};
    // The left and top edges fall below 0 only when the pail sticks out on that side. A 100 by 80
    // well at (200, 100) with a 30 by 40 pail at (180, 130) puts the pail at (-20, 30): left is
    // -20, the icon is 120 by 80, the well is drawn at x = 20 and the pail at (0, 30).
    const int left = std::min(0, pail.x), top = std::min(0, pail.y);
    const int w = std::max(well_w, pail.x + pail_size.width) - left;
    const int h = std::max(well_h, pail.y + pail_size.height) - top;
    auto image = std::make_shared<Velk::MemoryImage>();
    image->Create(w, h);
    image->Clear();
    const float kept_ratio = pail_picture_->ratio();
    {
        Velk::Graphics g(image.get());
        if (picture_)
            g.DrawImage(picture_, -left, -top);
        pail_picture_->set_position({pail.x - left, pail.y - top});
        pail_picture_->set_ratio(1.0f);
        pail_picture_->draw(&g);
    }
    // The icon shows a full pail, so the running fill is put back. The position need not be, since
    // draw() sets it each time.
    pail_picture_->set_ratio(kept_ratio);
    pail_picture_->set_position({0, 0});
    icon_ = std::move(image);
}

bool WellShopItem::update(float dt) {
    if (pail_picture_)
        pail_picture_->set_ratio(pail_.value());
    bool changed = pail_.step(dt);
    // An owned well stays opaque, so only its pail still moves.
    if (!owned_ && alpha_.step(dt))
        changed = true;
    return changed;
}

void WellShopItem::add_drawn_boxes(std::vector<Box>& out) const {
    if (!pail_picture_)
        return;
    if (picture_)
        out.push_back({position_, {picture_->GetWidth(), picture_->GetHeight()}});
    out.push_back({pail_position_, pail_picture_->size()});
}

void WellShopItem::draw(Velk::Graphics* graphics) {
    if (!pail_picture_)
        return;
    // Set on each draw because compose_icon() leaves the pail at (0, 0).
    pail_picture_->set_position(pail_position_);
    if (alpha_.value() >= 1.0f) {
        if (picture_)
            graphics->DrawImage(picture_, position_.x, position_.y);
        pail_picture_->draw(graphics);
        return;
    }
    if (picture_)
        draw_faded(graphics, picture_.get(), position_, alpha_.value());
    // Pail and water are first drawn into one image, so that they fade as a whole, like the well's
    // picture.
    const std::shared_ptr<Velk::MemoryImage> pail = snapshot(*pail_picture_, pail_picture_->ratio());
    draw_faded(graphics, pail.get(), pail_position_, alpha_.value());
}

bool WellShopItem::affordable() const {
    return game()->money() >= price_;
}

bool WellShopItem::hit_test(const Point& point) {
    if (well_id_.empty())
        return false;
    if (picture_) {
        // The mask is copied on the first test and kept until the next refresh, so pointer moves
        // do not copy the picture each time.
        if (!well_mask_) {
            well_mask_ = std::make_unique<Velk::MemoryImage>();
            copy_into_memory_image(picture_.get(), *well_mask_);
        }
        if (!is_pixel_transparent(*well_mask_, point.x - position_.x, point.y - position_.y))
            return true;
    }
    if (!pail_background_)
        return false;
    if (!pail_mask_) {
        pail_mask_ = std::make_unique<Velk::MemoryImage>();
        copy_into_memory_image(pail_background_.get(), *pail_mask_);
    }
    // Reached only when the well's own pixels were missed, so either of the two is enough for a
    // hit.
    return !is_pixel_transparent(*pail_mask_, point.x - pail_position_.x,
                                 point.y - pail_position_.y);
}

void WellShopItem::on_mouse_enter() {
    // Both motions last equally long: from rest the alpha needs 0.5 * 0.2 = 0.1 and the pail 1 *
    // 0.1 = 0.1. An owned well only fills its pail.
    if (!owned_)
        retarget(alpha_, 1.0f, (1.0 - alpha_.value()) * 0.2);
    retarget(pail_, 1.0f, (1.0 - pail_.value()) * static_cast<double>(0.1f));
}

void WellShopItem::on_mouse_leave() {
    // From the full look both take 0.5 to go back: the alpha 1 - 0.5, the pail 1 * 0.5.
    if (!owned_)
        retarget(alpha_, 0.5f, alpha_.value() - 0.5);
    retarget(pail_, 0.0f, pail_.value() * 0.5);
}

void WellShopItem::buy() {
    if (owned_ || well_id_.empty() || game()->money() < price_)
        return;
    wendle::play_sound("data/sounds/well_buy");
    game()->add_money(-price_);
    // The game receives a clone, so the item keeps its own well for later refreshes.
    game()->add_item(well_->clone());
    owned_ = true;
    alpha_.reset(1.0f);
    // Called at once, unlike for a storage, because the item already shows its owned look; it
    // comes last so that the listener sees the finished state.
    purchased();
}

// The ridges.

namespace {

// The location's ridge price from the items file; missing or negative
// prices count as 0, so that no purchase pays the player.
int base_ridge_price(const std::string& location) {
    // pugixml answers a missing node or attribute with an empty one, so the chain needs no null
    // checks of its own.
    const pugi::xml_node element = location_items()->find_node("items/ridges/" + location);
    return std::max(0, parse_integer(element.attribute("price").value()));
}

} // namespace

RidgesShopItem::RidgesShopItem(Game* game) : ShopItem(game, "ridges") {}

RidgesShopItem::~RidgesShopItem() = default;

std::shared_ptr<ShopItem> RidgesShopItem::clone() const {
    return std::make_shared<RidgesShopItem>(game());
}

void RidgesShopItem::refresh() {
    // The hovered pointer leads into nodes_, so it is cleared before the places are destroyed. The
    // ridge to buy is forgotten as well and set again below only if it is still offered.
    hovered_ = nullptr;
    ridge_to_buy_ = nullptr;
    nodes_.clear();
    const std::shared_ptr<Farm> farm = game()->current_farm();
    if (!farm)
        return;
    wendle::Skin* skin = wendle::skin();
    name_ = skin ? skin->text("root/item_names/@ridge") : std::wstring();
    description_ = skin ? skin->text("root/shop_screen_farm/desc/@ridge") : std::wstring();
    ridge_price_ = buy_price(*game(), base_ridge_price(farm->location_name()));
    icon_ = skin ? skin->image("root/obstacles/ridge_00") : nullptr;
    for (const std::shared_ptr<Ridge>& ridge : farm->ridges()) {
        const Vegetation* plant = ridge->vegetation();
        // A place with a plant carries what the plant sells for, which sell_plant() later pays
        // out; an empty one carries the ridge price.
        const int price = plant ? sell_price(*game(), plant->sell_price()) : ridge_price_;
        nodes_.push_back(std::make_shared<ShopRidgeNode>(ridge.get(), price, true));
    }
    // Installed places are already in the list, ahead of the offered ones, so hit_test() prefers
    // them where two overlap.
    if (!game()->has_mark("shop_ridges"))
        return;
    queue_shop_tutorial(game(), "new_ridge");
    for (const std::shared_ptr<Ridge>& ridge : farm->offered_ridges()) {
        nodes_.push_back(std::make_shared<ShopRidgeNode>(ridge.get(), ridge_price_, false));
        if (ridge.get() == ridge_on_offer_)
            ridge_to_buy_ = ridge.get();
    }
}

bool RidgesShopItem::hit_test(const Point& point) {
    ShopRidgeNode* hit = nullptr;
    for (const auto& node : nodes_) {
        if (node->hit_test(point)) {
            hit = node.get();
            break;
        }
    }
    // A miss leaves the hovered place as it is; clearing it is the task of on_mouse_leave().
    if (!hit)
        return false;
    if (hit != hovered_) {
        // Has to run before the new place is stored, because it takes the look from the old one
        // and sets the pointer to null. The new place gets its look from on_mouse_enter().
        on_mouse_leave();
        hovered_ = hit;
    }
    // Only an offered place changes the choice, so passing over an installed bed keeps the ridge
    // chosen before.
    if (!hit->is_installed())
        ridge_to_buy_ = hit->ridge();
    return true;
}

bool RidgesShopItem::seeds_affordable() const {
    const std::shared_ptr<Farm> farm = game()->current_farm();
    if (!farm)
        return false;
    for (const std::string& id : farm->buy_vegetation_set()) {
        const int price = seed_price(*game(), id);
        // A seed that cannot be sold comes back as -1, which any balance would cover, so it is
        // ruled out first. The loop ends at the first affordable seed.
        if (price >= 0 && game()->money() >= price)
            return true;
    }
    return false;
}

bool RidgesShopItem::ridge_affordable() const {
    return game()->money() >= ridge_price_;
}

ShopRidgeNode* RidgesShopItem::node_of(const Ridge* ridge) const {
    for (const auto& node : nodes_)
        if (ridge && node->ridge() == ridge)
            return node.get();
    return nullptr;
}

void RidgesShopItem::on_mouse_enter() {
    if (hovered_)
        hovered_->set_hovered();
}

void RidgesShopItem::on_mouse_leave() {
    if (hovered_)
        hovered_->clear_hovered();
    hovered_ = nullptr;
}

bool RidgesShopItem::update(float dt) {
    for (const auto& node : nodes_)
        node->update(dt);
    return false;
}

void RidgesShopItem::draw(Velk::Graphics* graphics) {
    // Two passes, so that no bed covers a plant that reaches over from a neighbouring ridge.
    for (const auto& node : nodes_)
        node->draw_ridge(graphics);
    for (const auto& node : nodes_)
        node->draw_plant(graphics);
}

void RidgesShopItem::add_drawn_boxes(std::vector<Box>& out) const {
    for (const auto& node : nodes_) {
        Ridge* ridge = node->ridge();
        if (const Obstacle* bed = ridge->obstacle().get(); bed && bed->image())
            out.push_back({{bed->position().x + bed->image_offset().x, bed->position().y + bed->image_offset().y},
                           {bed->image()->GetWidth(), bed->image()->GetHeight()}});
        if (Vegetation* plant = ridge->vegetation())
            if (const auto box = plant->picture_box())
                out.push_back({box->first, box->second});
    }
}

CursorKind RidgesShopItem::cursor_kind() const {
    if (!hovered_)
        return CursorKind::normal;
    if (!hovered_->is_installed())
        return CursorKind::buy;
    // For installed beds the mark opens both selling and planting; without it they keep the normal
    // cursor.
    if (!game()->has_mark("shop_vegetation"))
        return CursorKind::normal;
    if (hovered_->ridge()->vegetation())
        return CursorKind::sell;
    const std::shared_ptr<Farm> farm = game()->current_farm();
    // An empty bed invites a purchase only while the farm has seeds to sell.
    return farm && !farm->buy_vegetation_set().empty() ? CursorKind::buy : CursorKind::normal;
}

void RidgesShopItem::buy() {
    // The place is looked up now because each refresh replaces the places. No choice, an installed
    // ridge or too little money all end here with nothing changed.
    const ShopRidgeNode* node = node_of(ridge_to_buy_);
    if (!node || node->is_installed() || game()->money() < node->price())
        return;
    const int price = node->price();
    game()->current_farm()->install_ridge(node->ridge());
    game()->add_money(-price);
    on_mouse_leave();
    // Destroys the places, the one behind node included, so whatever needs node has to come before
    // this call.
    refresh();
    purchased();
}

void RidgesShopItem::sell_plant(Ridge* ridge) {
    // Null for a null ridge as well, so the tests below reach ridge->vegetation() only when there
    // is a ridge.
    const ShopRidgeNode* node = node_of(ridge);
    if (!node || !node->is_installed() || !ridge->vegetation())
        return;
    wendle::play_sound("data/sounds/vegetation_sell");
    // Pays the price fixed at the last refresh. It must be read before the refresh below, which
    // destroys the place and gives the emptied bed the ridge price.
    game()->add_money(node->price());
    ridge->remove_vegetation();
    game()->purge_removed_items();
    on_mouse_leave();
    refresh();
}

void RidgesShopItem::plant_seed(const std::shared_ptr<Vegetation>& seed, Ridge* ridge) {
    const ShopRidgeNode* node = node_of(ridge);
    if (!seed || !node || !node->is_installed() || ridge->vegetation())
        return;
    game()->set_mark("first_vegetation");
    game()->tutorials().queue("shop_location_1", "start_day");
    wendle::play_sound("data/sounds/vegetation_buy");
    // The same seed object goes to the game and to the ridge, and it is told its ridge in turn, so
    // the link runs both ways before the refresh reads the plant.
    game()->add_item(seed);
    ridge->set_vegetation(seed);
    seed->set_ridge(ridge);
    // The same formula as in seed_price(), so the amount taken matches the price quoted there as
    // long as the skill is unchanged.
    game()->add_money(-buy_price(*game(), seed->buy_price()));
    on_mouse_leave();
    refresh();
}

} // namespace tavik::quorvanel
