/*
 * Keeps the short-lived feedback drawn over a farm's field: life and water bars, rising texts and
 * the fast-action bonuses. Farm events arrive through the on_... methods, which add or refresh
 * entries keyed by the object's address; update ages and moves those entries, and draw paints
 * them. The entries hold raw pointers, so a bug or plant is looked up on the farm before a stored
 * pointer is used. The events also pay experience and money into the game's wallet, so dropping or
 * repeating a call changes the player's progress as well as the picture.
 */
#include "game/controls/HintLayer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "game/bugs/Bug.h"
#include "game/common/Rounding.h"
#include "game/context/Tips.h"
#include "game/context/Wallet.h"
#include "game/farm/crops/Product.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/Storages.h"
#include "game/farm/visuals/HeartProgress.h"
#include "game/farm/Water.h"
#include "game/items/Inventory.h"
#include "game/items/QuestItem.h"
#include "game/session/Game.h"
#include "game/session/profiles/UserProfiles.h"
#include "t/TextParameters.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/Graphics.h"
#include "velk/text/Font.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/App.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/text/StringSpot.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/WendlePropertyHolder.h"

namespace tavik::quorvanel {

namespace {

const Velk::Color kWhite(255, 255, 255, 255);
const Velk::Color kNoRoom(255, 55, 59, 255);
const Velk::Color kNoWater(155, 55, 255, 255);
const Velk::Color kLastQuestItem(55, 255, 59, 255);
const Velk::Color kOtherQuestItems(255, 55, 59, 255);
// The three bonus levels' colours.
const Velk::Color kBonusNormal = kWhite;
const Velk::Color kBonusGood = kWhite;
const Velk::Color kBonusBest = kWhite;

constexpr const char* kPointsFont = "root/float_points/font";
constexpr const char* kBonusFont = "root/bonus_events_white/font";
// Milliseconds on the clock that count_application_step advances. The no-room and the no-water
// texts each keep their own last time, so one does not hold back the other.
constexpr int64_t kWarningPause = 3000;
// How far a floating text rises in its second: it keeps off a balloon that
// far above it.
constexpr int kRiseRoom = 50;

// A coordinate truncated toward zero; a value that is not finite counts as 0.
int truncated(float v) {
    return truncate_toward_zero(v);
}

math::Point2<int> truncated(const math::Point2<float>& p) {
    return {truncated(p.x), truncated(p.y)};
}

// A missing plant, or one without a ridge, gives a default point, so callers need no check of
// their own before placing a hint.
math::Point2<int> ridge_position(const Vegetation* plant) {
    if (!plant || !plant->ridge())
        return {};
    return plant->ridge()->position();
}

std::wstring points_text(int exp) {
    return L"+" + std::to_wstring(exp);
}

std::shared_ptr<Velk::Font> skin_font(const std::string& path) {
    // The font is null when there is no skin, so callers test it before asking for its height.
    wendle::Skin* skin = wendle::skin();
    return skin ? skin->font(path) : nullptr;
}

std::wstring skin_text(const std::string& path) {
    wendle::Skin* skin = wendle::skin();
    // Without a skin the path itself becomes the text, widened character by character.
    return skin ? skin->text(path) : std::wstring(path.begin(), path.end());
}

int window_width() {
    // The fallback of 800 keeps a usable width for update, which holds the texts between 0 and
    // this value.
    const int width = wendle::screen_dimensions().width;
    return width > 0 ? width : 800;
}

// The integer at the language property "strong_heart" of "root/progresses";
// a text that is not a whole number gives the default.
int strong_heart() {
    wendle::WendlePropertyHolder holder(wendle::kLangPropertyManagerId, "root/progresses");
    const std::string text = holder.get_string("strong_heart", "10");
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise turn a good number into the default. The whole text must be used up: "12" gives
    // 12, while "12a" stops at the "a" and gives 10. The range test matters where long is wider
    // than int.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end == text.c_str() || *end != '\0' || errno != 0 || v < INT32_MIN ||
        v > INT32_MAX)
        return 10;
    return static_cast<int>(v);
}

// The address is only compared, not followed, so looking up an object that no longer exists is
// harmless.
template <class List> auto find_bar(List& bars, const void* object) {
    return std::find_if(bars.begin(), bars.end(),
                        [object](const auto& b) { return b.object == object; });
}

// The object's bar; a new one at the end, in the style the path names.
template <class Bar, class StylePath>
Bar& bar_of(std::vector<Bar>& bars, void* object, StylePath style_path) {
    // The style path comes as a callable so that it is worked out only for a new bar; an existing
    // bar keeps the style it was made with. The returned reference points into the vector and is
    // good only until another bar is added or removed.
    const auto it = find_bar(bars, object);
    if (it != bars.end())
        return *it;
    Bar bar;
    bar.object = object;
    bar.bar = std::make_shared<HeartProgress>(style_path());
    bars.push_back(std::move(bar));
    return bars.back();
}

// A hit shows the bar solid for a second again.
template <class Bar>
void refresh_life_bar(Bar& bar, const math::Point2<int>& at, float life, float max_life) {
    // Clearing gone and restoring the fade brings back a bar that was already fading out. Whoever
    // wants the bar marked as gone must do so after this call.
    bar.life = life;
    bar.max_life = max_life;
    bar.position = at;
    bar.gone = false;
    bar.time_left = 1.0f;
    bar.fade = 1.0f;
    bar.bar->set_total(max_life);
    bar.bar->set_position(at);
    bar.bar->set_value(life);
    bar.bar->set_alpha(1.0f);
}

// The shown balloons among the widgets under the container: the play
// screen's tutorial balloons and the tutorial screen's over it.
void gather_balloons(Velk::WidgetContainer* container, std::vector<HintLayer::Impl::Area>& out) {
    // A hidden widget is skipped together with its children. A balloon's own children are searched
    // too, and positions are taken as absolute so that balloons at different depths compare alike.
    for (Velk::Widget* child : container->GetChildren()) {
        if (!child->visible)
            continue;
        if (auto* balloon = dynamic_cast<wendle::Tooltip*>(wendle::Control::from_widget(child)))
            out.push_back({balloon->absolute_position(), balloon->dimensions()});
        gather_balloons(child, out);
    }
}

} // namespace

