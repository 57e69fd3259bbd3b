/*
 * Runs the flower stall: the player drags flowers from a basket onto the places of the farm's
 * bouquet orders, and an order that a drop completes is sold. The input handler passes cursor
 * events to the basket, find_target chooses the place a lifted flower may go to, and drop_flower
 * sells the completed order or holds it back until its tip was read. During the first lesson
 * tutorial_order_ and tutorial_slot_ narrow the target to one place, and flags kept on the user
 * decide which balloons appear. The handler holds a raw pointer to the basket, so the basket must
 * be built first.
 */
#include "game/screens/BouquetsScreen.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "game/bouquets/BouquetItem.h"
#include "game/bouquets/BouquetItems.h"
#include "game/bouquets/BouquetOrder.h"
#include "game/common/PropertyUpdaters.h"
#include "game/controls/PlaceBalloon.h"
#include "game/controls/ScreenTexts.h"
#include "game/farm/crops/Product.h"
#include "game/farm/Farm.h"
#include "game/items/InventoryGroup.h"
#include "game/items/InventoryManager.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/session/TutorialManager.h"
#include "game/shop/ShopItems.h"
#include "velk/graphics/Graphics.h"
#include "wendle/App.h"
#include "wendle/Events.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/spots/BasicSpot.h"
#include "wendle/gui/text/StringSpot.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/screens/ScreenControl.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {

namespace {

using Point = math::Point2<int>;

constexpr const char* kPath = "root/bouquets_screen";
constexpr const char* kTutorialFlower = "p_romashka_1";
constexpr const char* kTutorialKey = "bouquets";
constexpr int kSnapDistance = 30;
constexpr int kBalloonOffset = 20;
// In seconds, counted up by step_ in show_back_balloon.
constexpr float kBackBalloonDelay = 10.0f;

std::string caption_path(const char* name) {
    return std::string(kPath) + "/" + name;
}

// The application's step in seconds; a step of 0 ms (sleeping disallowed)
// counts as 1 ms, so timed things still move.
float step_seconds(GameSession* session) {
    const int64_t ms = std::max<int64_t>(session->app().update_step(), 1);
    return static_cast<float>(static_cast<double>(ms) / 1000.0);
}

// A null item, another kind of item and a flower without a product give false; dynamic_cast of a
// null pointer yields null, so no separate test is needed.
bool is_tutorial_flower(const BouquetItem* item) {
    const auto* flower = dynamic_cast<const ProductBouquetItem*>(item);
    return flower && flower->product() &&
           std::string(flower->product()->id()) == kTutorialFlower;
}

// The fraction is cut off: an offset of (21, 21) is 29.7 long and gives 29, which still lies below
// kSnapDistance.
int truncated_distance(const Point& a, const Point& b) {
    const auto dx = static_cast<float>(a.x - b.x);
    const auto dy = static_cast<float>(a.y - b.y);
    return static_cast<int>(std::sqrt(dx * dx + dy * dy));
}

Point minus(const Point& a, const Point& b) {
    return {a.x - b.x, a.y - b.y};
}

} // namespace

// --- input handler ---------------------------------------------------------

BouquetsScreen::InputHandler::InputHandler(BouquetsScreen* screen, BouquetItems* items)
    : wendle::Control(std::string()), screen_(screen), items_(items) {}

BouquetsScreen::InputHandler::~InputHandler() = default;

wendle::AcceptResult BouquetsScreen::InputHandler::accept_event(const wendle::events::Event& event) {
    return dynamic_cast<const wendle::SelectPressEvent*>(&event) ||
           dynamic_cast<const wendle::SelectReleaseEvent*>(&event) ||
           dynamic_cast<const wendle::PositionEvent*>(&event);
}

