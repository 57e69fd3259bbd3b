/*
 * Puts button groups for storages and the well on the shop panel and keeps them in step with the
 * offer, the player's money and ownership. attach builds the groups; after that, update compares
 * the money with the last amount seen and swaps the backgrounds when it differs. A click on a
 * group's button goes through the panel's open_item_panel, and for storages a flag raised during
 * that call tells on_click and create_panel which button was pressed. The button callbacks use the
 * controls object and its stored panel pointer, so both must still exist when a click arrives.
 */
#include "game/controls/shop/ShopItemControls.h"

#include <utility>

#include "game/common/NumberFormat.h"
#include "game/common/ResourceManager.h"
#include "game/controls/shop/ControlsHolder.h"
#include "game/controls/shop/ShopPanel.h"
#include "game/farm/visuals/ChangeCapacityObject.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/SessionScreens.h"
#include "t/TextParameters.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/text/TextSpotProp.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/WendlePropertyHolder.h"

namespace tavik::quorvanel {

namespace {

constexpr const char* kDelimiter = "root/delimiter/@text";

// Ends in a slash so that callers can append the group's own path: location_1 with the box labels
// gives root/locations/location_1/shop_control/click_obj_buttons/product_storage/sell_prod.
std::string buttons_node(const std::string& location) {
    return "root/locations/" + location + "/shop_control/click_obj_buttons/";
}

// A plain price is bare digits; otherwise format_number gets the delimiter. Without a skin the
// label is empty.
std::wstring price_label(int price, bool plain) {
    TextParameters parameters;
    parameters[L"%price%"] = plain ? std::to_wstring(price) : format_number(price, kDelimiter);
    wendle::Skin* skin = wendle::skin();
    return skin ? skin->text_with_parameters("root/shop_screen_farm/price/@text", parameters)
                : std::wstring();
}

std::shared_ptr<Velk::Image> group_background(wendle::WendlePropertyHolder& node,
                                              bool affordable) {
    const std::string name = node.get_string(affordable ? "buy_img" : "cant_buy_img", "");
    return name.empty() ? nullptr : ResourceManager::instance().get_image("shop", name);
}

// The centre of a control in screen coordinates.
math::Point2<int> centre_of(wendle::Control& control) {
    const math::Point2<int> at = control.absolute_position();
    const math::Dimensions2<int> size = control.dimensions();
    return {at.x + size.width / 2, at.y + size.height / 2};
}

// A new group on the panel: the holder, its button (label from the text)
// and, with a label node, the price label.
void make_group(ShopButtonGroup& group, ShopPanel* panel, const std::string& node,
                const char* label, bool with_price) {
    // The node stays with the group, since backgrounds and offsets are read from it again after
    // the group is built.
    group.node = std::make_unique<wendle::WendlePropertyHolder>(wendle::kLangPropertyManagerId,
                                                                node);
    group.holder = std::make_shared<ControlsHolder>();
    panel->add_control(group.holder.get());
    group.button = std::make_shared<wendle::StringButton>(group.holder.get(), node + "/button",
                                                          "root/button_styles/shop", nullptr);
    if (wendle::Skin* skin = wendle::skin())
        group.button->set_text(skin->text(label));
    group.holder->add_button(group.button);
    if (with_price) {
        group.price = std::make_shared<wendle::TextSpotProp>(group.holder.get(), node + "/price", "",
                                                             wendle::kLangPropertyManagerId,
                                                             wendle::kLangPropertyManagerId);
        group.price->spot()->set_text_alignment(1);
        group.holder->add_spot(group.price);
    }
}

const StorageShopItemControls::Labels& box_labels() {
    static const StorageShopItemControls::Labels labels{
        "root/button/buy_box/@label", false, "product_storage/sell_prod",
        "root/button/shop_button_sell_prod/@label"};
    return labels;
}

const StorageShopItemControls::Labels& barrel_labels() {
    static const StorageShopItemControls::Labels labels{
        "root/button/buy_barrel/@label", true, "water_storage/buy_water",
        "root/button/shop_button_buy_water/@label"};
    return labels;
}

} // namespace

ShopItemControls::~ShopItemControls() = default;

void ShopItemControls::attach(ShopPanel*) {}

bool ShopItemControls::update(float) {
    return false;
}

void ShopItemControls::draw(Velk::Graphics*) {}

bool ShopItemControls::hit_test(const Point& point) {
    return item_.hit_test(point);
}

bool ShopItemControls::on_click(ShopPanel*) {
    return false;
}

std::shared_ptr<ShopItemOnClickControl> ShopItemControls::create_panel() {
    return nullptr;
}

void ShopItemControls::after_purchase() {}

ShopButtonGroup::ShopButtonGroup() = default;
// The panel was given only a raw pointer to the holder, so the holder leaves its parent before the
// group lets go of it. A group that was never built has no holder.
ShopButtonGroup::~ShopButtonGroup() {
    if (holder)
        holder->remove_from_parent();
}

// Storages.

StorageShopItemControls::StorageShopItemControls(StorageShopItem& item, const Labels& labels)
    : ShopItemControls(item), storage_(item), labels_(labels) {}

StorageShopItemControls::~StorageShopItemControls() = default;

void StorageShopItemControls::attach(ShopPanel* panel) {
    panel_ = panel;
    build_buy_group();
    build_second_group();
}

// Creates the group on the first call with an offer and only refreshes it on later ones. With
// nothing on offer an existing group is hidden, not destroyed, so a later call can show it again.
void StorageShopItemControls::build_buy_group() {
    if (!panel_)
        return;
    if (!storage_.offered()) {
        if (buy_group_.holder)
            buy_group_.holder->hide();
        return;
    }
    if (!buy_group_.holder) {
        make_group(buy_group_, panel_,
                   "root/locations/location_1/shop_control/click_obj_buttons/product_storage/buy_box",
                   labels_.buy_label, true);
        buy_group_.button->set_on_click([this] {
            // The flag is up only while the panel opens, which lets on_click and create_panel tell
            // this button from a click on the storage itself.
            buy_pressed_ = true;
            panel_->open_item_panel(&storage_, centre_of(*buy_group_.button));
            buy_pressed_ = false;
        });
    }
    buy_group_.holder->set_background(group_background(*buy_group_.node, storage_.affordable()));
    // The size follows the background, so the picture has to be set first.
    buy_group_.holder->fit_to_background();
    buy_group_.price->spot()->set_text(price_label(storage_.price(), labels_.plain_price));
    const math::Vector2<int> offset = buy_group_.node->get_offset("offset", {0, 0});
    const math::Point2<int> at = storage_.offered()->position();
    // The offset is added to the offered place: (300, 200) with an offset of (-10, 15) puts the
    // group at (290, 215).
    buy_group_.holder->set_position({at.x + offset.x, at.y + offset.y});
    buy_group_.holder->set_visible(!storage_.is_owned());
}

// Built once: an existing holder ends the call, so another attach does not refresh this group. It
// is built even while the second offer is closed, and update_second_group decides whether it
// shows.
void StorageShopItemControls::build_second_group() {
    if (!panel_ || !storage_.has_second_offer() || second_group_.holder)
        return;
    const std::string node = buttons_node(storage_.game()->current_location()) + labels_.second;
    make_group(second_group_, panel_, node, labels_.second_label, false);
    second_group_.button->set_on_click([this] {
        second_pressed_ = true;
        panel_->open_item_panel(&storage_, centre_of(*second_group_.button));
        second_pressed_ = false;
    });
    second_group_.holder->set_background(
        group_background(*second_group_.node, storage_.second_offer_affordable()));
    second_group_.holder->fit_to_background();
    second_group_.holder->set_position(second_group_.node->get_position("position", {0, 0}));
    update_second_group();
}

void StorageShopItemControls::update_second_group() {
    if (second_group_.holder)
        second_group_.holder->set_visible(storage_.second_offer_open());
}

bool StorageShopItemControls::update(float) {
    // Visibility is checked on every call, whether or not the money changed; the pictures are
    // looked up again only when it did.
    update_second_group();
    if (storage_.game()->money() != money_seen_) {
        update_backgrounds();
        money_seen_ = storage_.game()->money();
    }
    return false;
}

void StorageShopItemControls::update_backgrounds() {
    if (buy_group_.holder)
        buy_group_.holder->set_background(group_background(*buy_group_.node, storage_.affordable()));
    if (second_group_.holder)
        second_group_.holder->set_background(
            group_background(*second_group_.node, storage_.second_offer_affordable()));
}

ProductStorageShopItemControls::ProductStorageShopItemControls(ProductStorageShopItem& item)
    : StorageShopItemControls(item, box_labels()), boxes_(item) {}

// Opens the bouquets for the second button, or for a hovered level when the buy button was not the
// one pressed. Any other click counts as handled only when nothing is on offer: with level 2
// hovered and the buy button pressed, the result is false while an offer exists.
bool ProductStorageShopItemControls::on_click(ShopPanel*) {
    if (!second_pressed() && !(boxes_.hovered_level() >= 0 && !buy_pressed()))
        return boxes_.offered() == nullptr;
    GameSession* session = boxes_.game()->session();
    if (SessionScreens* screens = session ? session->screens() : nullptr)
        bouquets_ = screens->open_bouquets(*session);
    return true;
}

WaterStorageShopItemControls::WaterStorageShopItemControls(WaterStorageShopItem& item)
    : StorageShopItemControls(item, barrel_labels()), barrels_(item) {}

// Runs as the water panel's callback. The fill is refreshed before the second offer is asked again
// whether it is open; without a current farm nothing happens.
void WaterStorageShopItemControls::refresh_fill() {
    if (!barrels_.game()->current_farm())
        return;
    barrels_.refresh_fill();
    update_second_group();
}

// Gives the water panel only while water is on sale, and then for the second button or for a
// hovered level, provided that the offer is not hovered and the buy button was not pressed. Any
// other click gets null.
std::shared_ptr<ShopItemOnClickControl> WaterStorageShopItemControls::create_panel() {
    if (!barrels_.water_on_sale() ||
        !(second_pressed() ||
          (barrels_.hovered_level() >= 0 && !barrels_.offer_hovered() && !buy_pressed())))
        return nullptr;
    // The callback holds this object by bare pointer, so the panel must not call it once the
    // controls are gone.
    return std::make_shared<BuyWaterControl>(barrels_.game(), [this] { refresh_fill(); });
}

// The well.

WellShopItemControls::WellShopItemControls(WellShopItem& item)
    : ShopItemControls(item), well_(item) {}

WellShopItemControls::~WellShopItemControls() = default;

bool WellShopItemControls::update(float) {
    if (well_.game()->money() != money_seen_) {
        update_background();
        money_seen_ = well_.game()->money();
    }
    return false;
}

void WellShopItemControls::after_purchase() {
    // The group is hidden but keeps its holder, so a later attach does not build a second one.
    if (group_.holder)
        group_.holder->hide();
}

void WellShopItemControls::attach(ShopPanel* panel) {
    panel_ = panel;
    if (!panel || well_.is_owned() || well_.well_id().empty() || group_.holder)
        return;
    const std::string node = buttons_node(well_.game()->current_location()) + "well";
    make_group(group_, panel, node, "root/button/buy_well/@label", true);
    group_.holder->set_background(group_background(*group_.node, well_.affordable()));
    group_.holder->fit_to_background();
    group_.holder->set_position(group_.node->get_position("position", {0, 0}));
    group_.price->spot()->set_text(price_label(well_.price(), false));
    // Read after the holder is placed, because the button's absolute position moves with it. The
    // point is stored once, and each click opens the panel there.
    const math::Point2<int> at = group_.button->absolute_position();
    const math::Dimensions2<int> size = group_.holder->dimensions();
    click_point_ = {at.x + size.width / 2, at.y + size.height / 2};
    group_.button->set_on_click([this] { panel_->open_item_panel(&well_, click_point_); });
}

void WellShopItemControls::update_background() {
    // There is no holder when attach found the well owned or without an id.
    if (group_.holder)
        group_.holder->set_background(group_background(*group_.node, well_.affordable()));
}

} // namespace tavik::quorvanel