HintLayer::Impl::Impl(Farm* farm) : farm_(farm) {}

HintLayer::Impl::~Impl() = default;

GameRoles* HintLayer::Impl::game_of(const Vegetation* plant) const {
    // The plant's own game comes first; the layer's farm is only the fallback. The result can
    // still be null, and callers check it before paying anything.
    if (plant && plant->game())
        return plant->game();
    return farm_ ? farm_->game() : nullptr;
}

Farm* HintLayer::Impl::farm_of(const Vegetation* plant) const {
    if (plant && plant->ridge() && plant->ridge()->farm())
        return plant->ridge()->farm();
    return farm_;
}

bool HintLayer::Impl::bug_on_farm(const void* bug) const {
    const FarmCreatures* creatures = farm_ ? farm_->creatures() : nullptr;
    return creatures && creatures->has_bug(bug);
}

bool HintLayer::Impl::plant_alive(const void* plant) const {
    // The order matters: the plant is dereferenced only after it has been found on a ridge of the
    // farm.
    return plant_on_farm(plant) && !static_cast<const Vegetation*>(plant)->is_dead();
}

bool HintLayer::Impl::faded_out(Bar& bar, float dt) {
    // Falls by 2 a second, so a full fade takes half a second. The alpha is held at 0 because the
    // last step can take the fade below it.
    bar.fade -= 2 * dt;
    bar.bar->set_alpha(std::max(bar.fade, 0.0f));
    return bar.fade <= 0;
}

bool HintLayer::Impl::life_bar_done(Bar& bar, float dt) {
    // The solid time runs out first and only then does the fade begin, so a bar is done about 1.5
    // seconds after its last hit. True means the caller should erase it.
    if (bar.time_left <= 0)
        return faded_out(bar, dt);
    bar.time_left -= dt;
    return false;
}

bool HintLayer::Impl::plant_on_farm(const void* plant) const {
    if (!farm_)
        return false;
    const auto& ridges = farm_->ridges();
    return std::any_of(ridges.begin(), ridges.end(),
                       [plant](const auto& r) { return r->vegetation() == plant; });
}