wendle::ProcessResult BouquetsScreen::InputHandler::process_event(
    const wendle::events::Event& event) {
    if (event.handled())
        return false;
    const auto* cursor = dynamic_cast<const wendle::CursorEvent*>(&event);
    if (!cursor)
        return false;
    const Point point = cursor->position();
    // hit_test takes the point as the event gives it, while the basket and the orders work
    // relative to the handler.
    const Point local = minus(point, absolute_position());
    const bool on_handler = hit_test(point);
    if (dynamic_cast<const wendle::SelectPressEvent*>(&event)) {
        // A press restarts the wait for the back balloon even when it hits no flower.
        screen_->delete_back_balloon();
        if (on_handler && items_->pick(local))
            screen_->show_bouquet_balloon(true);
    } else if (dynamic_cast<const wendle::PositionEvent*>(&event)) {
        // Leaving the handler drops the flower as a release would, because a release outside the
        // handler is not acted on below.
        if (!on_handler)
            screen_->drop_flower();
        else
            on_drag(local);
    } else if (dynamic_cast<const wendle::SelectReleaseEvent*>(&event)) {
        if (on_handler)
            screen_->drop_flower();
    }
    // False on this path too, so a pick or a drop is reported in the same way as an event the
    // handler ignored.
    return false;
}

void BouquetsScreen::InputHandler::on_drag(const Point& local) {
    // The move comes first, so find_target searches with the basket already up to date. Without a
    // lifted flower there is nothing to aim.
    items_->drag_to(local);
    if (items_->lifted())
        screen_->find_target(local);
}

// --- screen ----------------------------------------------------------------

BouquetsScreen::BouquetsScreen(GameSession* session)
    : QvBasicScreen(session->app().screen_system(), kPath), session_(session),
      step_(step_seconds(session)),
      back_button_(control(), caption_path("exit"), "root/button_styles/normal", nullptr),
      screen_caption_(control(), caption_path("screen_caption"), "",
                      wendle::kLangPropertyManagerId, wendle::kLangPropertyManagerId),
      bouquet_shop_caption_(control(), caption_path("bouquet_shop_caption"), "",
                            wendle::kLangPropertyManagerId, wendle::kLangPropertyManagerId),
      own_basket_caption_(control(), caption_path("own_basket_caption"), "",
                          wendle::kLangPropertyManagerId, wendle::kLangPropertyManagerId),
      bouquet_orders_caption_(control(), caption_path("bouquet_orders_caption"), "",
                              wendle::kLangPropertyManagerId, wendle::kLangPropertyManagerId),
      sell_panel_(session->game(),
                  [this](const std::shared_ptr<Product>& product) { on_product_sold(product); }) {
    if (wendle::ScreenControl* root = screen_control())
        root->clear_modal();
    back_button_.set_on_click([this] { on_back(); });
    back_button_.set_text(skin_text("root/button/back/@label"));

    Game* game = this->game();
    // The lesson is taught in location_1 only. Marking it shown here, before the flag is tested
    // below, also prevents the gift of flowers and makes tutorial_step return at once.
    if (game && game->current_location() != "location_1")
        mark_shown(kTutorialKey);

    // A stand-alone product that serves as a key: it selects the inventory manager, the flower to
    // count and the kind of group to list, and is not added to the inventory itself.
    Product probe;
    probe.reset_to(kTutorialFlower);
    if (game && !was_shown(kTutorialKey)) {
        // Tops the stock up to four lesson flowers: with 1 held the loop adds 3, with 4 or more it
        // adds none.
        const int held = game->inventory_manager(probe).count_of(probe);
        for (int i = held; i < 4; ++i) {
            auto product = std::make_shared<Product>();
            product->reset_to(kTutorialFlower);
            game->add_item(product);
        }
    }

    // Filled after the gift above, so those flowers land in the basket as well. When the inventory
    // has no group of this kind, the basket starts empty.
    items_ = std::make_shared<BouquetItems>(game ? &game->roles() : nullptr);
    if (game)
        if (InventoryGroup* group = game->inventory_manager(probe).find_group(probe.kind()))
            for (const auto& [id, list] : group->items())
                for (const std::shared_ptr<InventoryItem>& item : list)
                    if (auto product = std::dynamic_pointer_cast<Product>(item))
                        items_->add_flower(std::make_shared<ProductBouquetItem>(product));

    input_handler_ = std::make_shared<InputHandler>(this, items_.get());
    // Position 0, 0 and the control's own size make the handler's coordinates equal to the
    // control's, so a cursor point can be compared directly with the places of the orders.
    input_handler_->set_position({0, 0});
    input_handler_->set_dimensions(control()->dimensions());
    control()->add_control(input_handler_.get());
    control()->add_control(&sell_panel_);

    screen_caption_.spot()->set_text(skin_text("root/bouquets_screen/@flower_shop_caption"));
    bouquet_shop_caption_.spot()->set_text(skin_text("root/bouquets_screen/@bouquet_shop_caption"));
    own_basket_caption_.spot()->set_text(skin_text("root/bouquets_screen/@own_basket_caption"));
    bouquet_orders_caption_.spot()->set_text(
        skin_text("root/bouquets_screen/@bouquet_orders_caption"));

    // Orders count from 0 and the skin's points from 1: order 0 stands at "bp1", order 1 at "bp2".
    if (Farm* farm = current_farm())
        if (wendle::Skin* skin = wendle::skin())
            for (int i = 0; i < farm->bouquet_order_count(); ++i)
                farm->bouquet_order(i).set_position(
                    skin->position(caption_path("bouquet_points/bp") + std::to_string(i + 1)));

    // The stall's first lesson: one box with four pages.
    if (game)
        game->tutorials().queue_lesson(kTutorialKey, {"bouquets_1", "bouquets_2", "bouquets_3", "bouquets_4"});
    // Needs the filled basket, since it looks there for the one flower the player may pick.
    tutorial_step();

    // Registered after the gift flowers were added, so their arrival does not call into a
    // half-built screen; the first refresh is therefore made by hand below.
    if (game)
        listener_id_ = game->inventory_manager(probe).add_listener(
            [this](const InventoryManager&) { on_products_changed(); });
    sell_panel_.refresh();
}

