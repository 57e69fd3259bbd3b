// The farm's bouquet orders: the location's bouquet sets bound to the
// property tree, the choice of the next set, and making, selling and clearing
// orders, and the orders' part of the farm record.
#include <algorithm>

#include "game/bouquets/BouquetItem.h"
#include "game/bouquets/BouquetOrder.h"
#include "game/common/PropertyUpdaters.h"
#include "game/common/Rounding.h"
#include "game/context/GameRoles.h"
#include "game/context/Wallet.h"
#include "game/farm/crops/Product.h"
#include "game/farm/Farm.h"
#include "game/items/Equipment.h"
#include "game/items/Skills.h"
#include "t/Stream.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/sound/SoundService.h"
#include "wendle/SplitList.h"

namespace tavik::quorvanel {

namespace {

std::string bouquet_set_path(const std::string& location) {
    return "root/locations/" + location + "/bouquet_set";
}

} // namespace

// Setting the count builds the sets, and each set's text can then create an order, so this one
// binding starts the whole chain.
void Farm::bind_bouquet_sets() {
    bouquet_set_holder_ =
        std::make_shared<wendle::WendlePropertyHolder>(bouquet_set_path(location_), true);
    bouquet_set_holder_->get_int(
        "bouquet_count", 0,
        properties::make_property_value_updater<int>([this](int n) { set_bouquet_count(n); }));
}

void Farm::set_bouquet_count(int n) {
    // Dropping the old sets also drops their hold on the property holders before new ones are
    // made.
    bouquet_sets_.clear();
    const std::string base = bouquet_set_path(location_) + "/bouquet.";
    for (int k = 1; k <= n; ++k) {
        auto set = std::make_shared<BouquetData>();
        // The set joins the list before its text is bound, because the updater can reach
        // new_bouquet_order, which picks from this list.
        bouquet_sets_.push_back(set);
        set->holder =
            std::make_shared<wendle::WendlePropertyHolder>(base + std::to_string(k), true);
        // A plain pointer is enough, as the set owns the holder; a shared pointer in the updater
        // could keep the set alive in a cycle.
        BouquetData* raw = set.get();
        set->holder->get_string(
            "bouquet", "",
            properties::make_property_value_updater<std::string>(
                [this, raw](std::string text) { set_bouquet_products(text, raw); }));
    }
}

// A non-empty text adds an order until the limit is reached. The new order's flowers come from the
// set at the cursor, which need not be this set.
void Farm::set_bouquet_products(const std::string& text, BouquetData* set) {
    split_semicolon_list(set->products, text);
    if (!text.empty() && bouquet_orders_.size() < kMaxBouquetOrders) {
        bouquet_orders_.push_back(std::make_shared<BouquetOrder>());
        new_bouquet_order(static_cast<int>(bouquet_orders_.size()) - 1);
    }
}

void Farm::new_bouquet_order(int i) {
    if (bouquet_sets_.empty())
        return;
    // With 5 sets the cursor runs 0 to 4, then falls back to 5 / 2 = 2 and goes on with 2, 3, 4, 2
    // and so on.
    if (bouquet_cursor_ < 0 || bouquet_cursor_ >= static_cast<int>(bouquet_sets_.size()))
        bouquet_cursor_ = static_cast<int>(bouquet_sets_.size()) / 2;
    const BouquetData& set = *bouquet_sets_[static_cast<std::size_t>(bouquet_cursor_)];
    // Moves on before the checks, so a set without exactly three products is passed over next
    // time; this call leaves the order unchanged.
    ++bouquet_cursor_;
    if (set.products.size() != 3 || i < 0 || i >= bouquet_order_count())
        return;
    BouquetOrder order;
    for (const std::string& id : set.products) {
        auto product = std::make_shared<Product>();
        product->reset_to(id);
        order.add_required(std::make_shared<ProductBouquetItem>(product));
    }
    BouquetOrder& old = *bouquet_orders_[static_cast<std::size_t>(i)];
    // The new order starts without the screen position, so it is carried over from the old one.
    order.set_position(old.position());
    order.layout();
    // Assigns into the existing object, so pointers to the order stay valid and submit_bouquet can
    // still find it by address.
    old = std::move(order);
}

void Farm::submit_bouquet(const BouquetOrder* order) {
    const auto it = std::find_if(bouquet_orders_.begin(), bouquet_orders_.end(),
                                 [order](const auto& o) { return o.get() == order; });
    if (it == bouquet_orders_.end())
        return;
    wendle::play_sound("data/sounds/bouquet_submited");
    // The price must be read before new_bouquet_order below overwrites this same object.
    if (game_)
        game_->wallet.add_money(round_half_up(
            times_factor(double(order->price()), game_->equipment.skills().value("sell_goods"))));
    new_bouquet_order(static_cast<int>(it - bouquet_orders_.begin()));
}

void Farm::clear_bouquets() {
    // Starting from the first set gives order i the set i, as long as there are enough sets.
    bouquet_cursor_ = 0;
    for (int i = 0; i < bouquet_order_count(); ++i) {
        BouquetOrder& order = *bouquet_orders_[static_cast<std::size_t>(i)];
        // Places are emptied here because new_bouquet_order may return early and keep the old
        // order.
        for (int k = 0; k < order.required_count(); ++k)
            order.clear_placed(k);
        new_bouquet_order(i);
    }
}

void Farm::write_bouquet_orders(io::OStream& s) const {
    io::write_container(s, bouquet_orders_, [](io::OStream& o, const auto& order) {
        write_bouquet(o, *order);
    });
}

void Farm::read_bouquet_orders(io::IStream& s) {
    io::read_list(s, bouquet_orders_, [](io::IStream& in, std::shared_ptr<BouquetOrder>& order) {
        // Each entry gets a fresh order to read into, so nothing from an earlier list carries
        // over.
        order = std::make_shared<BouquetOrder>();
        read_bouquet(in, *order);
    });
}

} // namespace tavik::quorvanel