HintLayer::Impl::FloatingText& HintLayer::Impl::add_text(const std::string& font_path,
                                                         const Velk::Color& color,
                                                         const std::wstring& text) {
    // The spot is sized to its text here so that callers can centre it from its dimensions. The
    // returned reference is valid only until the next add_text, which may move the vector's
    // contents.
    FloatingText entry;
    entry.spot = std::make_shared<wendle::StringSpot>();
    entry.spot->set_font(skin_font(font_path));
    entry.spot->set_color(color);
    entry.spot->set_text(text);
    entry.spot->set_dimensions(entry.spot->text_size());
    entry.text = text;
    texts_.push_back(std::move(entry));
    return texts_.back();
}

void HintLayer::Impl::show_points_centred(const math::Point2<int>& at, int exp) {
    // Only shows the number. Unlike show_bonus it pays nothing, so on_vegetation_update adds the
    // experience itself.
    FloatingText& t = add_text(kPointsFont, kWhite, points_text(exp));
    const auto size = t.spot->dimensions();
    t.spot->set_position({at.x - size.width / 2, at.y - size.height / 2});
}

void HintLayer::Impl::show_bonus(const math::Point2<int>& anchor, GameRoles* game,
                                 const std::wstring& text, const Velk::Color& color, int exp) {
    // The label must be placed before the points are added, since the second add_text may
    // invalidate this reference. With the anchor at y 200 and a font 20 high, the label's top is
    // at 170 and the points' top at 190. The experience is paid here as given, so callers pass it
    // already multiplied and must not add it again.
    FloatingText& bonus = add_text(kBonusFont, color, text);
    const auto font = skin_font(kBonusFont);
    const int font_height = font ? font->GetHeight() : 0;
    bonus.spot->set_position({anchor.x - bonus.spot->dimensions().width / 2,
                              round_half_up(anchor.y - 1.5 * font_height)});
    FloatingText& points = add_text(kBonusFont, color, points_text(exp));
    points.spot->set_position({anchor.x - points.spot->dimensions().width / 2, anchor.y - 10});
    if (game)
        game->wallet.add_experience(exp);
}

int HintLayer::Impl::bonus_level(float left, const char** suffix) {
    // Takes what is left of a one-second timer, so a quicker action earns more. Acting after 0.3 s
    // leaves 0.7, which gives factor 4 and "_best"; 0.4 left gives 3, and 0.25 or less gives 2.
    if (left <= 0.25f) {
        *suffix = "";
        return 2;
    }
    if (left <= 0.5f) {
        *suffix = "_good";
        return 3;
    }
    *suffix = "_best";
    return 4;
}

bool HintLayer::Impl::throttle(int64_t& last) {
    // The time is stored only when a text is let through, so refused attempts do not lengthen the
    // pause. After one at 5000, a call at 7999 is refused and one at 8000 passes.
    if (app_ms_ - last < kWarningPause)
        return false;
    last = app_ms_;
    return true;
}

void HintLayer::Impl::count_application_step(int64_t ms) {
    // Steps of zero or less are ignored, so the clock never runs backwards.
    if (ms > 0)
        app_ms_ += ms;
}

void HintLayer::Impl::on_bug_hit(Bug* bug, float) {
    // The style is settled at the bug's first bar: with the default threshold of 10, a bug whose
    // maximum life is 10 or more gets the strong one.
    Bar& bar = bar_of(bug_bars_, bug, [bug] {
        return static_cast<float>(strong_heart()) <= bug->max_life()
                   ? "root/progresses/attack_bug_strong"
                   : "root/progresses/attack_bug";
    });
    refresh_life_bar(bar, truncated(bug->position()), bug->life(), bug->max_life());
}

void HintLayer::Impl::on_bug_die(Bug* bug) {
    Farm* farm = bug->farm();
    // While the farm counts no planted ridge, each killed bug pays 1 money.
    if (farm && farm->planted_ridge_count() == 0 && farm->game())
        farm->game()->wallet.add_money(1);
    // A bug can die without having a bar; making one here guarantees that the lookup on the next
    // statement finds an entry.
    if (find_bar(bug_bars_, bug) == bug_bars_.end())
        on_bug_hit(bug, 0.0f);
    // Set last, because a refresh clears it. From here on update no longer reads the bug's
    // position for this bar, and the next draw drops it.
    find_bar(bug_bars_, bug)->gone = true;
    show_points_centred(truncated(bug->position()), bug->exp());
}