BouquetsScreen::~BouquetsScreen() {
    // The listener captured this, so it must go before the screen does. A negative id means that
    // none was registered.
    if (Game* game = this->game(); game && listener_id_ >= 0) {
        const Product probe;
        game->inventory_manager(probe).remove_listener(listener_id_);
    }
    if (wendle::ScreenControl* root = screen_control())
        root->set_background(nullptr);
    background_.reset();
    // The holder goes before the balloon it positions, since its updater reaches sell_balloon_
    // through the captured this.
    sell_balloon_holder_.reset();
    bouquet_balloon_.reset();
    sell_balloon_.reset();
    back_balloon_.reset();
    // The parent was given raw pointers to the handler and the panel, so both are detached while
    // they still exist.
    input_handler_->remove_from_parent();
    sell_panel_.remove_from_parent();
}

Game* BouquetsScreen::game() const {
    return session_ ? session_->game() : nullptr;
}

Farm* BouquetsScreen::current_farm() const {
    Game* game = this->game();
    if (!game || game->current_location().empty())
        return nullptr;
    return game->current_farm().get();
}

User* BouquetsScreen::user() const {
    return session_ ? session_->user().get() : nullptr;
}

// Without a user no flag counts as shown, and mark_shown has no effect.
bool BouquetsScreen::was_shown(const char* flag) const {
    User* u = user();
    return u && u->was_shown(flag);
}

void BouquetsScreen::mark_shown(const char* flag) {
    if (User* u = user())
        u->mark_shown(flag);
}

void BouquetsScreen::on_back() {
    pop_top();
}

void BouquetsScreen::on_hide() {
    QvBasicScreen::on_hide();
    drop_background(background_);
}

void BouquetsScreen::load_background(Velk::Graphics&) {
    load_background_once("data/game/bouquets/bouquets_back", background_);
}

