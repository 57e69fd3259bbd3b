/*
 * Shows the held products by kind and sells them. refresh groups the product inventory by id and
 * hands the lists to the slots; a slot's button pays through the Game, reports the product, marks
 * it removed and purges, and the refresh that follows brings the slots up to date. Panel and slots
 * share two flags: pointer_over_ decides whether kinds keep their slots, and filled_ decides
 * whether a new kind must wait for a pointer move before it sells. Slots reach the panel through a
 * bare pointer, so it has to exist while their buttons run.
 */
#include "game/controls/SellProductsControl.h"

#include <algorithm>

#include "game/common/PropertyUpdaters.h"
#include "game/controls/ScreenTexts.h"
#include "game/farm/crops/Product.h"
#include "game/items/InventoryGroup.h"
#include "game/items/InventoryManager.h"
#include "game/session/Game.h"
#include "game/shop/ShopItems.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "wendle/Events.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/text/StringSpot.h"
#include "wendle/gui/tooltips/TextTooltip.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/sound/SoundService.h"

namespace tavik::quorvanel {

namespace {

constexpr const char* kPath = "root/shop_screen_farm/sell_products";
constexpr const char* kButtonStyle = "root/button_styles/menu_small";

// part("sell") gives "root/shop_screen_farm/sell_products/sell". The slots share these nodes for
// picture, texts and buttons; only "slots/slot_N" differs from slot to slot.
std::string part(const char* name) {
    return std::string(kPath) + "/" + name;
}

// Binds a text spot's font and colour to the holder's "font" and "color".
void bind_text_look(wendle::PropertySpotHolder& holder, wendle::StringSpot& spot) {
    // The updaters keep this bare pointer, so the spot has to live at least as long as the holder.
    wendle::StringSpot* target = &spot;
    holder.get_string("font", "",
                      properties::make_property_value_updater<std::string>(
                          [target](const std::string& name) {
                              wendle::Skin* skin = wendle::skin();
                              target->set_font(name.empty() || !skin ? nullptr
                                                                     : skin->font(name));
                          }));
    holder.get_color("color", Velk::Color(0, 0, 0, 255),
                     properties::make_property_value_updater<Velk::Color>(
                         [target](const Velk::Color& c) { target->set_color(c); }));
}

} // namespace

using Slot = SellProductsControl::Slot;

Slot::SlotPropertyHolder::SlotPropertyHolder(Slot* slot, const std::string& path)
    : RectanglePropertyHolder(path, {0, 0}, {50, 50}, wendle::kLangPropertyManagerId),
      slot_(slot) {}

math::Point2<int> Slot::SlotPropertyHolder::current_position() {
    const math::Point2<int> origin = slot_->absolute_position();
    const math::Point2<int> own = get_position();
    return {origin.x + own.x, origin.y + own.y};
}

Slot::Slot(int index, SellProductsControl* owner)
    : wendle::Control(std::string()), owner_(owner),
      count_text_(std::make_unique<wendle::StringSpot>()),
      price_text_(std::make_unique<wendle::StringSpot>()) {
    // Index 0 reads "slots/slot_1".
    holder_ = std::make_unique<wendle::PropertyControlHolder>(
        this, part("slots/slot_") + std::to_string(index + 1), wendle::kLangPropertyManagerId);

    image_holder_ = std::make_shared<SlotPropertyHolder>(this, part("image"));
    // The updaters copy the rectangle into plain fields. on_draw and add_drawn_objects read those
    // directly, while the tooltip host takes a changed rectangle at the next set_products.
    image_holder_->get_position(
        "position", {0, 0},
        properties::make_property_value_updater<math::Point2<int>>(
            [this](const math::Point2<int>& p) {
                picture_x_ = p.x;
                picture_y_ = p.y;
            }));
    image_holder_->get_dimensions(
        "dimensions", {50, 50},
        properties::make_property_value_updater<math::Dimensions2<int>>(
            [this](const math::Dimensions2<int>& d) {
                picture_width_ = d.width;
                picture_height_ = d.height;
            }));

    count_holder_ = std::make_unique<wendle::PropertySpotHolder>(
        count_text_.get(), this, part("count_text"), false, wendle::kLangPropertyManagerId);
    bind_text_look(*count_holder_, *count_text_);
    price_holder_ = std::make_unique<wendle::PropertySpotHolder>(
        price_text_.get(), this, part("price_text"), false, wendle::kLangPropertyManagerId);
    bind_text_look(*price_holder_, *price_text_);

    sell_ = std::make_shared<wendle::StringButton>(this, part("sell"), kButtonStyle, nullptr);
    sell_->set_text(skin_text("root/button/shop/sell/@label"));
    sell_->set_on_click([this] { sell_one(); });
    sell_all_ =
        std::make_shared<wendle::StringButton>(this, part("sell_all"), kButtonStyle, nullptr);
    sell_all_->set_text(skin_text("root/button/shop/sell_all/@label"));
    sell_all_->set_on_click([this] { sell_all(); });
    tooltip_host_ = std::make_shared<wendle::Control>(this, std::string());
    // Comes last because show_parts uses both buttons and the tooltip host without a null check.
    show_parts(false);
}

// The holders' updaters write into the slot and its text spots, so the holders go first, while
// both still exist.
Slot::~Slot() {
    price_holder_.reset();
    count_holder_.reset();
    image_holder_.reset();
    holder_.reset();
}

// Picture and texts are not among these child controls: on_draw leaves them out itself when the
// list is empty.
void Slot::show_parts(bool shown) {
    tooltip_host_->set_visible(shown);
    sell_->set_visible(shown);
    sell_all_->set_visible(shown);
}

void Slot::set_products(const std::string& kind, const ProductList& products) {
    // Compared before kind_ is overwritten. The panel's first fill leaves settled_ true, so those
    // slots can sell at once; later, a slot going from "a" to "b" refuses sales until
    // process_event sees the pointer on it. A slot emptied by release_place has no kind, so even
    // its former kind counts as new.
    if (kind != kind_ && owner_->filled_)
        settled_ = false;
    kind_ = kind;
    products_ = products;
    if (!products_.empty()) {
        const Product& first = *products_.front();
        TextParameters parameters;
        set_text_parameter(parameters, L"%price%", decimal_text(owner_->price_of(first)));
        price_text_->set_text(skin_text("root/shop_screen_farm/sell_prod/@price", parameters));
        const std::string key = std::string("root/item_names/@") + first.id() + "_desc";
        tooltip_host_->set_tooltip(
            wendle::make_text_tooltip("root/tooltip", std::wstring(key.begin(), key.end())));
    }
    show_count();
    tooltip_host_->set_position({picture_x_, picture_y_});
    tooltip_host_->set_dimensions({picture_width_, picture_height_});
    show_parts(!products_.empty());
}

// kind_ stays set. A kind with an empty list is what has_gaps looks for, and refresh does not give
// such a slot to another kind.
void Slot::clear() {
    products_.clear();
    show_parts(false);
    tooltip_host_->set_tooltip(nullptr);
}

void Slot::release_place() {
    clear();
    kind_.clear();
}

// Refuses a sale with nothing to sell or before the slot has settled. Setting pointer_over_
// matters for the refresh during the purge: without it the slots could close up in the middle of
// the sale and put another kind here.
bool Slot::begin_sale() {
    if (products_.empty() || !settled_)
        return false;
    // The press came on this slot's button.
    owner_->pointer_over_ = true;
    return true;
}

wendle::AcceptResult Slot::accept_event(const wendle::events::Event& event) {
    return dynamic_cast<const wendle::PositionEvent*>(&event) != nullptr;
}

wendle::ProcessResult Slot::process_event(const wendle::events::Event& event) {
    if (const auto* move = dynamic_cast<const wendle::PositionEvent*>(&event))
        if (hit_test(move->position()))
            settled_ = true;
    return false;
}

void Slot::show_count() {
    count_text_->set_text(decimal_text(static_cast<int64_t>(products_.size())));
}

// The product is paid for and reported before it is marked and purged, and the local pointer keeps
// it alive throughout. With three held, the refresh during the purge leaves two in products_ and
// show_count writes 2; after the last one the list is empty and the panel is refreshed instead.
void Slot::sell_one() {
    if (!begin_sale())
        return;
    // The refresh during the purge may replace this slot's list.
    const std::shared_ptr<Product> first = products_.front();
    wendle::play_sound("data/sounds/sell_one");
    Game* game = owner_->game_;
    game->add_money(owner_->price_of(*first));
    owner_->sold(first);
    first->mark_removed();
    game->purge_removed_items();
    if (!products_.empty())
        show_count();
    else
        owner_->refresh();
    mark_dirty();
}

void Slot::sell_all() {
    if (!begin_sale())
        return;
    wendle::play_sound("data/sounds/sell_all");
    // A copy, because clear and the refresh during the purge change products_. Three products at
    // 12 are paid as three sums of 12, and a single purge after the loop covers them together.
    const ProductList sold = products_;
    Game* game = owner_->game_;
    for (const std::shared_ptr<Product>& product : sold) {
        game->add_money(owner_->price_of(*product));
        owner_->sold(product);
        product->mark_removed();
    }
    // Emptied before the purge, so the buttons are already hidden then, while kind_ still holds
    // the place.
    clear();
    game->purge_removed_items();
    mark_dirty();
    owner_->refresh();
}

// Boxes are given in absolute coordinates, the slot's position plus the part's own. The picture
// counts with its whole rectangle, even where the fitted picture is smaller.
void Slot::add_drawn_objects(std::vector<BalloonObstacle>& out) const {
    if (products_.empty())
        return;
    const math::Point2<int> at = absolute_position();
    out.push_back({{{at.x + picture_x_, at.y + picture_y_}, {picture_width_, picture_height_}}});
    for (const wendle::StringSpot* text : {count_text_.get(), price_text_.get()})
        if (text)
            out.push_back({{{at.x + text->position().x, at.y + text->position().y}, text->dimensions()}});
}

void Slot::on_draw(Velk::Graphics& g) {
    if (products_.empty())
        return;
    // The framework hands a control graphics already moved to its place:
    // the picture rectangle is relative to the slot.
    if (const std::shared_ptr<Velk::Image> picture =
            products_.front()->image(products_.front()->id())) {
        // Fitted into the rectangle with its aspect kept, never enlarged.
        int w = picture->GetWidth();
        int h = picture->GetHeight();
        // A 100x40 picture in a 50x50 rectangle becomes 50x20 here and is drawn 15 pixels down,
        // which centres it.
        if (w > picture_width_ && w > 0) {
            const double ratio = static_cast<double>(picture_width_) / w;
            w = picture_width_;
            h = static_cast<int>(h * ratio + 0.5);
        }
        // Tests the height left by the width step. A 60x200 picture is 50x167 by now and becomes
        // 15x50; this step can only narrow it, so the width still fits.
        if (h > picture_height_ && h > 0) {
            const double ratio = static_cast<double>(picture_height_) / h;
            h = picture_height_;
            w = static_cast<int>(w * ratio + 0.5);
        }
        g.DrawImage(picture.get(), picture_x_ + (picture_width_ - w) / 2,
                    picture_y_ + (picture_height_ - h) / 2, w, h);
    }
    count_text_->draw(g);
    price_text_->draw(g);
}

SellProductsControl::SellProductsControl(Game* game, SoldAction sold)
    : wendle::Control(std::string()), game_(game), sold_(std::move(sold)) {
    holder_ = std::make_unique<wendle::PropertyControlHolder>(this, kPath,
                                                              wendle::kLangPropertyManagerId);
    // The returned value is not used: the updater builds the slots, so the refresh below has slots
    // to fill.
    holder_->get_int("slots_count", 0,
                     properties::make_property_value_updater<int>(
                         [this](int n) { set_slot_count(n); }));
    refresh();
}

// The holder goes first, so no change of "slots_count" can rebuild slots during the teardown. The
// slots were added by bare pointer and are detached before slots_ lets go of them.
SellProductsControl::~SellProductsControl() {
    holder_.reset();
    for (const std::shared_ptr<Slot>& slot : slots_)
        slot->remove_from_parent();
}

void SellProductsControl::set_slot_count(int n) {
    // 100 becomes 64 and -3 becomes 0. The new slots have neither kind nor products until the next
    // refresh.
    n = std::clamp(n, 0, kMaxSlots);
    for (const std::shared_ptr<Slot>& slot : slots_)
        slot->remove_from_parent();
    // A slot whose button changed the count stays alive until the next draw.
    keep_alive_.insert(keep_alive_.end(), slots_.begin(), slots_.end());
    slots_.clear();
    for (int i = 0; i < n; ++i) {
        auto slot = std::make_shared<Slot>(i, this);
        add_control(slot.get());
        slots_.push_back(slot);
    }
}

void SellProductsControl::refresh() {
    keep_alive_ = slots_;
    std::vector<std::pair<std::string, ProductList>> kinds;
    if (game_) {
        // A default Product, used just to find the inventory manager and the group that hold
        // products.
        const Product probe;
        if (InventoryGroup* group = game_->inventory_manager(probe).find_group(probe.kind()))
            for (const auto& [id, items] : group->items()) {
                ProductList products;
                for (const std::shared_ptr<InventoryItem>& item : items)
                    if (auto product = std::dynamic_pointer_cast<Product>(item))
                        products.push_back(std::move(product));
                // An id whose items include no Product makes no kind, so set_products gets no
                // empty list from here.
                if (!products.empty())
                    kinds.emplace_back(products.front()->id(), std::move(products));
            }
    }
    // With five kinds and three slots the last two kinds are not shown; with two kinds the third
    // slot gives up its place.
    if (!pointer_over_) {
        // Closed up: the kinds in id order from the first slot.
        for (size_t i = 0; i < slots_.size(); ++i)
            if (i < kinds.size())
                slots_[i]->set_products(kinds[i].first, kinds[i].second);
            else
                slots_[i]->release_place();
        filled_ = true;
        return;
    }
    // Every kind in the slot that keeps its place, then the new kinds in
    // the free slots, in id order.
    std::vector<bool> placed(kinds.size(), false);
    // Say the slots hold a, b, c and a free one, b has sold out and d is new: a and c stay, b's
    // slot is emptied but keeps its kind, and d goes to the fourth slot. Should b come back, it
    // returns to its old slot.
    for (const std::shared_ptr<Slot>& slot : slots_) {
        if (slot->kind().empty())
            continue;
        const auto held = std::find_if(kinds.begin(), kinds.end(),
                                       [&](const auto& k) { return k.first == slot->kind(); });
        if (held == kinds.end()) {
            slot->clear();
            continue;
        }
        slot->set_products(held->first, held->second);
        placed[static_cast<size_t>(held - kinds.begin())] = true;
    }
    auto slot = slots_.begin();
    for (size_t k = 0; k < kinds.size(); ++k) {
        if (placed[k])
            continue;
        // The iterator is not rewound between kinds, since the slots behind it are taken. When
        // none is free, the remaining kinds are left out.
        while (slot != slots_.end() && !(*slot)->kind().empty())
            ++slot;
        if (slot == slots_.end())
            break;
        (*slot)->set_products(kinds[k].first, kinds[k].second);
        ++slot;
    }
    filled_ = true;
}

bool SellProductsControl::has_gaps() const {
    return std::any_of(slots_.begin(), slots_.end(), [](const std::shared_ptr<Slot>& slot) {
        return !slot->kind().empty() && slot->products().empty();
    });
}

wendle::AcceptResult SellProductsControl::accept_event(const wendle::events::Event& event) {
    return dynamic_cast<const wendle::CursorEvent*>(&event) != nullptr;
}

wendle::ProcessResult SellProductsControl::process_event(const wendle::events::Event& event) {
    const auto* cursor = dynamic_cast<const wendle::CursorEvent*>(&event);
    if (!cursor)
        return false;
    // Stored before the refresh, which reads it: false is what makes the slots close up.
    pointer_over_ = hit_test(cursor->position());
    if (!pointer_over_ && has_gaps())
        refresh();
    return false;
}

void SellProductsControl::on_draw(Velk::Graphics&) {
    keep_alive_.clear();
}

// Needs a game. The slots call it for products they hold, and refresh collects none without one.
int SellProductsControl::price_of(const Product& product) const {
    return sell_price(*game_, product.sell_price());
}

// The action may be empty; the sale then goes unreported.
void SellProductsControl::sold(const std::shared_ptr<Product>& product) {
    if (sold_)
        sold_(product);
}

} // namespace tavik::quorvanel