void HintLayer::Impl::on_product_appear(Vegetation*, Product* product) {
    // Starts the second in which a harvest counts as fast. If the product already has a timer, it
    // is restarted instead of doubled.
    auto it = std::find_if(gather_timers_.begin(), gather_timers_.end(),
                           [product](const Timer& t) { return t.object == product; });
    if (it == gather_timers_.end())
        gather_timers_.push_back({product, 1.0f});
    else
        it->left = 1.0f;
}

void HintLayer::Impl::on_product_harvest(Vegetation* plant, Product* product) {
    GameRoles* game = game_of(plant);
    const math::Point2<int> at = product->position();
    auto it = std::find_if(gather_timers_.begin(), gather_timers_.end(),
                           [product](const Timer& t) { return t.object == product; });
    // No timer means the product was not gathered within its second: plain points are shown and
    // paid once, and the combo is left alone.
    if (it == gather_timers_.end()) {
        FloatingText& t = add_text(kPointsFont, kWhite, points_text(product->exp()));
        const auto font = skin_font(kPointsFont);
        t.spot->set_position({at.x - t.spot->dimensions().width / 2,
                              at.y - (font ? font->GetHeight() : 0) / 2});
        if (game)
            game->wallet.add_experience(product->exp());
        return;
    }
    // Copied before the erase, which invalidates the iterator.
    const float left = it->left;
    gather_timers_.erase(it);
    const char* suffix = "";
    const int factor = bonus_level(left, &suffix);
    std::wstring text = skin_text(std::string("root/bonus_events/@fast_gather") + suffix);
    // The combo appears only in the text and does not raise the pay. Starting from 1, fast
    // harvests in a row read plain, then x2, then x3, while a product worth 5 at factor 4 pays 20
    // each time.
    if (gather_combo_ > 1)
        text += L" x" + std::to_wstring(gather_combo_);
    ++gather_combo_;
    const Velk::Color& color = factor == 2 ? kBonusNormal : factor == 3 ? kBonusGood : kBonusBest;
    show_bonus(at, game, text, color, product->exp() * factor);
}

void HintLayer::Impl::on_bug_item_taken(QuestItem* item, const Inventory& inventory) {
    if (!item || !inventory.is_bug_item_enabled(item->id()))
        return;
    // The count still includes the item being taken. With a total of 5 and a count of 2, the text
    // gets 1 left and 4 as the current number; a count of 1 marks the last item and picks its
    // colour.
    const int total = inventory.bug_item_total(item->id());
    const int count = inventory.bug_item_count(item->id());
    TextParameters parameters;
    set_text_parameter_int(parameters, L"%total%", total);
    set_text_parameter_int(parameters, L"%left%", count - 1);
    set_text_parameter_int(parameters, L"%current%", total - count + 1);
    wendle::Skin* skin = wendle::skin();
    const std::wstring text =
        skin ? skin->text_with_parameters("root/events/@gather_quest_item", parameters) : L"";
    FloatingText& t = add_text(kBonusFont, count == 1 ? kLastQuestItem : kOtherQuestItems, text);
    const auto size = t.spot->dimensions();
    t.spot->set_position(
        {item->position().x - size.width / 2, item->position().y - size.height / 2});
}

void HintLayer::Impl::on_vegetation_damaged(Vegetation* plant, float) {
    Bar& bar = bar_of(plant_bars_, plant, [] { return "root/progresses/attack_vegetation"; });
    refresh_life_bar(bar, ridge_position(plant), plant->life(), plant->life_max());
}

void HintLayer::Impl::on_vegetation_hunger(Vegetation* plant) {
    // Besides showing the water bar, this starts the second in which pouring counts as fast.
    // Calling watch_plant alone shows the bar without that chance.
    watch_plant(plant);
    auto it = std::find_if(pour_timers_.begin(), pour_timers_.end(),
                           [plant](const Timer& t) { return t.object == plant; });
    if (it == pour_timers_.end())
        pour_timers_.push_back({plant, 1.0f});
    else
        it->left = 1.0f;
}

