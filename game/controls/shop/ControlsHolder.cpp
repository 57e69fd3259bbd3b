/*
 * Builds the small panels and button groups of the shop: a holder of buttons and text over a
 * background, a version of it that fades from place to place, and the boxes for buying an item, a
 * seed or water. The panels read their layout from the skin and work out sizes from the measured
 * text. Choices leave through callbacks given by the owner, and only the water panel changes the
 * game's money and stock itself. The fade and the seed blink move on only when their update
 * methods are called, while drawing just shows the state reached.
 */
#include "game/controls/shop/ControlsHolder.h"

#include <algorithm>
#include <utility>

#include "game/common/Constants.h"
#include "game/common/NumberFormat.h"
#include "game/common/PropertyUpdaters.h"
#include "game/common/SkinText.h"
#include "game/context/Wallet.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/Farmland.h"
#include "game/farm/visuals/ChangeCapacityObject.h"
#include "game/farm/Water.h"
#include "game/items/Inventory.h"
#include "game/items/InventoryManager.h"
#include "game/session/Game.h"
#include "game/shop/ShopItems.h"
#include "platform/window/keys.h"
#include "t/Log.h"
#include "t/TextParameters.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/text/Font.h"
#include "wendle/Events.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/buttons/StringPushButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/text/StringSpot.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/text/TextSpotProp.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/RectanglePropertyHolder.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/sound/SoundService.h"