void BouquetsScreen::on_activated() {
    QvBasicScreen::on_activated();
    mark_shown("can_buy_water");
    mark_shown("sell_prod");
    if (BouquetOrder* order = pending_order_) {
        // Cleared before the sale, so another activation does not submit the same order twice.
        pending_order_ = nullptr;
        sell_order(order);
    }
}

void BouquetsScreen::on_calculate() {
    QvBasicScreen::on_calculate();
    // While another screen lies on top, no tip is started and the wait for the back balloon stands
    // still.
    if (!is_top())
        return;
    // As long as show_next reports a page, the balloons below wait for a later step.
    if (Game* game = this->game(); game && game->tutorials().show_next(*session_, kTutorialKey))
        return;
    // Once the lesson has been shown, this call returns early and the pointer stays empty, so it
    // is simply repeated on later steps.
    if (!bouquet_balloon_)
        show_bouquet_balloon(false);
    // The sell tip follows the "full_bouquet" tip and comes once: the flag is set before the
    // balloon is built, so the next step skips this block. The same flag lets show_back_balloon
    // start its count.
    if (!was_shown("bouquet_sell_showed") && was_shown("full_bouquet")) {
        mark_shown("bouquet_sell_showed");
        sell_balloon_holder_.reset();
        sell_balloon_ = make_tutorial_balloon(skin_text("root/tutorial/@bouquet_show_sell_button"));
        sell_balloon_->mirror_horizontally();
        sell_balloon_->mirror_vertically();
        // Created after the balloon, because place_sell_balloon ignores a position that arrives
        // while there is none.
        sell_balloon_holder_ = std::make_unique<wendle::WendlePropertyHolder>(
            wendle::kLangPropertyManagerId, "root/tutorial/bouquet_screen");
        sell_balloon_holder_->get_position(
            "sell_flower_tt_pos", {0, 0},
            properties::make_property_value_updater<Point>(
                [this](const Point& p) { place_sell_balloon(p); }));
        control()->add_control(sell_balloon_.get());
    }
    show_back_balloon();
}

void BouquetsScreen::draw(Velk::Graphics& g) {
    Farm* farm = current_farm();
    // Decided once before the loop. Testing the map inside it would give a label to order 0 only,
    // since the map is no longer empty after that.
    const bool first = price_labels_.empty();
    if (farm)
        for (int i = 0; i < farm->bouquet_order_count(); ++i) {
            BouquetOrder& order = farm->bouquet_order(i);
            order.draw(&g);
            if (first) {
                auto label = std::make_shared<wendle::StringSpot>();
                if (wendle::Skin* skin = wendle::skin())
                    label->set_font(skin->font("root/bouquets_shop/font"));
                label->set_color(Velk::Color(0, 0, 0, 255));
                // Stored before update_price_label, which looks the label up by order and would
                // otherwise create a second one without this font and colour.
                price_labels_[&order] = label;
                update_price_label(&order);
            }
        }
    for (const auto& [order, label] : price_labels_)
        label->draw(g);
    for (wendle::TextSpotProp* caption : {&screen_caption_, &bouquet_shop_caption_,
                                          &own_basket_caption_, &bouquet_orders_caption_})
        caption->spot()->draw(g);
    // Drawn last, so the basket's flowers lie above the orders, prices and captions.
    items_->draw(&g);
}