void HintLayer::Impl::watch_plant(Vegetation* plant) {
    const auto it = &bar_of(water_bars_, plant, [] { return "root/progresses/vegetation_hunger"; });
    it->position = ridge_position(plant);
    it->life = plant->hunger_left();
    it->max_life = plant->hunger_total();
    // Undoes a fade in progress, so a plant that gets hungry again while its bar is vanishing has
    // it back at full strength.
    it->fade = 1.0f;
    it->hiding = false;
    it->bar->set_position(it->position);
    it->bar->set_total(plant->hunger_total());
    it->bar->set_value(plant->hunger_left());
    it->bar->set_alpha(1.0f);
}

void HintLayer::Impl::on_vegetation_update(Vegetation* plant, int state) {
    // Decides only whether the water effect plays on the ordinary and fast paths; the economical
    // path plays it in either case. The experience is the same for every state.
    const bool by_player = state == 1;
    GameRoles* game = game_of(plant);
    Farm* farm = farm_of(plant);
    const math::Point2<int> at = ridge_position(plant);
    const int exp = plant->exp_for_pour();
    auto bar = find_bar(water_bars_, plant);
    if (bar != water_bars_.end()) {
        // Must be read before the bar takes the new hunger values below: it holds the hunger time
        // left before this change. At 3 or less the pour pays double, and the method then returns
        // so that the same pour is not paid again as a fast or plain one.
        const bool economical = bar->life <= 3.0f;
        if (economical) {
            show_bonus(at, game, skin_text("root/bonus_events/@econom_pour"), kBonusNormal,
                       2 * exp);
            if (farm)
                farm->play_water_effect(at);
        }
        bar->life = plant->hunger_left();
        bar->max_life = plant->hunger_total();
        bar->bar->set_total(plant->hunger_total());
        bar->bar->set_value(plant->hunger_left());
        if (!plant->is_hungry())
            bar->hiding = true;
        if (economical)
            return;
    }
    // Nothing is paid in the first second of the day: with a day of 60 seconds, the time left must
    // be below 59. The economical bonus above is not bound by this.
    if (!farm || !(farm->time_left() < farm->day_length() - 1.0f))
        return;
    auto timer = std::find_if(pour_timers_.begin(), pour_timers_.end(),
                              [plant](const Timer& t) { return t.object == plant; });
    if (timer == pour_timers_.end()) {
        show_points_centred(at, exp);
        if (by_player)
            farm->play_water_effect(at);
        if (game)
            game->wallet.add_experience(exp);
        return;
    }
    // Works as in on_product_harvest: the remaining time picks the factor, and the combo changes
    // only the text.
    const float left = timer->left;
    pour_timers_.erase(timer);
    const char* suffix = "";
    const int factor = bonus_level(left, &suffix);
    std::wstring text = skin_text(std::string("root/bonus_events/@fast_pour") + suffix);
    if (pour_combo_ > 1)
        text += L" x" + std::to_wstring(pour_combo_);
    ++pour_combo_;
    if (by_player)
        farm->play_water_effect(at);
    const Velk::Color& color = factor == 2 ? kBonusNormal : factor == 3 ? kBonusGood : kBonusBest;
    show_bonus(at, game, text, color, exp * factor);
}

void HintLayer::Impl::on_day_end() {
    // Only bars and texts are dropped. The gather and pour timers, the combos and a running refill
    // are left as they are.
    bug_bars_.clear();
    plant_bars_.clear();
    water_bars_.clear();
    texts_.clear();
}

void HintLayer::Impl::on_no_room(Vegetation* plant, Product*) {
    GameRoles* game = game_of(plant);
    if (Farm* farm = farm_of(plant); game && farm) {
        // While the tip is new, the tutorial takes the place of the text. If it cannot be queued,
        // the text follows, and since the pause is checked only afterwards, a queued tutorial does
        // not use it up.
        if (game->tips.is_tip_new("first_no_room") &&
            game->tips.queue_tutorial(farm->tutorial_key(), "first_no_room"))
            return;
    }
    if (!throttle(last_no_room_))
        return;
    FloatingText& t = add_text(kBonusFont, kNoRoom, skin_text("root/events/@no_room"));
    const auto size = t.spot->dimensions();
    const math::Point2<int> at = ridge_position(plant);
    t.spot->set_position({at.x - size.width / 2, at.y - size.height / 2 - 80});
}