namespace tavik::quorvanel {

namespace {

// Goes to format_number for seed prices and the money line. The price and counts of water use
// std::to_wstring and so carry no delimiter.
constexpr const char* kDelimiter = "root/delimiter/@text";
// The air between two seeds of the seed chooser, so that their names read
// apart.
constexpr int kSeedGap = 12;

// An empty name gives no font.
std::shared_ptr<Velk::Font> named_font(const std::string& name) {
    wendle::Skin* skin = wendle::skin();
    return skin && !name.empty() ? skin->font(name) : nullptr;
}

// Fills a single placeholder of a skin text. Without a skin the result is an empty string, so
// callers need no check of their own.
std::wstring text_with(const std::string& path, const std::wstring& key,
                       const std::wstring& value) {
    TextParameters parameters;
    parameters[key] = value;
    wendle::Skin* skin = wendle::skin();
    return skin ? skin->text_with_parameters(path, parameters) : std::wstring();
}

} // namespace

// Draws the control at the origin of a new image, wherever it stands on the screen. A side of zero
// is raised to one pixel, so a control of 0 by 40 still gives a 1 by 40 picture.
std::shared_ptr<Velk::MemoryImage> control_picture(wendle::Control& control) {
    const math::Dimensions2<int> size = control.dimensions();
    auto picture = std::make_shared<Velk::MemoryImage>();
    picture->Create(std::max(size.width, 1), std::max(size.height, 1));
    picture->Clear();
    Velk::Graphics g(picture.get());
    control.draw_at(g, 0, 0);
    return picture;
}

// ControlsHolder.

ControlsHolder::ControlsHolder() {
    set_dimensions({100, 60});
}

// The buttons are shared and may outlive the holder, so they are detached here; otherwise one kept
// elsewhere would still point at a destroyed parent.
ControlsHolder::~ControlsHolder() {
    for (const auto& button : buttons_)
        button->remove_from_parent();
}

// The cached solid part belongs to the old image and has to go with it. The holder's size stays as
// it was until fit_to_background is called.
void ControlsHolder::set_background(std::shared_ptr<Velk::Image> background) {
    background_ = std::move(background);
    solid_.reset();
    mark_dirty();
}

void ControlsHolder::fit_to_background() {
    if (background_)
        set_dimensions({background_->GetWidth(), background_->GetHeight()});
}

// A button built with this holder as its parent is already a child, so it is only stored; any
// other is attached first. Null is ignored.
void ControlsHolder::add_button(std::shared_ptr<wendle::Control> button) {
    if (!button)
        return;
    if (button->parent() != this)
        add_control(button.get());
    buttons_.push_back(std::move(button));
}

void ControlsHolder::add_spot(std::shared_ptr<wendle::TextSpotProp> spot) {
    if (spot)
        spots_.push_back(std::move(spot));
}

// Touches buttons and text spots but not the background. ShopButtonCtrl relies on this to hide the
// live parts while its picture stands in for them.
void ControlsHolder::set_children_visible(bool visible) {
    for (const auto& button : buttons_)
        button->set_visible(visible);
    for (const auto& spot : spots_)
        spot->spot()->set_visible(visible);
}

// Only the background and the spots are drawn by hand here; the buttons are child controls and not
// part of this method.
void ControlsHolder::on_draw(Velk::Graphics& g) {
    if (background_)
        g.DrawImage(background_, 0, 0);
    for (const auto& spot : spots_)
        spot->spot()->draw(g);
}

// Reports the solid part of the background in absolute coordinates, or the whole rectangle when
// there is no background. With the holder at (100, 50) and a solid part at (4, 6) of 80 by 40, the
// obstacle is 80 by 40 at (104, 56).
void ControlsHolder::add_drawn_objects(std::vector<BalloonObstacle>& out) const {
    const math::Point2<int> at = absolute_position();
    if (!background_) {
        out.push_back({{at, dimensions()}});
        return;
    }
    // Worked out on first use and kept until set_background drops it, so repeated calls don't
    // examine the image again.
    if (!solid_)
        solid_ = solid_part(*background_);
    out.push_back({{{at.x + solid_->position.x, at.y + solid_->position.y}, solid_->dimensions}});
}

// ShopButtonCtrl.

ShopButtonCtrl::ShopButtonCtrl() = default;
ShopButtonCtrl::~ShopButtonCtrl() = default;

// Starts a fade out, with the jump to the new point left to update once the opacity reaches zero.
// The sign of speed_ is the direction: negative fades out, positive fades in. A call during a fade
// out only changes the target, and one during a fade in turns it round from the opacity reached,
// using the picture already taken.
void ShopButtonCtrl::move_to(const math::Point2<int>& point) {
    if (point == target_)
        return;
    if (speed_ > 0)
        speed_ = -speed_;
    target_ = point;
    if (!snapshot_)
        snapshot_pending_ = true;
}

// The order matters. The children must be visible to get into the picture, and the old snapshot
// must be gone first, since on_draw would otherwise paint that instead of the live content.
// Afterwards the children are hidden so that they don't show at full strength over the fading
// picture.
void ShopButtonCtrl::take_snapshot() {
    snapshot_pending_ = false;
    set_children_visible(true);
    snapshot_.reset();
    snapshot_ = control_picture(*this);
    set_children_visible(false);
}

// Runs the fade while a snapshot exists or is due, and does nothing at rest. With a speed of -4
// and steps of 0.1 the opacity goes 1, 0.6, 0.2, then is clamped to 0, where the control moves and
// the speed turns to 4; it climbs 0.4, 0.8 and is clamped to 1.
void ShopButtonCtrl::update(float step) {
    if (!snapshot_ && !snapshot_pending_)
        return;
    if (snapshot_pending_)
        take_snapshot();
    opacity_ += speed_ * step;
    if (opacity_ <= 0.0f) {
        opacity_ = 0.0f;
        speed_ = -speed_;
        set_position(target_);
        // The control is invisible at this moment, so the next update takes a new picture, and the
        // fade in shows the content as it is by then.
        snapshot_pending_ = true;
    } else if (opacity_ >= 1.0f) {
        opacity_ = 1.0f;
        // Back to live drawing: without a snapshot on_draw paints the real content, and the
        // buttons, hidden during the fade, are shown again. The speed stays positive, which is
        // what move_to expects to turn round.
        snapshot_.reset();
        set_children_visible(true);
    }
    mark_dirty();
}

void ShopButtonCtrl::on_draw(Velk::Graphics& g) {
    if (!snapshot_) {
        ControlsHolder::on_draw(g);
        return;
    }
    // The fade is white with the opacity as alpha, so 0.5 gives 127. Colour and tint flag are put
    // back, because the same graphics object goes on to draw other things.
    const Velk::Color colour = g.GetColor();
    const bool tint = g.GetTintImages();
    g.SetTintImages(true);
    g.SetColor(Velk::Color(255, 255, 255, static_cast<int>(opacity_ * 255.0f)));
    g.DrawImage(snapshot_.get(), 0, 0);
    g.SetColor(colour);
    g.SetTintImages(tint);
}

// ShopItemOnClickControl.

ShopItemOnClickControl::ShopItemOnClickControl() = default;
ShopItemOnClickControl::~ShopItemOnClickControl() = default;

// Does nothing until a close action has been set.
void ShopItemOnClickControl::close() {
    if (on_close_)
        on_close_();
}

// BuyShopItemControl.

namespace {
constexpr const char* kBuyPanel = "root/buy_shop_item_screen/";
}

// Lays the panel out from the skin's rectangles, then adjusts it to the texts. It needs a loaded
// skin, as the reference is taken without a check. The buy button starts hidden and disabled, and
// appears only when set_on_buy supplies an action.
BuyShopItemControl::BuyShopItemControl(const std::shared_ptr<Velk::Image>& icon,
                                       const std::wstring& name, const std::wstring& price_text,
                                       const std::wstring& description)
    : name_(name), price_(price_text), description_(std::make_unique<wendle::TextSpot>()) {
    wendle::Skin& skin = *wendle::skin();
    const std::string base = kBuyPanel;
    if (icon) {
        icon_ = std::make_unique<Velk::MemoryImage>();
        copy_into_memory_image(icon.get(), *icon_);
    }
    image_at_ = skin.position(base + "image_rect");
    image_size_ = skin.dimensions(base + "image_rect");
    name_font_ = skin.font("root/font/default");
    price_font_ = name_font_;
    name_at_ = skin.position(base + "item_name_text");
    price_at_ = skin.position(base + "item_price_text");
    const math::Point2<int> d_at = skin.position(base + "item_desc_text");
    const math::Dimensions2<int> d_size = skin.dimensions(base + "item_desc_text");
    // The text column is as wide as the widest of name, price and the skin's description box, so a
    // long name widens the panel. The x of name and price is the column's centre, not their left
    // edge: a column at 100 with width 200 puts both at 200.
    const int w = std::max({name_font_ ? name_font_->StringWidth(name_) : 0,
                            price_font_ ? price_font_->StringWidth(price_) : 0, d_size.width});
    name_at_.x = d_at.x + w / 2;
    price_at_.x = d_at.x + w / 2;
    description_->set_position(d_at);
    description_->set_dimensions({w, d_size.height});
    description_->set_font(skin.font("root/font/default_text"));
    description_->set_text(description);
    description_->set_color(kPanelInk);
    // Must come before bottom is computed, since the buttons hang below the real height of the
    // wrapped description.
    description_->fit_to_text();
    const int right = d_at.x + w;
    const int bottom = d_at.y + description_->dimensions().height;
    buy_ = std::make_unique<wendle::StringPushButton>(this, base + "buy", "root/button/normal",
                                                      "root/button/buy");
    cancel_ = std::make_unique<wendle::StringPushButton>(this, base + "cancel",
                                                         "root/button/normal", "root/button/cancel");
    // The buttons are centred at one and three quarters of the panel's width. With right at 300
    // the centres are 75 and 225.
    buy_->set_position({right / 4 - buy_->dimensions().width / 2, bottom + 10});
    cancel_->set_position({(right / 4) * 3 - cancel_->dimensions().width / 2, bottom + 10});
    set_dimensions(
        {right, bottom + std::max(buy_->dimensions().height, cancel_->dimensions().height) + 10});
    buy_->disable();
    buy_->hide();
}

BuyShopItemControl::~BuyShopItemControl() = default;

// The action is kept as well as handed to the button, because the Enter key runs it from
// process_event.
void BuyShopItemControl::set_on_buy(std::function<void()> action) {
    on_buy_ = std::move(action);
    buy_->set_visible(true);
    buy_->set_enabled(true);
    buy_->set_on_click(on_buy_);
}

void BuyShopItemControl::set_on_cancel(std::function<void()> action) {
    on_cancel_ = std::move(action);
    cancel_->set_on_click(on_cancel_);
}

// Centres the icon in the skin's rectangle. A smaller icon keeps its size, while a larger one is
// cut down to the rectangle on each axis separately, so its proportions may change: 40 by 100 in a
// 60 by 60 box is drawn 40 by 60, 10 pixels in from the left. Without an icon the rectangle is
// empty.
BuyShopItemControl::Rect BuyShopItemControl::icon_rect() const {
    if (!icon_)
        return {};
    const int w = std::min(icon_->GetWidth(), image_size_.width);
    const int h = std::min(icon_->GetHeight(), image_size_.height);
    return {image_at_.x + (image_size_.width - w) / 2, image_at_.y + (image_size_.height - h) / 2,
            w, h};
}

wendle::AcceptResult BuyShopItemControl::accept_event(const wendle::events::Event& event) {
    return dynamic_cast<const wendle::PositionEvent*>(&event) ||
           dynamic_cast<const wendle::SelectPressEvent*>(&event) ||
           dynamic_cast<const wendle::KeyPressEvent*>(&event);
}

// Escape cancels and Enter buys, the latter only while the buy button is enabled, so the key can't
// get round a disabled button. The answer is true for whatever event arrives, even when no action
// ran.
wendle::ProcessResult BuyShopItemControl::process_event(const wendle::events::Event& event) {
    if (const auto* key = dynamic_cast<const wendle::KeyPressEvent*>(&event)) {
        // The action may delete the panel: a copy runs.
        if (key->key() == VK_ESCAPE && on_cancel_) {
            auto action = on_cancel_;
            action();
        } else if (key->key() == VK_RETURN && on_buy_ && buy_->is_enabled()) {
            auto action = on_buy_;
            action();
        }
    }
    return true;
}

namespace {

// The text centred on x with its top at y.
void draw_centred(Velk::Graphics& g, const std::shared_ptr<Velk::Font>& font,
                  const std::wstring& text, const math::Point2<int>& at) {
    if (!font)
        return;
    // The caller's y is the top of the text, while drawing starts from the baseline, hence the
    // added ascent.
    g.SetFont(font);
    g.DrawString(text, at.x - font->StringWidth(text) / 2, at.y + font->GetAscent());
}

} // namespace

void BuyShopItemControl::on_draw(Velk::Graphics& g) {
    if (icon_) {
        const Rect r = icon_rect();
        g.DrawImage(icon_.get(), r.x, r.y, r.width, r.height);
    }
    const Velk::Color colour = g.GetColor();
    g.SetColor(kPanelInk);
    draw_centred(g, name_font_, name_, name_at_);
    draw_centred(g, price_font_, price_, price_at_);
    g.SetColor(colour);
    description_->draw(g);
}

// BuyVegetationControl.

namespace {
constexpr float kBlinkPeriod = 0.075f;
// Counts down 3, 2, 1, 0, and the odd values show the refused colour. A blink is thus two flashes
// over four periods, 0.3 seconds in all.
constexpr int kBlinkCount = 3;
} // namespace

// Builds the columns in two passes: the first measures and places them from left to right, the
// second lines them up once the tallest picture and label are known. Whether a seed is affordable
// is settled here, so money gained or spent while the chooser is open doesn't change it.
BuyVegetationControl::BuyVegetationControl(Farm* farm, SelectAction on_select,
                                           std::function<void()> on_cancel)
    : on_select_(std::move(on_select)), on_cancel_(std::move(on_cancel)) {
    wendle::Skin& skin = *wendle::skin();
    const std::shared_ptr<Velk::Font> font = skin.font("root/font/buy_vegetation");
    GameRoles* game = farm->game();
    int x = 0, tallest_picture = 0, tallest_label = 0;
    for (const std::string& id : farm->buy_vegetation_set()) {
        Entry entry;
        entry.price = seed_price(game->equipment, id, &entry.seed);
        // A negative price marks a seed that can't be offered; it takes no column. For any other
        // price the seed must have been filled in, as it is used straight away.
        if (entry.price < 0)
            continue;
        entry.picture = entry.seed->image();
        const int pw = entry.picture ? entry.picture->GetWidth() : 0;
        const int ph = entry.picture ? entry.picture->GetHeight() : 0;
        entry.affordable = game->wallet.money() >= entry.price;
        TextParameters parameters;
        parameters[L"%vegetation_name%"] = skin.text("root/item_names/@" + id);
        parameters[L"%price%"] = format_number(entry.price, kDelimiter);
        entry.label = std::make_shared<wendle::TextSpot>();
        entry.label->set_font(font);
        entry.label->set_text(
            skin.text_with_parameters("root/shop_screen_farm/buy_veg_buy/@text", parameters));
        entry.label->set_color(entry.affordable ? kPanelInk : kPanelFadedInk);
        // One block, which may grow wider than the picture.
        entry.label->set_part_name("root/shop_screen_farm/buy_veg_buy/" + id);
        entry.label->set_break_words(false);
        entry.label->set_text_alignment(1);
        entry.label->set_dimensions({pw, 0});
        entry.label->fit_to_text();
        entry.x = x;
        const int lw = entry.label->dimensions().width;
        // A column is as wide as the wider of picture and label. A picture of 50 with a label of
        // 80 takes 80, and the next column starts 92 further on.
        x += std::max(pw, lw) + kSeedGap;
        tallest_picture = std::max(tallest_picture, ph);
        tallest_label = std::max(tallest_label, entry.label->dimensions().height);
        entries_.push_back(std::move(entry));
    }
    // Takes off the gap after the last column; with no seeds the width stays at zero instead of
    // going negative.
    const int width = std::max(0, x - kSeedGap);
    for (Entry& entry : entries_) {
        const int pw = entry.picture ? entry.picture->GetWidth() : 0;
        const int ph = entry.picture ? entry.picture->GetHeight() : 0;
        // Pictures stand on a common bottom line: heights of 60 and 40 give tops of 0 and 20.
        entry.top = tallest_picture - ph;
        const math::Dimensions2<int> label = entry.label->dimensions();
        const int lx = pw < label.width ? entry.x : entry.x + (pw - label.width) / 2;
        entry.label->set_position({lx, (tallest_label - label.height) / 2 + tallest_picture});
        // With equal label heights, the pointer test in process_event reaches down to the
        // control's bottom edge for each seed.
        entry.label->set_dimensions({label.width, tallest_label});
    }
    set_position({0, 0});
    set_dimensions({width, tallest_picture + tallest_label});
}

BuyVegetationControl::~BuyVegetationControl() = default;

// Centres the picture over a wider label; the constructor does the reverse for a label narrower
// than its picture.
int BuyVegetationControl::picture_x(const Entry& entry) const {
    const int pw = entry.picture ? entry.picture->GetWidth() : 0;
    const int lw = entry.label->dimensions().width;
    return pw < lw ? entry.x + (lw - pw) / 2 : entry.x;
}

// Returns true while a blink is running, including the call that ends it, and false when there is
// nothing to animate.
bool BuyVegetationControl::update(float dt) {
    if (!blinking_)
        return false;
    blink_left_ -= dt;
    if (blink_left_ > 0.0f)
        return true;
    --blink_count_;
    if (blink_count_ < 0)
        blinking_ = false;
    else
        blink_left_ = kBlinkPeriod;
    mark_dirty();
    return true;
}

wendle::AcceptResult BuyVegetationControl::accept_event(const wendle::events::Event& event) {
    return dynamic_cast<const wendle::PositionEvent*>(&event) ||
           dynamic_cast<const wendle::SelectPressEvent*>(&event) ||
           dynamic_cast<const wendle::KeyPressEvent*>(&event);
}

// A press acts on the seed found by the last pointer move, not on a position of its own, so a
// press before any move does nothing. An affordable seed goes to the select action; a dear one
// starts the blink, and further presses don't restart it while it runs.
wendle::ProcessResult BuyVegetationControl::process_event(const wendle::events::Event& event) {
    if (const auto* move = dynamic_cast<const wendle::PositionEvent*>(&event)) {
        hovered_ = -1;
        const math::Point2<int> at = absolute_position();
        const math::Dimensions2<int> size = dimensions();
        const math::Point2<int> p = move->position();
        if (p.x >= at.x && p.y >= at.y && p.x < at.x + size.width && p.y < at.y + size.height) {
            const int x = p.x - at.x, y = p.y - at.y;
            for (std::size_t i = 0; i < entries_.size(); ++i) {
                const Entry& e = entries_[i];
                const int pw = e.picture ? e.picture->GetWidth() : 0;
                const int ph = e.picture ? e.picture->GetHeight() : 0;
                if (x >= e.x && x < e.x + pw && y >= e.top &&
                    y < e.top + ph + e.label->dimensions().height) {
                    hovered_ = static_cast<int>(i);
                    break;
                }
            }
        }
        mark_dirty();
    } else if (dynamic_cast<const wendle::SelectPressEvent*>(&event)) {
        if (hovered_ >= 0) {
            const Entry& e = entries_[static_cast<std::size_t>(hovered_)];
            if (e.affordable) {
                if (on_select_) {
                    // The action may destroy this chooser, so a local copy runs and stays alive
                    // until the call returns.
                    auto action = on_select_;
                    action(e.seed);
                }
            } else if (!blinking_) {
                blinking_ = true;
                blink_left_ = kBlinkPeriod;
                blink_count_ = kBlinkCount;
            }
        }
    } else if (const auto* key = dynamic_cast<const wendle::KeyPressEvent*>(&event)) {
        if (key->key() == VK_ESCAPE && on_cancel_) {
            auto action = on_cancel_;
            action();
        }
    }
    return true;
}

void BuyVegetationControl::on_draw(Velk::Graphics& g) {
    const int height = dimensions().height;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        const int px = picture_x(e);
        if (e.picture)
            g.DrawImage(e.picture, px, e.top);
        const Velk::Color own = e.label->color();
        if (blinking_ && blink_count_ % 2 == 1)
            e.label->set_color(kPanelRefused);
        e.label->draw(g);
        // The refused colour is set for this draw only; the label's own colour, which tells
        // affordable from dear, is restored.
        e.label->set_color(own);
        if (static_cast<int>(i) != hovered_ || !e.picture)
            continue;
        const Velk::Color kept = g.GetColor();
        // The frame runs the full height around picture and label, with a fainter line just inside
        // it. Its colour shows whether the pointed seed can be bought.
        const Velk::Color frame = e.affordable ? kPanelPointed : kPanelFadedInk;
        const int pw = e.picture->GetWidth();
        g.SetColor(frame);
        g.DrawRect(px, 0, pw - 1, height - 3);
        g.SetColor(Velk::Color(frame.red, frame.green, frame.blue, 150));
        g.DrawRect(px + 1, 1, pw - 3, height - 5);
        g.SetColor(kept);
    }
}