void BouquetsScreen::add_drawn_objects(std::vector<BalloonObstacle>& out) const {
    // Orders, labels, captions and flowers keep positions relative to the control, while obstacles
    // are given in absolute ones, so this origin is added to each rectangle below.
    const math::Point2<int> origin = control()->absolute_position();
    // A position names the centre of a picture: with the origin at 0, 0, a 40 x 30 picture at 100,
    // 100 becomes a rectangle with its corner at 80, 85.
    const auto picture_at = [&](const math::Point2<int>& centre, const std::shared_ptr<Velk::Image>& picture) {
        if (picture)
            out.push_back({{{origin.x + centre.x - picture->GetWidth() / 2,
                             origin.y + centre.y - picture->GetHeight() / 2},
                            {picture->GetWidth(), picture->GetHeight()}}});
    };
    // plate_of returns a width of 0 for an order without any picture, and such an order adds no
    // obstacle.
    if (Farm* farm = current_farm())
        for (int i = 0; i < farm->bouquet_order_count(); ++i)
            if (const BalloonTarget plate = plate_of(farm->bouquet_order(i)); plate.dimensions.width > 0)
                out.push_back({plate});
    const auto spot = [&](const wendle::BasicSpot& s) {
        out.push_back({{{origin.x + s.position().x, origin.y + s.position().y}, s.dimensions()}});
    };
    for (const auto& [order, label] : price_labels_)
        spot(*label);
    for (const wendle::TextSpotProp* caption : {&screen_caption_, &bouquet_shop_caption_,
                                                &own_basket_caption_, &bouquet_orders_caption_})
        if (wendle::TextSpot* text = caption->spot())
            add_text_lines(*text, {{origin.x + text->position().x, origin.y + text->position().y}, text->dimensions()},
                           out);
    if (items_)
        for (const BouquetItemPtr& flower : items_->loose())
            picture_at(flower->position(), flower->image());
    // Where the player picks and drops flowers, while the lessons teach it:
    // each place of an order as far as a carried flower snaps to it. An
    // order just filled waits for its tip to be read, and nothing is picked
    // or dropped meanwhile.
    if (pending_order_)
        return;
    // Both end pixels belong to the area, hence the + 1: a radius of 20 around x = 100 runs from
    // 80 to 120 and is 41 wide.
    const auto pick_area = [&](int left, int top, int right, int bottom) {
        out.push_back({{{origin.x + left, origin.y + top}, {right - left + 1, bottom - top + 1}}});
    };
    if (Farm* farm = current_farm())
        for (int i = 0; i < farm->bouquet_order_count(); ++i) {
            const BouquetOrder& order = farm->bouquet_order(i);
            for (int j = 0; j < order.required_count(); ++j) {
                const Point p = order.point(j);
                const int r = order.required(j)->pick_radius();
                pick_area(p.x - r, p.y - r, p.x + r, p.y + r);
            }
        }
    // A balloon keeps off the whole basket as far as a flower lying anywhere
    // in it is picked (but for the reach's last pixel, so that a balloon may
    // stand right under an order whose plate meets it); one that points at a
    // flower in it stretches its tail there.
    if (items_ && !items_->loose().empty()) {
        // The first loose flower's radius stands for the whole basket. With a right edge of 300
        // and a reach of 20, the last column covered is 318.
        const int reach = items_->loose().front()->pick_radius();
        pick_area(items_->area_left() - reach, items_->area_top() - reach, items_->area_right() - 2 + reach,
                  items_->area_bottom() - 2 + reach);
    }
}

// Gives the smallest box around the pictures of the order's required flowers, in absolute
// coordinates. Places without a picture are left out, and an order with none gives an empty box at
// 0, 0.
BalloonTarget BouquetsScreen::plate_of(const BouquetOrder& order) const {
    const math::Point2<int> origin = control()->absolute_position();
    int left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    for (int j = 0; j < order.required_count(); ++j) {
        const std::shared_ptr<Velk::Image> picture = order.required(j)->image();
        if (!picture)
            continue;
        const Point p = order.point(j);
        const int x = origin.x + p.x - picture->GetWidth() / 2, y = origin.y + p.y - picture->GetHeight() / 2;
        // The first picture sets the edges outright; compared with the initial 0, left and top
        // would stay at 0 for pictures further in. Pictures spanning 100 to 140 and 130 to 170
        // give left 100 and width 70.
        left = any ? std::min(left, x) : x;
        top = any ? std::min(top, y) : y;
        right = any ? std::max(right, x + picture->GetWidth()) : x + picture->GetWidth();
        bottom = any ? std::max(bottom, y + picture->GetHeight()) : y + picture->GetHeight();
        any = true;
    }
    return any ? BalloonTarget{{left, top}, {right - left, bottom - top}} : BalloonTarget{{0, 0}, {0, 0}};
}