void HintLayer::Impl::on_no_water(Vegetation* plant) {
    GameRoles* game = game_of(plant);
    if (Farm* farm = farm_of(plant); game && farm) {
        if (game->tips.is_tip_new("first_no_water") &&
            game->tips.queue_tutorial(farm->tutorial_key(), "first_no_water")) {
            // Along with the tutorial, the player is given one base level's worth of water, handed
            // out by update. The rate is twice the amount per second, so it takes about half a
            // second whatever the capacity: 10 units come at 20 a second.
            refill_farm_ = farm;
            refill_left_ = farm->water_storage().level_capacity(0);
            refill_acc_ = 0;
            refill_rate_ = 2.0f * static_cast<float>(refill_left_);
            return;
        }
    }
    if (!throttle(last_no_water_))
        return;
    FloatingText& t = add_text(kBonusFont, kNoWater, skin_text("root/events/@no_water"));
    const auto size = t.spot->dimensions();
    const math::Point2<int> at = ridge_position(plant);
    t.spot->set_position({at.x - size.width / 2, at.y - size.height / 2});
}

void HintLayer::Impl::update(float dt) {
    const int width = window_width();
    for (FloatingText& t : texts_) {
        auto p = t.spot->position();
        const auto size = t.spot->dimensions();
        // The inner max keeps the upper bound from falling below 0, which std::clamp does not
        // allow. A text wider than the window starts at the left edge.
        p.x = std::clamp(p.x, 0, std::max(0, width - size.width));
        // Beside a balloon it would rise under: on the side of the balloon
        // nearer its middle, or the other when that side has no room, or
        // above it when neither side has.
        for (const Area& a : keep_off_) {
            // The text's rows are stretched upwards by the distance it will still rise. A text at
            // y 300 meets a balloon covering 200 to 260, because 300 - 50 is less than 260.
            const bool rows =
                p.y - kRiseRoom < a.at.y + a.size.height && a.at.y < p.y + size.height;
            if (!rows || p.x >= a.at.x + a.size.width || a.at.x >= p.x + size.width)
                continue;
            const int right = a.at.x + a.size.width, left = a.at.x - size.width;
            const bool right_fits = right + size.width <= width, left_fits = left >= 0;
            // Compares doubled centres, which avoids rounding from a division. With a balloon at x
            // 300, 200 wide, and a text at x 420, 60 wide, 900 is at least 800, so the text goes
            // right, to x 500.
            const bool nearer_right = 2 * p.x + size.width >= 2 * a.at.x + a.size.width;
            if (right_fits && (nearer_right || !left_fits))
                p.x = right;
            else if (left_fits)
                p.x = left;
            else
                p.y = std::min(p.y, a.at.y - size.height);
        }
        t.spot->set_position(p);
    }
    std::erase_if(bug_bars_, [this, dt](Bar& b) {
        if (!b.gone) {
            // A bug that left the field without dying takes its bar along.
            if (!bug_on_farm(b.object))
                return true;
            // The cast is allowed only because the bug was just found on the farm; a gone bar
            // skips both steps and keeps its last position.
            b.position = truncated(static_cast<Bug*>(b.object)->position());
            b.bar->set_position(b.position);
        }
        return life_bar_done(b, dt);
    });
    std::erase_if(plant_bars_, [this, dt](Bar& b) {
        // A dead or removed plant loses its bar at once, without a fade.
        return !plant_alive(b.object) || life_bar_done(b, dt);
    });
    std::erase_if(water_bars_, [this, dt](Bar& b) {
        if (!plant_alive(b.object))
            return true;
        if (b.hiding)
            return faded_out(b, dt);
        // The value saved here is what on_vegetation_update later judges an economical pour by, so
        // it must be kept current while the plant waits.
        b.life = static_cast<Vegetation*>(b.object)->hunger_left();
        b.bar->set_value(b.life);
        return false;
    });
    for (auto it = texts_.begin(); it != texts_.end();) {
        // Rises 50 pixels a second in whole pixels, carrying the fraction over. A step of 0.05 s
        // adds 2.5, which moves the text up by 2 and leaves 0.5 for the next update.
        it->rise += 50 * dt;
        while (it->rise > 1.0f) {
            auto p = it->spot->position();
            it->spot->set_position({p.x, p.y - 1});
            it->rise -= 1.0f;
        }
        it->time_left -= dt;
        if (it->time_left <= 0)
            it = texts_.erase(it);
        else
            ++it;
    }
    for (auto it = gather_timers_.begin(); it != gather_timers_.end();) {
        it->left -= dt;
        if (it->left <= 0) {
            it = gather_timers_.erase(it);
            // A single product left for its full second ends the combo, even if other timers are
            // still running.
            gather_combo_ = 1;
        } else {
            ++it;
        }
    }
    for (auto it = pour_timers_.begin(); it != pour_timers_.end();) {
        it->left -= dt;
        if (it->left <= 0) {
            it = pour_timers_.erase(it);
            // The same rule as for gathering, with its own combo: one plant not watered in time
            // resets it.
            pour_combo_ = 1;
        } else {
            ++it;
        }
    }
    if (refill_left_ > 0) {
        refill_acc_ += refill_rate_ * dt;
        // Each unit is counted off whether or not it can be stored, so the refill always ends.
        // Fullness is tested again for every unit, since the one before may have filled the
        // storage.
        while (refill_acc_ > 1.0f && refill_left_ > 0) {
            --refill_left_;
            refill_acc_ -= 1.0f;
            if (refill_farm_ && refill_farm_->game()) {
                auto water = std::make_shared<Water>();
                if (!water->is_full(refill_farm_->game())) {
                    refill_farm_->game()->inventory.add_item(water);
                    refill_farm_->water_storage().update_fill_level();
                }
            }
        }
        if (refill_left_ < 1)
            refill_farm_ = nullptr;
    }
}