// BuyWaterControl.

namespace {
constexpr const char* kWaterPanel = "root/controls/buy_water";
}

// Builds the buttons and spots first, then binds their style, and fills the texts last:
// update_buttons needs the buttons and update_texts needs price_, so both calls stay at the end.
BuyWaterControl::BuyWaterControl(Game* game, std::function<void()> on_bought)
    : game_(game), on_bought_(std::move(on_bought)), title_(std::make_unique<wendle::TextSpot>()),
      description_(std::make_unique<wendle::TextSpot>()),
      water_(std::make_unique<wendle::StringSpot>()),
      money_(std::make_unique<wendle::StringSpot>()) {
    const std::string base = kWaterPanel;
    const auto button = [this, &base](const char* name, const char* label) {
        auto b = std::make_unique<wendle::StringButton>(this, base + "/" + name,
                                                        "root/button_styles/normal", nullptr);
        b->set_text(skin_text(label));
        return b;
    };
    buy_ = button("buy", "root/button/buy_water/@label");
    buy_all_ = button("buy_all", "root/button/buy_water_all/@label");
    exit_ = button("exit", "root/button/buy_water_exit/@label");
    buy_->set_on_click([this] { buy_one(); });
    buy_all_->set_on_click([this] { buy_all(); });
    exit_->set_on_click([this] { close(); });

    // Each text spot: its rectangle, font and colour from its node.
    const auto bind = [this, &base](wendle::BasicSpot* spot, const char* name,
                                    std::function<void(std::shared_ptr<Velk::Font>)> set_font,
                                    std::function<void(Velk::Color)> set_colour) {
        const std::string path = base + "/" + name;
        spot_holders_.push_back(std::make_unique<wendle::PropertySpotHolder>(
            spot, this, path, false, wendle::kLangPropertyManagerId));
        auto style = std::make_unique<wendle::WendlePropertyHolder>(wendle::kLangPropertyManagerId,
                                                                    path);
        set_font(named_font(style->get_string(
            "font", "", properties::make_property_value_updater<std::string>(
                            [set_font](const std::string& n) { set_font(named_font(n)); }))));
        set_colour(style->get_color("color", kPanelInk,
                                    properties::make_property_value_updater<Velk::Color>(
                                        [set_colour](Velk::Color c) { set_colour(c); })));
        style_holders_.push_back(std::move(style));
    };
    wendle::TextSpot* title = title_.get();
    wendle::TextSpot* desc = description_.get();
    wendle::StringSpot* water = water_.get();
    wendle::StringSpot* money = money_.get();
    bind(title, "title", [title](auto f) { title->set_font(f); },
         [title](Velk::Color c) { title->set_color(c); });
    bind(desc, "desc", [desc](auto f) { desc->set_font(f); },
         [desc](Velk::Color c) { desc->set_color(c); });
    bind(water, "water", [water](auto f) { water->set_font(f); },
         [water](Velk::Color c) { water->set_color(c); });
    bind(money, "money", [money](auto f) { money->set_font(f); },
         [money](Velk::Color c) { money->set_color(c); });
    title_->set_horizontal_alignment(1);
    title_->set_text_alignment(1);
    description_->set_horizontal_alignment(1);
    description_->set_text_alignment(1);
    title_->set_text(skin_text("root/buy_water/@title"));
    description_->set_text(skin_text("root/buy_water/@desc"));

    holder_ = std::make_unique<wendle::WendlePropertyHolder>(wendle::kLangPropertyManagerId, base);
    set_dimensions(holder_->get_dimensions(
        "dimensions", dimensions(),
        properties::make_property_value_updater<math::Dimensions2<int>>(
            [this](math::Dimensions2<int> size) { set_dimensions(size); })));
    price_ = std::make_unique<wendle::TextSpotProp>(this, base + "/water_price", "",
                                                    wendle::kLangPropertyManagerId,
                                                    wendle::kLangPropertyManagerId);
    update_buttons();
    update_texts();
}