// draw paints the orders, prices, captions and flowers itself, so they are added here to what
// objects_drawn_under returns for the control.
std::vector<BalloonObstacle> BouquetsScreen::tip_objects() const {
    std::vector<BalloonObstacle> objects = objects_drawn_under(*control());
    add_drawn_objects(objects);
    return objects;
}

void BouquetsScreen::sell_order(BouquetOrder* order) {
    Game* game = this->game();
    Farm* farm = current_farm();
    if (!game || !farm || !order)
        return;
    game->purge_removed_items();
    farm->submit_bouquet(order);
    // Follows submit_bouquet, so the label shows the price the order has after the sale.
    update_price_label(order);
    sell_panel_.refresh();
}

// Labels are keyed by the order's address, and a missing one is created here. The game is
// dereferenced without a test, so callers must have one: sell_order checks it, and draw gets here
// only with a farm, which current_farm returns only for an existing game.
void BouquetsScreen::update_price_label(BouquetOrder* order) {
    std::shared_ptr<wendle::StringSpot>& label = price_labels_[order];
    if (!label)
        label = std::make_shared<wendle::StringSpot>();
    TextParameters parameters;
    set_text_parameter(parameters, L"%price%", decimal_text(sell_price(*game(), order->price())));
    label->set_text(skin_text("root/bouquet/@price", parameters));
    // Measured after set_text, since the size depends on the new text. add_drawn_objects relies on
    // it when balloons are placed.
    label->set_dimensions(label->text_size());
    label->set_position({order->position().x, order->position().y - 8});
}

void BouquetsScreen::tutorial_step() {
    if (was_shown(kTutorialKey))
        return;
    Farm* farm = current_farm();
    // Without an order there is nothing to teach with: skipped for good, as
    // when order 0 wants another flower.
    bool skip = !farm || farm->bouquet_order_count() == 0;
    if (!skip) {
        const BouquetOrder& order = farm->bouquet_order(0);
        // Only free places are tested; a place already filled needs no flower from the lesson,
        // whatever its kind.
        for (int j = 0; j < order.required_count() && !skip; ++j)
            skip = !order.placed(j) && !is_tutorial_flower(order.required(j).get());
    }
    if (skip) {
        // Setting all three flags drops the later tips as well: drop_flower then sells a completed
        // order at once, and on_calculate builds no sell balloon.
        mark_shown(kTutorialKey);
        mark_shown("bouquet_sell_showed");
        mark_shown("full_bouquet");
        return;
    }
    const BouquetOrder& order = farm->bouquet_order(0);
    // Switched off for the length of the lesson, so the flowers it needs are not sold from the
    // panel.
    sell_panel_.disable();
    tutorial_order_ = 0;
    // Moves on to the next free place. Starting from -1 in an order of three whose place 1 is
    // filled, successive calls give 0, then 2, then 3, which ends the lesson.
    int slot = tutorial_slot_ + 1;
    while (slot < order.required_count() && order.placed(slot))
        ++slot;
    tutorial_slot_ = slot;
    if (tutorial_slot_ >= order.required_count()) {
        mark_shown(kTutorialKey);
        // Ends the lesson: any flower may be picked again, and the two -1 values open every order
        // and place to find_target.
        items_->set_pick_restriction(nullptr);
        tutorial_order_ = -1;
        tutorial_slot_ = -1;
        sell_panel_.set_enabled(true);
        bouquet_balloon_.reset();
        return;
    }
    highlight_tutorial_flower();
}

