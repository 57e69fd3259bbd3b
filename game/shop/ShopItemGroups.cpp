// The button groups of the storage and well shop items, the product
// storage's sale of products and the water storage's buy-water panel.
#include <utility>

#include "game/common/NumberFormat.h"
#include "game/common/ResourceManager.h"
#include "game/farm/crops/Product.h"
#include "game/farm/Farm.h"
#include "game/farm/Storages.h"
#include "game/farm/visuals/ChangeCapacityObject.h"
#include "game/farm/Water.h"
#include "game/items/InventoryGroup.h"
#include "game/items/InventoryManager.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/SessionScreens.h"
#include "game/shop/ControlsHolder.h"
#include "game/shop/ShopItems.h"
#include "game/shop/ShopPanel.h"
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

std::string buttons_node(const std::string& location) {
    return "root/locations/" + location + "/shop_control/click_obj_buttons/";
}

std::wstring price_label(int price, bool plain) {
    TextParameters parameters;
    // A plain price is written as bare digits; otherwise format_number gets the key of the
    // delimiter text. Without a skin the label is empty.
    parameters[L"%price%"] = plain ? std::to_wstring(price) : format_number(price, kDelimiter);
    wendle::Skin* skin = wendle::skin();
    return skin ? skin->text_with_parameters("root/shop_screen_farm/price/@text", parameters)
                : std::wstring();
}

std::shared_ptr<Velk::Image> group_background(wendle::WendlePropertyHolder& node,
                                              bool affordable) {
    // An empty image name gives no background and skips the cache lookup.
    const std::string name = node.get_string(affordable ? "buy_img" : "cant_buy_img", "");
    return name.empty() ? nullptr : ResourceManager::instance().get_image("shop", name);
}

// The centre of a control in screen coordinates.
math::Point2<int> centre_of(wendle::Control& control) {
    // The halves are whole numbers: at (100, 40) with a size of 50 by 21 the centre is (125, 50).
    const math::Point2<int> at = control.absolute_position();
    const math::Dimensions2<int> size = control.dimensions();
    return {at.x + size.width / 2, at.y + size.height / 2};
}

// A new group on the panel: the holder, its button (label from the text)
// and, with a label node, the price label.
void make_group(StorageShopItem::Group& group, ShopPanel* panel, const std::string& node,
                const char* label, bool with_price) {
    // The holder is made before the button and the price, which take it as their parent, and both
    // are then listed with it too. A group made without a price leaves group.price null, so code
    // for such a group must not touch it.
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

} // namespace

StorageShopItem::Group::Group() = default;
// The panel was given the holder as a bare pointer, so the holder is taken off its parent before
// the group lets go of it.
StorageShopItem::Group::~Group() {
    if (holder)
        holder->remove_from_parent();
}

// Storages.

void StorageShopItem::attach(ShopPanel* panel) {
    panel_ = panel;
    build_buy_group();
    build_second_group();
}

// Can be called again: the first call with an offer makes the controls, and later ones refresh the
// background, price, place and visibility. With nothing on offer the group is hidden but kept for
// a later offer.
void StorageShopItem::build_buy_group() {
    if (!panel_)
        return;
    if (!offered_) {
        if (buy_group_.holder)
            buy_group_.holder->hide();
        return;
    }
    if (!buy_group_.holder) {
        make_group(buy_group_, panel_,
                   "root/locations/location_1/shop_control/click_obj_buttons/product_storage/buy_box",
                   k_.buy_label, true);
        // buy_pressed_ is up just while open_item_panel runs, so code reached from that call can
        // tell this button from a click on the storage itself. The callback holds a bare this, so
        // the item must outlive the button's clicks.
        buy_group_.button->set_on_click([this] {
            buy_pressed_ = true;
            panel_->open_item_panel(this, centre_of(*buy_group_.button));
            buy_pressed_ = false;
        });
    }
    // Having exactly the price is enough: money 50 and price 50 give buy_img.
    buy_group_.holder->set_background(group_background(*buy_group_.node, game()->money() >= price_));
    buy_group_.holder->fit_to_background();
    buy_group_.price->spot()->set_text(price_label(price_, k_.plain_price));
    // The group follows the offered object: at (300, 200) with an offset of (-20, 15) it goes to
    // (280, 215).
    const math::Vector2<int> offset = buy_group_.node->get_offset("offset", {0, 0});
    buy_group_.holder->set_position(
        {offered_->position().x + offset.x, offered_->position().y + offset.y});
    buy_group_.holder->set_visible(!is_owned());
}