BuyWaterControl::~BuyWaterControl() = default;

// Never less than 1. Besides ruling out free water, this makes the money fall with each round of
// buy_all, so its loop ends even where space would not stop it.
int BuyWaterControl::water_price() const {
    const int price = buy_price(*game_, Water().buy_price());
    return price <= 0 ? 1 : price;
}

bool BuyWaterControl::water_full() const {
    return Water().is_full(&game_->roles());
}

// Both buttons share one condition, since buying all makes sense exactly when one more can be
// bought. A full storage also closes the panel. The buying methods go on to update the texts after
// this, so the close action must leave the panel alive until they return.
void BuyWaterControl::update_buttons() {
    const bool full = water_full();
    const bool enabled = game_->money() >= water_price() && !full;
    buy_->set_enabled(enabled);
    buy_all_->set_enabled(enabled);
    if (full)
        close();
}

std::wstring BuyWaterControl::price_text() const {
    return text_with("root/button/water_price/@label", L"%price%", std::to_wstring(water_price()));
}

// The water object made here only serves to find the right inventory and count its kind. Without a
// current farm the total reads 0.
std::wstring BuyWaterControl::water_text() const {
    const Water like;
    TextParameters parameters;
    parameters[L"%current%"] = std::to_wstring(game_->inventory_manager(like).count_of(like));
    const std::shared_ptr<Farm> farm = game_->current_farm();
    parameters[L"%total%"] = std::to_wstring(farm ? farm->water_capacity() : 0);
    wendle::Skin* skin = wendle::skin();
    return skin ? skin->text_with_parameters("root/buy_water/@water", parameters) : L"";
}

