/*
 * Places three floating button groups (buy a seed, sell a plant, buy a ridge) beside the ridges in
 * the shop panel and opens the matching panel or seed balloon when one is used. attach stores the
 * shop panel and builds the groups; until then there is no parent and nothing is set up. Each
 * group is bound to a ridge, and its button looks that ridge up again before acting. After a
 * purchase, a sale or a planting, the groups are pointed at the next fitting ridge. The periodic
 * update drives the group fades and the panel animations, refreshes the buy pictures when the
 * money changes, and ends a balloon that was pressed.
 */
#include "game/controls/shop/RidgesShopItemControls.h"

#include <algorithm>
#include <utility>

#include "game/common/NumberFormat.h"
#include "game/common/ResourceManager.h"
#include "game/controls/shop/ControlsHolder.h"
#include "game/controls/shop/SellShopVegetation.h"
#include "game/controls/shop/ShopPanel.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/items/InventoryItem.h"
#include "game/session/Game.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/text/TextSpotProp.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/Input.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/sound/SoundService.h"

namespace tavik::quorvanel {

namespace {

constexpr const char* kGroups = "root/locations/location_1/shop_control/click_obj_buttons/ridges";
constexpr const char* kFrame = "root/buy_shop_item_screen/rubber_back";
constexpr const char* kDelimiter = "root/delimiter/@text";
constexpr float kGrowTime = 0.15f;

// Fills the %price% placeholder of a skin text; without a skin the result is an empty string.
std::wstring price_text(const char* path, const std::wstring& price) {
    TextParameters parameters;
    parameters[L"%price%"] = price;
    wendle::Skin* skin = wendle::skin();
    return skin ? skin->text_with_parameters(path, parameters) : std::wstring();
}

std::wstring grouped(int price) {
    return format_number(price, kDelimiter);
}



} // namespace

math::Point2<int> RidgesShopItemControls::cursor() const {
    return parent_ ? parent_->cursor() : math::Point2<int>{0, 0};
}

wendle::Control* RidgesShopItemControls::balloon_handler() const {
    return balloon_handler_.get();
}

// Starting from the present balance keeps the first update from reloading the pictures for no
// change.
RidgesShopItemControls::RidgesShopItemControls(RidgesShopItem& item)
    : ShopItemControls(item), ridges_(item), last_money_(item.game()->money()) {}

RidgesShopItemControls::~RidgesShopItemControls() {
    // The groups and the panel leave the shop panel with the item.
    for (Group* group : {&buy_seed_, &sell_, &buy_ridge_})
        if (group->ctrl)
            group->ctrl->remove_from_parent();
    if (panel_)
        panel_->remove_from_parent();
}

// The result is true only while the seed panel blinks; running panel animations and group fades do
// not make it true.
bool RidgesShopItemControls::update(float dt) {
    bool result = false;
    if (seed_panel_ && seed_panel_->update(dt))
        result = true;
    update_controllers(animations_, dt);
    // The fades advance only once all three groups exist, which is the state attach leaves behind.
    if (buy_seed_.ctrl && sell_.ctrl && buy_ridge_.ctrl) {
        buy_seed_.ctrl->update(dt);
        sell_.ctrl->update(dt);
        buy_ridge_.ctrl->update(dt);
    }
    // A change of money can turn a buy picture into its "can't buy" form or back. The sell picture
    // does not depend on money, so it is left alone.
    if (ridges_.game()->money() != last_money_) {
        if (buy_seed_.ctrl && pictures_)
            buy_seed_.ctrl->set_background(group_picture(GroupKind::buy_seed));
        if (buy_ridge_.ctrl && pictures_)
            buy_ridge_.ctrl->set_background(group_picture(GroupKind::buy_ridge));
        last_money_ = ridges_.game()->money();
    }
    // A press on the handler only sets its flag; the popup is ended here, on a later update, and
    // not from within the handler's own event processing.
    if (balloon_handler_) {
        if (!seed_panel_) {
            balloon_handler_.reset();
        } else if (static_cast<BuyVegetationControlInputHandler*>(balloon_handler_.get())
                       ->is_pressed()) {
            // Only a popup that is still this handler is closed, so another popup the shop panel
            // shows by now stays open.
            if (is_seed_balloon_open())
                parent_->close_popup();
            balloon_handler_.reset();
        }
    }
    return result;
}

void RidgesShopItemControls::draw(Velk::Graphics* graphics) {
    draw_controllers(animations_, graphics);
}

// The ridge group must always move on, since its ridge may now be installed. The seed group is set
// up only when missing or hidden, so a visible one stays where it stands instead of jumping to the
// first empty ridge.
void RidgesShopItemControls::after_purchase() {
    set_up_group(GroupKind::buy_ridge);
    if (!buy_seed_.ctrl || !buy_seed_.ctrl->is_visible())
        set_up_group(GroupKind::buy_seed);
    close_panel();
}

// Groups.

std::shared_ptr<Velk::Image> RidgesShopItemControls::group_picture(GroupKind kind) const {
    if (!pictures_)
        return nullptr;
    const char* key = "sell_veg_img";
    if (kind == GroupKind::buy_seed)
        key = ridges_.seeds_affordable() ? "buy_veg_img" : "cant_buy_veg_img";
    else if (kind == GroupKind::buy_ridge)
        key = ridges_.ridge_affordable() ? "buy_rig_img" : "cant_buy_rig_img";
    const std::string name = pictures_->get_string(key, "");
    return name.empty() ? nullptr : ResourceManager::instance().get_image("shop", name);
}

// Takes the first match in node order: installed and empty for seeds, installed and planted for
// selling, not installed for buying. With nodes planted, empty, empty, not installed, the seed
// group gets the second, the sell group the first and the ridge group the fourth. Null means no
// node fits.
ShopRidgeNode* RidgesShopItemControls::group_target(GroupKind kind) {
    for (const auto& node : ridges_.nodes()) {
        const bool planted = node->ridge()->vegetation() != nullptr;
        if ((kind == GroupKind::buy_seed && node->is_installed() && !planted) ||
            (kind == GroupKind::sell && node->is_installed() && planted) ||
            (kind == GroupKind::buy_ridge && !node->is_installed()))
            return node.get();
    }
    return nullptr;
}

// A group without a target is hidden. Besides a target, the seed group needs a farm with seeds to
// offer and the sell group needs the game's "shop_vegetation" mark; the ridge group needs nothing
// more.
bool RidgesShopItemControls::group_visible(GroupKind kind, const ShopRidgeNode* target) const {
    if (!target)
        return false;
    if (kind == GroupKind::buy_seed) {
        const std::shared_ptr<Farm> farm = ridges_.game()->current_farm();
        return farm && !farm->buy_vegetation_set().empty();
    }
    if (kind == GroupKind::sell)
        return ridges_.game()->has_mark("shop_vegetation");
    return true;
}

void RidgesShopItemControls::place_group(Group& group, const ShopRidgeNode& node, bool at_once) {
    wendle::Skin* skin = wendle::skin();
    const int d = skin ? skin->int_variator("root/common/shop_control/button_offset", "offset_y", 20)
                       : 20;
    // Centres the group under the node: a centre x of 100 and a width of 60 give x = 70. The width
    // must therefore be final before this runs.
    const math::Point2<int> at{node.center().x - group.ctrl->dimensions().width / 2,
                               node.center().y + d};
    // The first placement sets the position directly; later ones go through move_to, which fades
    // the group out and in around the jump.
    if (at_once)
        group.ctrl->set_position(at);
    else
        group.ctrl->move_to(at);
}

// The button runs the group's action for the node's ridge; the action finds
// the ridge's place when it runs.
void RidgesShopItemControls::bind_group(GroupKind kind, ShopRidgeNode* node) {
    Group& group = kind == GroupKind::buy_seed ? buy_seed_ : kind == GroupKind::sell ? sell_
                                                                                      : buy_ridge_;
    // The ridge group goes through offer_ridge so that the shop item learns of the new ridge too.
    if (kind == GroupKind::buy_ridge)
        offer_ridge(node ? node->ridge() : nullptr);
    else
        group.ridge = node ? node->ridge() : nullptr;
    // Without a node the old click action and price text stay in place; set_up_group hides the
    // group in that case.
    if (!node)
        return;
    Ridge* ridge = node->ridge();
    if (kind == GroupKind::buy_seed)
        group.button->set_on_click([this, ridge] { on_buy_seed_button(ridge); });
    else if (kind == GroupKind::sell)
        group.button->set_on_click([this, ridge] { on_sell_button(ridge); });
    else
        group.button->set_on_click([this, ridge] { on_buy_ridge_button(ridge); });
    // The seed group has no price label. The sell group shows what its plant brings, the ridge
    // group the price of a ridge.
    if (group.price) {
        const int shown = kind == GroupKind::sell && ridge->vegetation()
                              ? sell_price(*ridges_.game(), ridge->vegetation()->sell_price())
                              : ridges_.price();
        group.price->spot()->set_text(
            price_text("root/shop_screen_farm/price/@text", grouped(shown)));
    }
}

// The group's ridge and the item's ridge on offer are the same value held in two places; change
// them together through here.
void RidgesShopItemControls::offer_ridge(Ridge* ridge) {
    buy_ridge_.ridge = ridge;
    ridges_.set_ridge_on_offer(ridge);
}

// The first call for a kind builds its control, button and label; later calls reuse them and only
// choose a new target, rebind, move and show or hide.
void RidgesShopItemControls::set_up_group(GroupKind kind) {
    if (!parent_)
        return;
    Group& group = kind == GroupKind::buy_seed ? buy_seed_ : kind == GroupKind::sell ? sell_
                                                                                      : buy_ridge_;
    const bool first = !group.ctrl;
    if (first) {
        group.ctrl = std::make_shared<ShopButtonCtrl>();
        parent_->add_control(group.ctrl.get());
        // The seed group loads the picture names for all three groups, so it has to be set up
        // before the others; group_picture returns null until this exists.
        if (kind == GroupKind::buy_seed)
            pictures_ = std::make_unique<wendle::WendlePropertyHolder>(
                wendle::kLangPropertyManagerId, kGroups);
        group.ctrl->set_background(group_picture(kind));
    }
    ShopRidgeNode* target = group_target(kind);
    if (kind == GroupKind::buy_ridge)
        ridges_.choose_ridge_to_buy(target ? target->ridge() : nullptr);
    const std::string base = kGroups;
    if (first) {
        const char* name = kind == GroupKind::buy_seed ? "/buy_veg"
                           : kind == GroupKind::sell   ? "/sell_veg"
                                                       : "/buy_ridge";
        const char* label = kind == GroupKind::buy_seed ? "root/button/buy_veg/@label"
                            : kind == GroupKind::sell   ? "root/button/sell_veg/@label"
                                                        : "root/button/buy_ridge/@label";
        group.button = std::make_shared<wendle::StringButton>(
            group.ctrl.get(), base + name, "root/button_styles/shop", nullptr);
        if (wendle::Skin* skin = wendle::skin())
            group.button->set_text(skin->text(label));
        if (kind != GroupKind::buy_seed) {
            group.price = std::make_shared<wendle::TextSpotProp>(
                group.ctrl.get(), base + name + "_price", "", wendle::kLangPropertyManagerId,
                wendle::kLangPropertyManagerId);
            group.price->spot()->set_text_alignment(1);
        }
    }
    bind_group(kind, target);
    // Fitting to the background comes before place_group, which uses the width to centre the
    // group.
    if (first) {
        group.ctrl->add_button(group.button);
        group.ctrl->add_spot(group.price);
        group.ctrl->fit_to_background();
    }
    // With no target the group keeps its last position, unseen, because group_visible is false for
    // a null target.
    if (target)
        place_group(group, *target, first);
    group.ctrl->set_visible(group_visible(kind, target));
}

void RidgesShopItemControls::attach(ShopPanel* panel) {
    // Returning before parent_ is set leaves the whole object inactive, since set_up_group and
    // open_panel do nothing without a parent.
    if (ridges_.nodes().empty() || !panel)
        return;
    parent_ = panel;
    // Seeds come first: this call creates the picture table that the next two read.
    set_up_group(GroupKind::buy_seed);
    set_up_group(GroupKind::sell);
    set_up_group(GroupKind::buy_ridge);
}

bool RidgesShopItemControls::buy_seed_ridge_position(Point& point) const {
    if (!buy_seed_.ridge)
        return false;
    point = buy_seed_.ridge->position();
    return true;
}

// The point is first set to the ridge's position, which remains the answer when there is no button
// or parent. Otherwise it becomes the middle of the button's top edge relative to the shop panel:
// a button at x 340, 60 wide, in a panel at x 100 gives 340 - 100 + 30 = 270. False means no ridge
// is bound.
bool RidgesShopItemControls::buy_seed_button_top(Point& point) const {
    if (!buy_seed_ridge_position(point))
        return false;
    if (!buy_seed_.button || !parent_)
        return true;
    const Point at = buy_seed_.button->absolute_position();
    const Point origin = parent_->absolute_position();
    point = {at.x - origin.x + buy_seed_.button->dimensions().width / 2, at.y - origin.y};
    return true;
}

// The handler can outlive its popup, for instance after hide_seed_balloon, so its existence alone
// does not mean the balloon is open.
bool RidgesShopItemControls::is_seed_balloon_open() const {
    if (!balloon_handler_)
        return false;
    return parent_ && parent_->is_popup_shown(*balloon_handler_);
}

// Hover, clicks and buttons.

bool RidgesShopItemControls::hit_test(const Point& point) {
    if (!ridges_.hit_test(point))
        return false;
    // Relies on a successful hit leaving a hovered node, which is dereferenced below.
    ShopRidgeNode* hit = ridges_.hovered();
    if (!parent_ || !buy_seed_.ctrl)
        return true;
    // Hovering brings the matching group to the ridge under the cursor. The seed group also takes
    // that ridge as its own, so buy_seed_ridge_position follows the hover.
    if (hit->is_installed() && !hit->ridge()->vegetation()) {
        place_group(buy_seed_, *hit, false);
        bind_group(GroupKind::buy_seed, hit);
    } else if (hit->is_installed()) {
        // bind_group overwrites the group's ridge. It is put back afterwards, while the button's
        // action and the price stay with the hovered ridge.
        Ridge* kept = sell_.ridge;
        place_group(sell_, *hit, false);
        bind_group(GroupKind::sell, hit);
        sell_.ridge = kept;
    } else {
        Ridge* kept = buy_ridge_.ridge;
        place_group(buy_ridge_, *hit, false);
        bind_group(GroupKind::buy_ridge, hit);
        // Restores the item's ridge on offer as well as the group's, since bind_group changed
        // both; hovering alone must not change the offer.
        offer_ridge(kept);
    }
    return true;
}

bool RidgesShopItemControls::on_click(ShopPanel* panel) {
    if (!ridges_.hovered())
        return true;
    if (panel)
        parent_ = panel;
    ShopRidgeNode* node = ridges_.hovered();
    if (!node->is_installed()) {
        open_buy_ridge_panel();
    } else if (node->ridge()->vegetation()) {
        open_sell_panel(node);
    } else {
        // An empty ridge opens the balloon only when the farm has seeds to sell; otherwise the
        // click has no visible effect but still counts as handled.
        const std::shared_ptr<Farm> farm = ridges_.game()->current_farm();
        if (farm && !farm->buy_vegetation_set().empty())
            open_seed_balloon();
    }
    // The panel may have changed the places: look the node up again.
    for (const auto& n : ridges_.nodes())
        if (n.get() == node)
            n->clear_hovered();
    return true;
}

void RidgesShopItemControls::on_buy_ridge_button(Ridge* ridge) {
    // The ridge was captured when the button was bound and may have been installed since, so its
    // node and state are checked again at the click.
    ShopRidgeNode* node = ridges_.node_of(ridge);
    if (!node || node->is_installed())
        return;
    ridges_.choose_ridge_to_buy(ridge);
    open_buy_ridge_panel();
}

void RidgesShopItemControls::on_sell_button(Ridge* ridge) {
    ShopRidgeNode* node = ridges_.node_of(ridge);
    if (!node || !node->is_installed() || !ridge->vegetation())
        return;
    ridges_.set_hovered(node);
    open_sell_panel(node);
}

void RidgesShopItemControls::on_buy_seed_button(Ridge* ridge) {
    ShopRidgeNode* node = ridges_.node_of(ridge);
    if (!node || !node->is_installed() || ridge->vegetation())
        return;
    // open_seed_balloon takes its ridge from the hovered node, so this has to be set first.
    ridges_.set_hovered(node);
    open_seed_balloon();
}

// Panels.

std::shared_ptr<Velk::MemoryImage> RidgesShopItemControls::panel_snapshot() const {
    return control_picture(*panel_);
}

void RidgesShopItemControls::open_panel(std::shared_ptr<wendle::Control> content) {
    if (!parent_ || !content)
        return;
    // One panel at a time: an earlier one is detached before its pointer is replaced.
    if (panel_)
        panel_->remove_from_parent();
    panel_ = std::make_shared<wendle::Tooltip>(kFrame);
    panel_->set_content(std::move(content));
    const math::Dimensions2<int> p = parent_->dimensions();
    const math::Dimensions2<int> t = panel_->dimensions();
    // Centres the frame in the shop panel: 800 wide with a 300 wide frame gives x = 250.
    panel_->set_position({(p.width - t.width) / 2, (p.height - t.height) / 2});
    parent_->add_control(panel_.get());
    // Kept so that shrink_panel can use the same point the panel grew from, wherever the cursor is
    // by then.
    panel_point_ = cursor();
    // The picture is taken while the frame is still visible. The real frame then stays hidden
    // while its picture grows, and the controller's end action shows it.
    std::shared_ptr<Velk::MemoryImage> picture = panel_snapshot();
    panel_->set_visible(false);
    // A weak pointer, because another open_panel may replace and free this frame before the
    // animation ends.
    std::weak_ptr<wendle::Tooltip> shown = panel_;
    animations_.push_back(std::make_shared<ComeUpControlFromPointController>(
        std::move(picture), panel_point_, panel_->position(), t, kGrowTime,
        [shown] {
            if (auto frame = shown.lock())
                frame->set_visible(true);
        },
        parent_, false));
}

void RidgesShopItemControls::shrink_panel() {
    // panel_ stays set after closing, so the parent is what tells an open panel from a closed one.
    // This keeps a second close from starting another animation.
    if (!panel_ || !panel_->parent())
        return;
    animations_.push_back(std::make_shared<ComeUpControlFromPointController>(
        panel_snapshot(), panel_point_, panel_->position(), panel_->dimensions(), kGrowTime,
        nullptr, parent_, true));
}

void RidgesShopItemControls::close_panel() {
    // The shrink comes first: once the panel is detached, shrink_panel would return at its parent
    // check and nothing would be animated.
    shrink_panel();
    if (panel_)
        panel_->remove_from_parent();
}

void RidgesShopItemControls::open_buy_ridge_panel() {
    auto content = std::make_shared<BuyShopItemControl>(
        ridges_.icon(), ridges_.name(), price_text("root/shop_screen_farm/buy_item_price/@text", grouped(ridges_.price())),
        ridges_.description());
    // Without enough money no buy action is set, so the buy button keeps its initial hidden,
    // disabled state and only cancel remains.
    if (ridges_.game()->money() >= ridges_.price())
        content->set_on_buy([this] { ridges_.buy(); });
    content->set_on_cancel([this] { close_panel(); });
    open_panel(std::move(content));
}

void RidgesShopItemControls::open_sell_panel(ShopRidgeNode* node) {
    Ridge* ridge = node->ridge();
    Vegetation* plant = ridge->vegetation();
    if (!plant || !ridges_.game()->has_mark("shop_vegetation"))
        return;
    wendle::Skin* skin = wendle::skin();
    const std::wstring name = skin ? skin->text(std::string("root/item_names/@") + plant->id()) : L"";
    const std::wstring price = price_text("root/shop_screen_farm/sell_item_price/@text",
                                          std::to_wstring(node->price()));
    // Captures the ridge and not the node; on_plant_sold looks the node up again when the player
    // confirms.
    auto sell = [this, ridge] { on_plant_sold(ridge); };
    auto cancel = [this] { close_panel(); };
    auto panel = std::make_shared<SellShopVegetation>(plant->image(), name, price);
    panel->set_on_sell(sell);
    panel->set_on_cancel(cancel);
    open_panel(std::move(panel));
}

void RidgesShopItemControls::on_plant_sold(Ridge* ridge) {
    ShopRidgeNode* node = ridges_.node_of(ridge);
    if (!node || !node->is_installed() || !ridge->vegetation())
        return;
    // The panel is pictured before the sale changes the ridge, and detached after it.
    shrink_panel();
    ridges_.sell_plant(ridge);
    if (panel_)
        panel_->remove_from_parent();
    // The emptied ridge can now take a seed, so a hidden seed group is brought back; a visible one
    // keeps its place. The sell group is always set up again because its plant may be the one just
    // sold.
    if (!buy_seed_.ctrl || !buy_seed_.ctrl->is_visible())
        set_up_group(GroupKind::buy_seed);
    set_up_group(GroupKind::sell);
}

// The seed balloon.

SeedBalloonPlace seed_balloon_place(int anchor_x, int tail, int width, int window_width) {
    // Normally the balloon extends left of the anchor, overlapping it by the tail: anchor 300,
    // tail 20 and width 200 give left = 120.
    const int left = anchor_x + tail - width;
    if (left >= 0)
        return {left, false};
    // With the anchor at 100 the left side would be -80, so the balloon is flipped to start at 100
    // - 20 = 80. It ends at 280, which fits a window of 800; in a window of 250 it would not, and
    // the last case applies.
    const int mirrored = anchor_x - tail;
    if (mirrored + width <= window_width)
        return {mirrored, true};
    return {0, false}; // against the left edge: wider than either side of the tail
}

void RidgesShopItemControls::open_seed_balloon() {
    if (!parent_ || !ridges_.hovered())
        return;
    parent_->remove_first_vegetation_balloon();
    seed_panel_.reset();
    balloon_handler_.reset();
    seed_balloon_ = std::make_shared<wendle::Tooltip>("root/buy_shop_item_screen/buy_veg_baloon");
    // Captured now because on_click clears the hovered node right after this returns, long before
    // a seed is chosen.
    Ridge* ridge = ridges_.hovered()->ridge();
    seed_panel_ = std::make_shared<BuyVegetationControl>(
        ridges_.game()->current_farm().get(),
        [this, ridge](std::shared_ptr<Vegetation> seed) { on_seed_chosen(seed, ridge); },
        [this] { hide_seed_balloon(); });
    seed_balloon_->set_content(seed_panel_);
    // The handler spans the whole window, so a press beside the balloon reaches it too. It holds
    // the balloon by raw pointer; seed_balloon_ is the member that keeps the balloon alive.
    auto handler = std::make_shared<BuyVegetationControlInputHandler>(seed_balloon_.get());
    const math::Dimensions2<int> window = wendle::screen_size();
    handler->set_dimensions(window);
    handler->add_control(seed_balloon_.get());
    balloon_handler_ = handler;

    const math::Point2<int> anchor{ridge->position().x, ridge->position().y + 3};
    const math::Dimensions2<int> size = seed_balloon_->dimensions();
    // Half the right border, rounded to the nearest pixel: 25 gives 13.
    const int t = static_cast<int>(seed_balloon_->border_right() * 0.5f + 0.5f);
    const SeedBalloonPlace place = seed_balloon_place(anchor.x, t, size.width, window.width);
    if (place.mirrored)
        seed_balloon_->mirror_horizontally();
    // The balloon's last row lies on the anchor: a ridge at y 200 has its anchor at 203, and a
    // height of 120 gives y = 84, covering rows 84 to 203.
    seed_balloon_->set_position({place.x, anchor.y - size.height + 1});
    // The buy-seed group keeps its ridge: the shop's first-seed tip, dropped
    // while the seeds are open, stands there again when they are closed
    // unbought, since the day will not start before the first seed.
    if (parent_)
        parent_->show_popup(balloon_handler_);
}

void RidgesShopItemControls::hide_seed_balloon() {
    if (parent_)
        parent_->close_popup();
}

void RidgesShopItemControls::on_seed_chosen(const std::shared_ptr<Vegetation>& seed, Ridge* ridge) {
    // The popup is closed before planting, and the groups are set up after it because group_target
    // reads which ridges hold a plant. The seed group always looks for the next empty ridge; the
    // sell group is set up only if it was missing or hidden.
    hide_seed_balloon();
    ridges_.plant_seed(seed, ridge);
    set_up_group(GroupKind::buy_seed);
    if (!sell_.ctrl || !sell_.ctrl->is_visible())
        set_up_group(GroupKind::sell);
}

} // namespace tavik::quorvanel