void HintLayer::Impl::draw(Velk::Graphics& g) {
    const Velk::Color saved = g.GetColor();
    for (auto it = bug_bars_.begin(); it != bug_bars_.end();) {
        // Checked again here because the farm may have changed since the last update, and a bar
        // must not outlive its bug on the screen.
        if (it->gone || !bug_on_farm(it->object)) {
            it = bug_bars_.erase(it);
            continue;
        }
        it->bar->draw(g);
        ++it;
    }
    for (auto* bars : {&plant_bars_, &water_bars_}) {
        for (auto it = bars->begin(); it != bars->end();) {
            // Asks only whether the plant is still on a ridge, so a dead one keeps its bar until
            // update removes it.
            if (!plant_on_farm(it->object)) {
                it = bars->erase(it);
                continue;
            }
            it->bar->draw(g);
            ++it;
        }
    }
    g.SetColor(saved);
    for (FloatingText& t : texts_)
        t.spot->draw(g);
}

HintLayer::HintLayer(wendle::Control* parent, Farm* farm)
    : wendle::Control(parent, ""), impl_(std::make_unique<Impl>(farm)) {
    // The layer covers its parent from the corner. The size is taken once, here, and does not
    // follow later changes of the parent.
    set_position({0, 0});
    if (parent)
        set_dimensions(parent->dimensions());
}

HintLayer::~HintLayer() = default;

void HintLayer::on_update(float) {
    // The warning pauses run on the application's own step, not on the time passed in, which is
    // ignored. Under another kind of application this clock stands still.
    if (auto* app = dynamic_cast<wendle::App*>(Velk::gVelkApp))
        impl_->count_application_step(app->update_step());
    // Collected anew on each call, so a closed or moved balloon no longer pushes texts aside.
    // Without a widget manager the empty list clears the old areas.
    std::vector<Impl::Area> balloons;
    if (Velk::gVelkApp && Velk::gVelkApp->GetWidgetManager())
        gather_balloons(Velk::gVelkApp->GetWidgetManager(), balloons);
    impl_->keep_off(std::move(balloons));
}

void HintLayer::on_draw(Velk::Graphics& g) {
    impl_->draw(g);
}

} // namespace tavik::quorvanel