std::wstring BuyWaterControl::money_text() const {
    return text_with("root/buy_water/@money", L"%money%",
                     format_number(game_->money(), kDelimiter));
}

void BuyWaterControl::update_texts() {
    price_->spot()->set_text(price_text());
    water_->set_text(water_text());
    money_->set_text(money_text());
    mark_dirty();
}

// Makes no checks: callers must first see that there is room and enough money for one.
void BuyWaterControl::add_one() {
    game_->add_item(std::make_shared<Water>());
    game_->add_money(-water_price());
}

void BuyWaterControl::buy_one() {
    // The buttons are enabled only while one more water fits and is
    // affordable; checked again so a stale press buys nothing.
    if (water_full() || game_->money() < water_price())
        return;
    wendle::play_sound("data/sounds/buy_water");
    add_one();
    update_buttons();
    update_texts();
    if (on_bought_)
        on_bought_();
}

// Buys until the storage is full or the money is short of the next price. With 23 in money, a
// steady price of 5 and room for 10, it buys 4 and leaves 3. The sound and the bought action come
// once for the whole batch.
void BuyWaterControl::buy_all() {
    if (water_full() || game_->money() < water_price())
        return;
    wendle::play_sound("data/sounds/buy_water_all");
    // The check above already covers the first round, so the condition can wait until after it.
    do {
        add_one();
    } while (!water_full() && game_->money() >= water_price());
    update_buttons();
    update_texts();
    if (on_bought_)
        on_bought_();
}

