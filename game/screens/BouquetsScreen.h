// The screen on which the player makes bouquets for the current farm's
// orders and sells products. The flowers of the product inventory lie loose
// in the basket area; the orders (at most four) stand at the skin's points
// "root/bouquets_screen/bouquet_points/bp1..4" with their wanted flowers
// faded and their price above; a sell panel sells single products. A flower
// dragged within 30 pixels of an empty place that wants it snaps there; the
// drop that fills an order's last place sells the order at once, except the
// very first, which waits for the "full_bouquet" tutorial and is sold when
// the screen is active again. A drop forced by the pointer leaving the
// screen counts as a release.
//
// At "location_1" a first visit runs a tutorial over order 0 (it asks for
// "p_romashka_1" flowers, of which the player is given at least four); a
// farm whose order 0 wants anything else, or that has no order, skips it
// for good. The screen is pushed over the farm shop, which stays visible and
// undarkened; the back button and Escape pop it. Main thread only.
#pragma once
#include <map>
#include <memory>
#include <vector>

#include "game/controls/PlaceBalloon.h"
#include "game/controls/SellProductsControl.h"
#include "game/screens/QvBasicScreen.h"
#include "t/math/Vector2.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/text/TextSpotProp.h"

namespace tavik::wendle {
class StringSpot;
class Tooltip;
class WendlePropertyHolder;
} // namespace tavik::wendle

namespace tavik::quorvanel {

class BouquetItems;
class BouquetOrder;
class Farm;
class Game;
class GameSession;
class Product;
class User;

class BouquetsScreen : public QvBasicScreen, public DrawsObjects {
public:
    // The orders' flowers and prices, the captions, the basket's flowers, and
    // where flowers are picked and dropped.
    void add_drawn_objects(std::vector<BalloonObstacle>& out) const override;
    // The window box around the order's flowers: its plate.
    BalloonTarget plate_of(const BouquetOrder& order) const;

    // Turns the pointer into picking, carrying and dropping flowers. It
    // covers the whole screen and never reports an event handled, so the
    // sell panel and the back button still receive it.
    class InputHandler : public wendle::Control {
    public:
        InputHandler(BouquetsScreen* screen, BouquetItems* items);
        ~InputHandler() override;
        wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
        wendle::ProcessResult process_event(const wendle::events::Event& event) override;

    private:
        void on_press(const math::Point2<int>& point);
        void on_drag(const math::Point2<int>& local);

        BouquetsScreen* screen_;
        BouquetItems* items_;
    };

    // Pushed by the product storage's shop item with the game's session.
    explicit BouquetsScreen(GameSession* session);
    ~BouquetsScreen() override;

    GameSession* session() const { return session_; }
    Game* game() const;

    void on_escape() override { on_back(); }
    void draw(Velk::Graphics& g) override;
    void load_background(Velk::Graphics& g) override;
    wendle::ScreenEffect* get_push_effect() override { return nullptr; }

    void on_back();
    void on_product_sold(const std::shared_ptr<Product>& product);
    void on_products_changed();
    void place_sell_balloon(const math::Point2<int>& point);
    void sell_order(BouquetOrder* order);
    void update_price_label(BouquetOrder* order);
    void tutorial_step();
    void show_bouquet_balloon(bool dragging);
    void show_back_balloon();
    // The drop of the carried flower, by a release or by the pointer
    // leaving the screen: sells the order it completed (or queues the
    // "full_bouquet" tutorial and keeps it pending) and moves the tutorial
    // on when the flower was snapped.
    void drop_flower();

    BouquetItems& items() const { return *items_; }
    SellProductsControl& sell_panel() { return sell_panel_; }
    wendle::StringButton& back_button() { return back_button_; }
    InputHandler& input_handler() const { return *input_handler_; }
    int tutorial_order() const { return tutorial_order_; }
    int tutorial_slot() const { return tutorial_slot_; }
    BouquetOrder* pending_order() const { return pending_order_; }
    const std::map<BouquetOrder*, std::shared_ptr<wendle::StringSpot>>& price_labels() const {
        return price_labels_;
    }
    wendle::Tooltip* bouquet_balloon() const { return bouquet_balloon_.get(); }
    wendle::Tooltip* sell_balloon() const { return sell_balloon_.get(); }
    wendle::Tooltip* back_balloon() const { return back_balloon_.get(); }
    float step() const { return step_; }

protected:
    void on_hide() override;
    void on_activated() override;
    void on_calculate() override;

private:
    friend class InputHandler;
    User* user() const;
    Farm* current_farm() const;
    // What the stall's balloons keep off: its controls and its own objects.
    std::vector<BalloonObstacle> tip_objects() const;
    void highlight_tutorial_flower();
    bool was_shown(const char* flag) const;
    void mark_shown(const char* flag);
    void delete_back_balloon();
    // Aims the carried flower at the nearest place that wants it and is
    // empty or holds it already (only the tutorial's place while it runs),
    // and snaps it there within 30 pixels.
    void find_target(const math::Point2<int>& local);

    GameSession* session_;
    std::shared_ptr<BouquetItems> items_;
    float step_;
    wendle::StringButton back_button_;
    std::map<BouquetOrder*, std::shared_ptr<wendle::StringSpot>> price_labels_;
    wendle::TextSpotProp screen_caption_;
    wendle::TextSpotProp bouquet_shop_caption_;
    wendle::TextSpotProp own_basket_caption_;
    wendle::TextSpotProp bouquet_orders_caption_;
    SellProductsControl sell_panel_;
    std::shared_ptr<InputHandler> input_handler_;
    int tutorial_order_ = -1;
    int tutorial_slot_ = -1;
    std::unique_ptr<wendle::Tooltip> bouquet_balloon_;
    std::unique_ptr<wendle::Tooltip> sell_balloon_;
    std::unique_ptr<wendle::Tooltip> back_balloon_;
    std::unique_ptr<wendle::WendlePropertyHolder> sell_balloon_holder_;
    float back_balloon_timer_ = 0.0f;
    BouquetOrder* pending_order_ = nullptr;
    int listener_id_ = -1;
    std::shared_ptr<Velk::Image> background_;
};

} // namespace tavik::quorvanel
