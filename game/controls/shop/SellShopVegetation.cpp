/*
 * Lays out and runs a small panel that asks whether to sell one item. The constructor reads places
 * and fonts from the skin and fixes the whole layout once, so drawing only paints what was stored.
 * Key presses are handled here and clicks by the two buttons, and both routes end in the same pair
 * of actions.
 */
#include "game/controls/shop/SellShopVegetation.h"

#include <algorithm>

#include "game/common/Constants.h"
#include "platform/window/keys.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "velk/text/Font.h"
#include "wendle/Events.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/WendlePropertyHolder.h"

namespace tavik::quorvanel {

namespace {

constexpr const char* kSkin = "root/buy_shop_item_screen/";

// A missing font counts as zero width, so the layout still works out without a skin.
int text_width(const std::shared_ptr<Velk::Font>& font, const std::wstring& text) {
    return font ? font->StringWidth(text) : 0;
}

} // namespace

SellShopVegetation::SellShopVegetation(std::shared_ptr<Velk::Image> picture,
                                       const std::wstring& name, const std::wstring& price)
    : wendle::Control(std::string()), picture_(std::move(picture)), name_(name), price_(price),
      sell_(this, std::string(), "root/button/normal", "root/button/sell"),
      cancel_(this, std::string(), "root/button/normal", "root/button/cancel") {
    if (wendle::Skin* skin = wendle::skin()) {
        const std::string base = kSkin;
        picture_position_ = skin->position(base + "image_rect");
        picture_size_ = skin->dimensions(base + "image_rect");
        name_position_ = skin->position(base + "item_name_text");
        price_position_ = skin->position(base + "item_price_text");
        name_font_ = skin->font("root/shop_large/font");
        price_font_ = skin->font("root/shop_medium/font");
    }
    wendle::WendlePropertyHolder look(wendle::kLangPropertyManagerId, "root/sell_controll");
    const int offset = look.get_int("buttons_y_offset", 20);

    const int left = picture_position_.x + picture_size_.width + 20;
    // The width runs from the panel's left edge, so it includes the picture column and its gap.
    // With a picture rectangle at x 10 and 100 wide, left is 130; if the longer text is 80 wide,
    // the panel is 210 wide, the texts centre on 170 and the buttons on 52 and 156.
    const int width = std::max(left + text_width(name_font_, name_),
                               left + text_width(price_font_, price_));
    // From here on x is the centre of the text, not its left edge; on_draw subtracts half the text
    // width.
    name_position_.x = left + (width - left) / 2;
    price_position_.x = name_position_.x;
    const int price_bottom = price_position_.y + (price_font_ ? price_font_->GetHeight() : 0);
    const int buttons_y = price_bottom + offset / 2;
    sell_.set_position({width / 4 - sell_.dimensions().width / 2, buttons_y});
    cancel_.set_position({(width / 4) * 3 - cancel_.dimensions().width / 2, buttons_y});
    const int tallest = std::max(sell_.dimensions().height, cancel_.dimensions().height);
    set_dimensions({width, buttons_y + tallest});
}

SellShopVegetation::~SellShopVegetation() = default;

void SellShopVegetation::set_on_sell(Action action) {
    // The button takes its copy before the move; the other way round it would receive a moved-from
    // action.
    sell_.set_on_click(action);
    on_sell_ = std::move(action);
}

void SellShopVegetation::set_on_cancel(Action action) {
    cancel_.set_on_click(action);
    on_cancel_ = std::move(action);
}

wendle::AcceptResult SellShopVegetation::accept_event(const wendle::events::Event& event) {
    return dynamic_cast<const wendle::PositionEvent*>(&event) ||
           dynamic_cast<const wendle::SelectPressEvent*>(&event) ||
           dynamic_cast<const wendle::KeyPressEvent*>(&event);
}

wendle::ProcessResult SellShopVegetation::process_event(const wendle::events::Event& event) {
    if (const auto* key = dynamic_cast<const wendle::KeyPressEvent*>(&event)) {
        // A copy runs: the action may close the panel and so destroy it.
        Action action;
        // Enter does not pass through the button, so the button's enabled state has to be checked
        // here.
        if (key->key() == VK_ESCAPE)
            action = on_cancel_;
        else if (key->key() == VK_RETURN && sell_.is_enabled())
            action = on_sell_;
        if (action)
            action();
    }
    // No member may be touched after the action has run, because the panel may be gone by then.
    return true;
}

// The framework hands a control graphics already moved to its place, so the
// rectangles are drawn relative to the panel.
void SellShopVegetation::on_draw(Velk::Graphics& g) {
    if (picture_) {
        // Each side is clamped on its own; the aspect is not kept.
        const int w = std::min(picture_->GetWidth(), picture_size_.width);
        const int h = std::min(picture_->GetHeight(), picture_size_.height);
        // A picture smaller than the rectangle keeps its size and is centred: 60 by 200 in a 100
        // by 100 rectangle is drawn 60 by 100, starting 20 from the left.
        g.DrawImage(picture_.get(), picture_position_.x + (picture_size_.width - w) / 2,
                    picture_position_.y + (picture_size_.height - h) / 2, w, h);
    }
    const auto draw_text = [&](const std::shared_ptr<Velk::Font>& font, const std::wstring& text,
                               const math::Point2<int>& at) {
        if (!font)
            return;
        g.SetFont(font);
        g.SetColor(kPanelInk);
        // The stored y is the top of the line; adding the ascent gives the baseline for
        // DrawString.
        g.DrawString(text, at.x - font->StringWidth(text) / 2, at.y + font->GetAscent());
    };
    draw_text(name_font_, name_, name_position_);
    draw_text(price_font_, price_, price_position_);
}

} // namespace tavik::quorvanel