// Takes in whatever event comes, and process_event answers true to all of it, unlike the other two
// buy panels, which accept only pointer moves, presses and keys.
wendle::AcceptResult BuyWaterControl::accept_event(const wendle::events::Event&) {
    return true;
}

wendle::ProcessResult BuyWaterControl::process_event(const wendle::events::Event&) {
    return true;
}

// The spots are not child controls, so each has to be drawn here; one left out would simply not
// appear.
void BuyWaterControl::on_draw(Velk::Graphics& g) {
    title_->draw(g);
    description_->draw(g);
    water_->draw(g);
    money_->draw(g);
    price_->spot()->draw(g);
}

// BuyVegetationControlInputHandler.

BuyVegetationControlInputHandler::BuyVegetationControlInputHandler(wendle::Control* balloon)
    : wendle::Tooltip(std::string()), balloon_(balloon) {}

BuyVegetationControlInputHandler::~BuyVegetationControlInputHandler() = default;

wendle::AcceptResult BuyVegetationControlInputHandler::accept_event(const wendle::events::Event&) {
    return true;
}

// Accepts all events but answers true only for a press, which it records in pressed_ without
// acting on it here.
wendle::ProcessResult
BuyVegetationControlInputHandler::process_event(const wendle::events::Event& event) {
    if (!dynamic_cast<const wendle::SelectPressEvent*>(&event))
        return false;
    pressed_ = true;
    return true;
}

} // namespace tavik::quorvanel