void BouquetsScreen::highlight_tutorial_flower() {
    const auto& loose = items_->loose();
    const auto found = std::find_if(loose.begin(), loose.end(), [](const BouquetItemPtr& f) {
        return is_tutorial_flower(f.get());
    });
    // With no lesson flower left in the basket, the restriction is lifted rather than kept on an
    // old flower.
    items_->set_pick_restriction(found != loose.end() ? found->get() : nullptr);
}

// Searches for the nearest place that wants the lifted flower's kind, limited to the lesson's
// order and place while those are set. The comparison is strict, so of two places equally far away
// the first one found wins.
void BouquetsScreen::find_target(const Point& local) {
    Farm* farm = current_farm();
    const BouquetItemPtr& lifted = items_->lifted();
    if (!farm || !lifted)
        return;
    int best = INT_MAX;
    BouquetOrder* best_order = nullptr;
    int best_slot = -1;
    Point best_point;
    for (int i = 0; i < farm->bouquet_order_count(); ++i) {
        if (tutorial_order_ != -1 && i != tutorial_order_)
            continue;
        BouquetOrder& order = farm->bouquet_order(i);
        for (int j = 0; j < order.required_count(); ++j) {
            if (tutorial_slot_ != -1 && j != tutorial_slot_)
                continue;
            const Point s = order.point(j);
            const int d = truncated_distance(local, s);
            const BouquetItemPtr placed = order.placed(j);
            // A place that holds the lifted flower itself still counts as free; otherwise a flower
            // already snapped there would be steered towards another place on the next move.
            if (d < best && order.required(j)->same_kind(*lifted) &&
                (!placed || placed == lifted)) {
                best = d;
                best_order = &order;
                best_slot = j;
                best_point = s;
            }
        }
    }
    if (!best_order)
        return;
    items_->set_target(best_order->required(best_slot).get(), best_point);
    // The target is set at any distance, but snapping needs less than 30: 29 snaps, 30 does not. A
    // flower that is already snapped is not snapped again by further moves.
    if (best < kSnapDistance && !items_->is_snapped())
        items_->snap(best_order, best_slot);
}

void BouquetsScreen::drop_flower() {
    // Asked before drop, which ends the carrying that the question is about.
    const bool snapped = items_->is_snapped();
    if (BouquetOrder* order = items_->drop()) {
        // Until the "full_bouquet" tip has been shown, a completed order is not sold here: the tip
        // is queued, and the order waits in pending_order_ for on_activated.
        if (was_shown("full_bouquet")) {
            sell_order(order);
        } else {
            if (Game* game = this->game()) {
                game->tutorials().queue(kTutorialKey, "full_bouquet");
                // Its tail on the order just filled, wherever that stands.
                const BalloonTarget plate = plate_of(*order);
                game->tutorials().set_anchor(kTutorialKey, "full_bouquet",
                                             {plate.position.x + plate.dimensions.width / 2,
                                              plate.position.y + plate.dimensions.height / 2});
            }
            pending_order_ = order;
        }
    }
    // Only a drop onto a place moves the lesson on; a flower let go elsewhere leaves the same
    // place to be filled.
    if (snapped)
        tutorial_step();
    // Comes after tutorial_step, so the balloon points at the flower that step has just chosen, or
    // vanishes if the lesson is over.
    show_bouquet_balloon(false);
}

