// The panel that sells the products the player holds: a row of slots laid
// out under "root/shop_screen_farm/sell_products" of the language properties,
// one product kind per slot (the smallest ids first), each with the product's
// picture, the count held, the price of one and two buttons, sell one and
// sell all. A sale pays the product's sell price times the skill
// "sell_goods", rounded half up, for each product sold.
//
// The panel never shortens a slot's list itself: its owner listens to the
// product inventory and calls refresh, which the purge after a sale
// triggers. While the pointer is over the panel a refresh keeps every kind
// in its slot: a kind sold out leaves its slot empty, and nothing slides
// under the pointer into the place of the buttons just pressed (a double
// click on "Sell all" sells one kind). The slots close up when the pointer
// leaves the panel and when the panel is made. A slot that came to show
// another kind sells nothing until the pointer has moved over it since.
// Slots replaced while one of their own buttons runs stay alive until the
// next draw. Main thread only.
#pragma once
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "game/controls/PlaceBalloon.h"
#include "wendle/gui/Control.h"
#include "wendle/properties/RectanglePropertyHolder.h"

namespace tavik::wendle {
class StringButton;
class StringSpot;
} // namespace tavik::wendle

namespace tavik::quorvanel {

class Game;
class Product;

class SellProductsControl : public wendle::Control {
public:
    using SoldAction = std::function<void(const std::shared_ptr<Product>&)>;
    using ProductList = std::list<std::shared_ptr<Product>>;

    // "slots_count" is clamped to this, so a property file cannot ask for
    // an unbounded number of controls.
    static constexpr int kMaxSlots = 64;

    class Slot : public wendle::Control, public DrawsObjects {
    public:
        // Its picture and texts while it holds products; nothing when empty.
        void add_drawn_objects(std::vector<BalloonObstacle>& out) const override;

        // The picture rectangle, given relative to its slot: the developer
        // tools see it at the slot's screen position plus its own.
        class SlotPropertyHolder : public wendle::RectanglePropertyHolder {
        public:
            SlotPropertyHolder(Slot* slot, const std::string& path);
            math::Point2<int> current_position() override;

        private:
            Slot* slot_;
        };

        // Bound to ".../slots/slot_<index + 1>"; buttons and tooltip host
        // start hidden.
        Slot(int index, SellProductsControl* owner);
        ~Slot() override;

        // A copy of the list; its first product gives the price and the
        // tooltip. The slot keeps its place for `kind`, however many are
        // left; a kind other than the one it showed waits for the pointer
        // to move over the slot before it sells.
        void set_products(const std::string& kind, const ProductList& products);
        // Empty list, buttons hidden, tooltip removed; its place kept.
        void clear();
        // Empty, and no kind's place.
        void release_place();
        // The product id whose place this is, empty when none.
        const std::string& kind() const { return kind_; }
        // Whether the pointer has moved over the slot since its kind came.
        bool settled() const { return settled_; }
        void show_count();
        void sell_one();
        void sell_all();
        void on_draw(Velk::Graphics& g) override;
        // Pointer moves settle the slot.
        wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
        wendle::ProcessResult process_event(const wendle::events::Event& event) override;

        const ProductList& products() const { return products_; }
        wendle::StringButton& sell_button() const { return *sell_; }
        wendle::StringButton& sell_all_button() const { return *sell_all_; }
        wendle::Control& tooltip_host() const { return *tooltip_host_; }
        const wendle::StringSpot& count_text() const { return *count_text_; }
        const wendle::StringSpot& price_text() const { return *price_text_; }

    private:
        void show_parts(bool shown);

        // A sale is the player's: the pointer is over the panel.
        bool begin_sale();

        SellProductsControl* owner_;
        ProductList products_;
        std::string kind_;
        bool settled_ = true;
        int32_t picture_x_ = 0;
        int32_t picture_y_ = 0;
        int32_t picture_width_ = 50;
        int32_t picture_height_ = 50;
        std::unique_ptr<wendle::StringSpot> count_text_;
        std::unique_ptr<wendle::StringSpot> price_text_;
        std::unique_ptr<wendle::PropertyControlHolder> holder_;
        std::shared_ptr<SlotPropertyHolder> image_holder_;
        std::unique_ptr<wendle::PropertySpotHolder> count_holder_;
        std::unique_ptr<wendle::PropertySpotHolder> price_holder_;
        std::shared_ptr<wendle::StringButton> sell_;
        std::shared_ptr<wendle::StringButton> sell_all_;
        std::shared_ptr<wendle::Control> tooltip_host_;
    };

    // Reads "slots_count" (0 to kMaxSlots) and follows its changes, then
    // fills the slots.
    SellProductsControl(Game* game, SoldAction sold);
    ~SellProductsControl() override;

    // Replaces the slots by n new ones (n clamped to 0..kMaxSlots).
    void set_slot_count(int n);
    // Hands the product kinds held, in ascending id order, to the slots:
    // while the pointer is over the panel every kind keeps its slot and new
    // kinds take the free slots after them; otherwise the slots close up.
    void refresh();
    // Releases the slots kept alive since the last refresh.
    void on_draw(Velk::Graphics& g) override;
    // Follows the pointer: leaving the panel closes the slots up.
    wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
    wendle::ProcessResult process_event(const wendle::events::Event& event) override;
    bool pointer_over() const { return pointer_over_; }

    Game* game() const { return game_; }
    const std::vector<std::shared_ptr<Slot>>& slots() const { return slots_; }

private:
    friend class Slot;
    // The price of one product as this panel pays it.
    int price_of(const Product& product) const;
    void sold(const std::shared_ptr<Product>& product);

    // Whether a slot holds the place of a kind sold out.
    bool has_gaps() const;

    Game* game_;
    SoldAction sold_;
    bool pointer_over_ = false;
    // Set by the first refresh: kinds shown then are not new to the player.
    bool filled_ = false;
    std::vector<std::shared_ptr<Slot>> slots_;
    std::vector<std::shared_ptr<Slot>> keep_alive_;
    std::unique_ptr<wendle::PropertyControlHolder> holder_;
};

} // namespace tavik::quorvanel