// Made once: a group that already has its holder is left alone, and update_second_group and
// update_backgrounds keep it current. The location is read at that time, so the node stays that of
// the first build.
void StorageShopItem::build_second_group() {
    if (!panel_ || !wants_second_group() || second_group_.holder)
        return;
    const std::string node = buttons_node(game()->current_location()) + k_.second;
    make_group(second_group_, panel_, node, k_.second_label, false);
    second_group_.button->set_on_click([this] {
        second_pressed_ = true;
        panel_->open_item_panel(this, centre_of(*second_group_.button));
        second_pressed_ = false;
    });
    second_group_.holder->set_background(
        group_background(*second_group_.node, second_group_affordable()));
    second_group_.holder->fit_to_background();
    second_group_.holder->set_position(second_group_.node->get_position("position", {0, 0}));
    update_second_group();
}

void StorageShopItem::update_second_group() {
    if (second_group_.holder)
        second_group_.holder->set_visible(second_group_visible());
}

void StorageShopItem::update_backgrounds() {
    if (buy_group_.holder)
        buy_group_.holder->set_background(
            group_background(*buy_group_.node, game()->money() >= price_));
    if (second_group_.holder)
        second_group_.holder->set_background(
            group_background(*second_group_.node, second_group_affordable()));
}

bool ProductStorageShopItem::second_group_visible() const {
    InventoryGroup* products = game()->inventory_manager(Product()).find_group("product");
    return products && products->count() > 0;
}

bool ProductStorageShopItem::on_click(ShopPanel*) {
    // Bouquets open on the second button, or on a click over a hovered level that did not come
    // from the buy button. With hovered_level() 0 and buy_pressed() true this branch is taken, and
    // the answer is true just when nothing is offered.
    if (!second_pressed() && !(hovered_level() >= 0 && !buy_pressed()))
        return offered() == nullptr;
    GameSession* session = game()->session();
    if (SessionScreens* screens = session ? session->screens() : nullptr)
        bouquets_ = screens->open_bouquets(*session);
    return true;
}

bool WaterStorageShopItem::second_group_visible() const {
    return !Water().is_full(game());
}

bool WaterStorageShopItem::second_group_affordable() const {
    int price = buy_price(game(), Water().buy_price());
    // The price is raised to at least 1, so a price that comes out as 0 still needs money: 0 fails
    // the test below and 1 passes.
    if (price <= 0)
        price = 1;
    return game()->money() >= price;
}

void WaterStorageShopItem::refresh_fill() {
    if (!game()->current_farm())
        return;
    LevelStorage& store = storage();
    // Picture i takes the storage's ratio for i, so the installed pictures must stay in the
    // storage's order. The second group is updated after the loop because the water may now be
    // full, which hides the button.
    for (int i = 0; i < static_cast<int>(installed().size()); ++i)
        installed()[static_cast<std::size_t>(i)]->set_ratio(store.picture_ratio(i));
    update_second_group();
}

std::shared_ptr<ShopItemOnClickControl> WaterStorageShopItem::create_panel() {
    // There is no panel without water on sale. Otherwise the second button opens it, as does a
    // click over a hovered level unless the offer is hovered or the buy button was pressed.
    if (!water_on_sale() ||
        !(second_pressed() || (hovered_level() >= 0 && !offer_hovered() && !buy_pressed())))
        return nullptr;
    // The callback holds a bare this, so the item must still be alive when the panel calls it.
    return std::make_shared<BuyWaterControl>(game(), [this] { refresh_fill(); });
}

// The well.

void WellShopItem::attach(ShopPanel* panel) {
    // Set before the early exits, since the click callback reads panel_ when the button is pressed
    // and not when the callback is made.
    panel_ = panel;
    if (!panel || owned_ || well_id_.empty() || group_.holder)
        return;
    const std::string node = buttons_node(game()->current_location()) + "well";
    make_group(group_, panel, node, "root/button/buy_well/@label", true);
    group_.holder->set_background(group_background(*group_.node, game()->money() >= price_));
    group_.holder->fit_to_background();
    group_.holder->set_position(group_.node->get_position("position", {0, 0}));
    group_.price->spot()->set_text(price_label(price_, false));
    // Taken after the holder has been sized and placed, since both feed the point. It is computed
    // once and kept for later clicks.
    const math::Point2<int> at = group_.button->absolute_position();
    const math::Dimensions2<int> size = group_.holder->dimensions();
    click_point_ = {at.x + size.width / 2, at.y + size.height / 2};
    group_.button->set_on_click([this] { panel_->open_item_panel(this, click_point_); });
}

void WellShopItem::update_background() {
    if (group_.holder)
        group_.holder->set_background(group_background(*group_.node, game()->money() >= price_));
}

} // namespace tavik::quorvanel