void BouquetsScreen::show_bouquet_balloon(bool dragging) {
    // Removed before the flag is tested, so a call after the lesson just takes the old balloon
    // away.
    bouquet_balloon_.reset();
    if (was_shown(kTutorialKey))
        return;
    Point anchor{0, 0};
    // The flower the balloon means (the one flower that can be picked, or
    // the place it goes to): the balloon keeps clear of it, so the player
    // sees which one and can press on all of it.
    int reach = 0;
    std::wstring text;
    if (!dragging) {
        text = skin_text("root/tutorial/@bouquet_take_flower");
        if (BouquetItem* highlight = items_->pick_restriction()) {
            anchor = highlight->position();
            reach = highlight->pick_radius();
        }
    } else {
        text = skin_text("root/tutorial/@bouquet_drag_to_target");
        Farm* farm = current_farm();
        // Outside the lesson both indexes are -1, and the range tests then leave the anchor at 0,
        // 0 with no reach.
        if (farm && tutorial_order_ >= 0 && tutorial_order_ < farm->bouquet_order_count()) {
            const BouquetOrder& order = farm->bouquet_order(tutorial_order_);
            if (tutorial_slot_ >= 0 && tutorial_slot_ < order.required_count()) {
                anchor = order.point(tutorial_slot_);
                if (const BouquetItemPtr& lifted = items_->lifted())
                    reach = lifted->pick_radius();
            }
        }
    }
    bouquet_balloon_ = make_tutorial_balloon(text);
    // The box to keep clear is a square of twice the reach: an anchor at 200, 150 with reach 20
    // gives a corner at 180, 130 and a size of 40 x 40.
    place_balloon_clear_of(*bouquet_balloon_, anchor, kBalloonOffset,
                           BalloonTarget{{anchor.x - reach, anchor.y - reach}, {2 * reach, 2 * reach}},
                           tip_objects());
    control()->add_control(bouquet_balloon_.get());
}

// The timer is reset along with the balloon, so the full delay has to pass again before it
// returns.
void BouquetsScreen::delete_back_balloon() {
    back_balloon_timer_ = 0.0f;
    back_balloon_.reset();
}

void BouquetsScreen::show_back_balloon() {
    if (back_balloon_ || !was_shown("bouquet_sell_showed"))
        return;
    // Adds one step per call and lets the balloon through once 10 seconds are reached; steps of
    // 0.02 s take about 500 calls.
    back_balloon_timer_ += step_;
    if (back_balloon_timer_ < kBackBalloonDelay)
        return;
    back_balloon_timer_ = 0.0f;
    // One tip at a time: the sell panel's, read by now, gives way.
    sell_balloon_holder_.reset();
    sell_balloon_.reset();
    back_balloon_ = make_tutorial_balloon(skin_text("root/tutorial/@bouquet_show_back"));
    // It stands by the button, its tail on it, and leaves all of it to press.
    const Point at = back_button_.absolute_position();
    const math::Dimensions2<int> size = back_button_.dimensions();
    // The tail aims at the middle of the button's top edge: a button at 700, 550 that is 80 wide
    // gives 740, 550.
    place_balloon_clear_of(*back_balloon_, {at.x + size.width / 2, at.y}, kBalloonOffset,
                           BalloonTarget{at, size}, tip_objects());
    control()->add_control(back_balloon_.get());
}

// The sell panel's callback. A sale shows that the player has found the panel, so its tip goes,
// and the flower standing for the product leaves the basket.
void BouquetsScreen::on_product_sold(const std::shared_ptr<Product>& product) {
    sell_balloon_holder_.reset();
    sell_balloon_.reset();
    items_->remove_flower_of_product(product.get());
    // The highlight must never name a flower that left the basket.
    const auto& loose = items_->loose();
    if (const BouquetItem* highlight = items_->pick_restriction();
        highlight && std::none_of(loose.begin(), loose.end(), [highlight](const BouquetItemPtr& f) {
            // Compares addresses only, since the highlighted flower may already have been
            // destroyed by the removal above.
            return f.get() == highlight;
        }))
        highlight_tutorial_flower();
}

void BouquetsScreen::on_products_changed() {
    // Only the panel follows the inventory here; a sold flower leaves the basket through
    // on_product_sold.
    sell_panel_.refresh();
}

void BouquetsScreen::place_sell_balloon(const Point& point) {
    // The holder's updater may deliver a position when no balloon exists, and that call is passed
    // over.
    if (sell_balloon_)
        place_balloon(*sell_balloon_, point, kBalloonOffset);
}

} // namespace tavik::quorvanel
