/*
 * Builds the map's town and farm buttons from the property tree, keeps their state in step with
 * the game and points the player at a town with balloons. Activation asks the story first and
 * refreshes the buttons only if it agrees; each calculation step then runs the tutorials, the
 * balloon countdown and the sparkles. Clicks go out to the story by location id. The game pointer
 * is taken once, in the constructor, and may be null: the towns then stay disabled and clicks do
 * nothing.
 */
#include "game/screens/world/GlobalMapScreen.h"

#include <utility>

#include "game/common/PropertyUpdaters.h"
#include "game/common/ResourceManager.h"
#include "game/controls/PlaceBalloon.h"
#include "game/controls/ScreenTexts.h"
#include "game/screens/menus/CreditsScreen.h"
#include "game/screens/menus/NewOrContinueGameScreen.h"
#include "game/session/DayCycle.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/session/TutorialManager.h"
#include "game/world/QuestManager.h"
#include "game/world/Town.h"
#include "t/File.h"
#include "velk/graphics/Image.h"
#include "velk/text/ImageFont.h"
#include "velk/widgets/WidgetContainer.h"
#include "velk/widgets/WidgetFlags.h"
#include "wendle/App.h"
#include "wendle/gui/buttons/ImagePushButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/statics/StaticParticles.h"
#include "wendle/gui/statics/StaticText.h"
#include "wendle/gui/tooltips/TextTooltip.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/RectanglePropertyHolder.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {

namespace {

constexpr const char* kPictures = "data/game/global_map/";
constexpr const char* kBalloonSkin = "root/tutorial/baloon";
constexpr const char* kLocationKey = "global_map";
constexpr int kBalloonTail = 20;

using ImageSetter = void (wendle::ImagePushButton::*)(std::shared_ptr<Velk::Image>);

// An empty value clears the state's picture but leaves the holder's size as it was, and so does a
// null image from the resource manager. The four states share one size: the last existing picture
// set decides it, whichever state it is for.
void set_state_image(const std::string& value, wendle::ImagePushButton& button,
                     wendle::PropertyControlHolder& holder, ImageSetter set) {
    std::shared_ptr<Velk::Image> image =
        value.empty() ? nullptr : ResourceManager::instance().get_image("global_map", kPictures + value);
    (button.*set)(image);
    if (image)
        holder.set_dimensions({image->GetWidth(), image->GetHeight()});
}

// Whole pixels in absolute coordinates: a control at x 10 that is 25 wide has its centre at 10 +
// 12 = 22.
math::Point2<int> centre_of(const wendle::Control& control) {
    const math::Point2<int> at = control.absolute_position();
    const math::Dimensions2<int> size = control.dimensions();
    return {at.x + size.width / 2, at.y + size.height / 2};
}

// The pointer passes through the control and its subtree.
void let_mouse_through(wendle::Control& control) {
    control.widget()->flagsMod = Velk::FlagChange(0, Velk::WidgetFlag::AllowMouse);
}

// Takes the balloon off its parent before destroying it, so that the root control keeps no pointer
// to it. An empty pointer is accepted, so callers need not know whether a balloon is up.
void release(std::unique_ptr<wendle::Tooltip>& balloon) {
    if (balloon)
        balloon->remove_from_parent();
    balloon.reset();
}

} // namespace

std::string GlobalMapScreen::location_id(int n) {
    return "location_" + std::to_string(n);
}

// particles_ is made in the initialiser list because refresh_locations uses it, and both button
// lists must be filled before that call. Town n and farm n share the id "location_n"; only the
// list they stand in tells them apart.
GlobalMapScreen::GlobalMapScreen(GameSession& session, DayCycle& story)
    : QvBasicScreen(session.app().screen_system(), ""), session_(session), story_(story),
      game_(session.game()),
      particles_(std::make_unique<wendle::StaticParticles>()) {
    read_step();
    for (int n = 1; n <= 4; ++n)
        towns_.push_back(make_location("root/global_map/town_" + std::to_string(n), true, n));
    for (int n = 1; n <= 4; ++n)
        farms_.push_back(make_location("root/global_map/farm_" + std::to_string(n), false, n));
    refresh_locations();
    control()->set_dimensions({session.app().mWidth, session.app().mHeight});
    particles_->set_dimensions(control()->dimensions());
    control()->add_control(particles_.get());
}

// The balloons and particles need remove_from_parent, which their unique_ptrs would not call, so
// they are taken down by hand while the root control still exists. The balloon's text goes
// together with the property node whose updater points at it.
GlobalMapScreen::~GlobalMapScreen() {
    background_.reset();
    release(first_town_balloon_);
    if (particles_)
        particles_->remove_from_parent();
    particles_.reset();
    release(town_balloon_);
    town_balloon_props_.reset();
    menu_screen_.reset();
    farms_.clear();
    towns_.clear();
}

// Divides the application's update step by 1000: a step of 20 gives 0.02. on_calculate reads it
// again each time, so a changed step length takes effect at once.
void GlobalMapScreen::read_step() {
    step_seconds_ = float(double(session_.app().update_step()) / 1000.0);
}

// The result owns both the button and the holder that points at it. LocData declares the holder
// last, so it is destroyed first; keep that order.
std::shared_ptr<GlobalMapScreen::LocData>
GlobalMapScreen::make_location(const std::string& holder_path, bool town, int n) {
    auto data = std::make_shared<LocData>();
    data->button = std::make_shared<wendle::ImagePushButton>(control(), "",
                                                             wendle::kLangPropertyManagerId);
    const std::string location = location_id(n);
    if (town) {
        data->button->set_on_click([this, location] { on_town_clicked(location); });
        const std::string key = "root/global_map/@town_" + std::to_string(n);
        data->button->set_tooltip(wendle::make_text_tooltip("root/tooltip", ansi_to_wstring(key)));
    } else {
        data->button->set_on_click([this, location] { on_farm_clicked(location); });
    }
    data->holder = std::make_shared<wendle::PropertyControlHolder>(data->button.get(), holder_path,
                                                                   false);
    using Setter = void (GlobalMapScreen::*)(const std::string&, wendle::ImagePushButton&,
                                             wendle::PropertyControlHolder&);
    // Pairs each property name with the member that applies it, so one loop can bind the four
    // states.
    const std::pair<const char*, Setter> states[] = {
        {"normal_image", &GlobalMapScreen::set_normal_image},
        {"active_image", &GlobalMapScreen::set_active_image},
        {"selected_image", &GlobalMapScreen::set_selected_image},
        {"disabled_image", &GlobalMapScreen::set_disabled_image},
    };
    wendle::ImagePushButton* button = data->button.get();
    wendle::PropertyControlHolder* holder = data->holder.get();
    for (const auto& [name, setter] : states) {
        // The returned value is not used here: pictures reach the button through the updater. It
        // captures plain pointers, which stay good as long as the LocData does. The setter needs
        // its own capture initialiser because, before C++20, a lambda can't capture a structured
        // binding directly.
        data->holder->get_string(
            name, "",
            properties::make_property_value_updater<std::string>(
                [this, button, holder, setter = setter](const std::string& value) {
                    (this->*setter)(value, *button, *holder);
                }));
    }
    return data;
}

void GlobalMapScreen::set_normal_image(const std::string& value, wendle::ImagePushButton& button,
                                       wendle::PropertyControlHolder& holder) {
    set_state_image(value, button, holder, &wendle::ImagePushButton::set_normal_image);
}

void GlobalMapScreen::set_active_image(const std::string& value, wendle::ImagePushButton& button,
                                       wendle::PropertyControlHolder& holder) {
    set_state_image(value, button, holder, &wendle::ImagePushButton::set_active_image);
}

void GlobalMapScreen::set_selected_image(const std::string& value, wendle::ImagePushButton& button,
                                         wendle::PropertyControlHolder& holder) {
    set_state_image(value, button, holder, &wendle::ImagePushButton::set_selected_image);
}

void GlobalMapScreen::set_disabled_image(const std::string& value, wendle::ImagePushButton& button,
                                         wendle::PropertyControlHolder& holder) {
    set_state_image(value, button, holder, &wendle::ImagePushButton::set_disabled_image);
}

// Can be called again at any time: the old sparkles are killed first, or each call would add
// another set over the same towns. A town's id comes from its place in the list, so index 0 is
// "location_1", and the lists must keep the order in which the constructor filled them.
void GlobalMapScreen::refresh_locations() {
    particles_->kill_all();
    for (size_t i = 0; i < towns_.size(); ++i) {
        wendle::ImagePushButton& button = *towns_[i]->button;
        const std::string location = location_id(int(i) + 1);
        if (!game_ || !game_->is_town_enabled(location)) {
            button.set_enabled(false);
            continue;
        }
        button.set_enabled(true);
        // The quests are updated before their holders are read, so that the sparkle is chosen from
        // the present state and not from that of the last visit.
        QuestManager& quests = game_->town(location)->quest_manager();
        quests.update_quests();
        const char* sparkle = quests.active_holders().empty()
                                  ? "root/particles/level-available"
                                  : "root/particles/level-available-quests";
        particles_->spawn(sparkle, centre_of(button));
    }
    // Farms are reached through their towns only, so their buttons take no
    // click; a farm the player keeps still shows as theirs ("own_image").
    for (size_t i = 0; i < farms_.size(); ++i) {
        LocData& farm = *farms_[i];
        farm.button->set_enabled(false);
        // The farm's own picture is set as the disabled image because that is the state its button
        // is in. If the farm isn't the player's, or "own_image" is empty, "disabled_image" is
        // used; if that is empty too, the picture is cleared.
        const bool own = game_ && game_->is_farm_enabled(location_id(int(i) + 1));
        std::string picture = own ? farm.holder->get_string("own_image", "") : std::string();
        if (picture.empty())
            picture = farm.holder->get_string("disabled_image", "");
        set_disabled_image(picture, *farm.button, *farm.holder);
    }
}

// The order matters. Without a game the map only pops itself when an exit was requested. On top,
// map_on_top may take over, and then the menu and buttons are left as they are. Otherwise the old
// game menu is let go, and the buttons are refreshed only if map_shown returns true. The
// first-town balloon waits until the game's comics have been shown.
void GlobalMapScreen::on_activated() {
    QvBasicScreen::on_activated();
    if (!game_) {
        if (session_.exit_requested())
            pop_top();
        return;
    }
    if (is_top()) {
        if (story_.map_on_top())
            return;
        if (game_->comics_shown())
            show_first_town_balloon();
    }
    menu_screen_.reset();
    if (!story_.map_shown())
        return;
    refresh_locations();
}

void GlobalMapScreen::on_deactivated() {
    QvBasicScreen::on_deactivated();
    drop_balloons();
}

// The countdown is not reset here, so after a return to the map the next town balloon comes when
// the rest of the period has run out.
void GlobalMapScreen::drop_balloons() {
    release(town_balloon_);
    town_balloon_props_.reset();
    release(first_town_balloon_);
}

// Tutorials and balloons wait while another screen is on top or the comics are open, but the
// particles are updated in either case, so the sparkles keep moving behind a dialog.
void GlobalMapScreen::on_calculate() {
    QvBasicScreen::on_calculate();
    read_step();
    if (game_ && is_top() && !story_.comics_open()) {
        game_->tutorials().show_next(session_, kLocationKey);
        // The countdown stands still while either balloon is up. With steps of 0.5 seconds and a
        // period of 10, the town balloon comes at the 20th step counted. The countdown is refilled
        // before the call, so if no town is enabled the next try comes a full period later.
        if (!town_balloon_ && !first_town_balloon_) {
            balloon_countdown_ -= step_seconds_;
            if (balloon_countdown_ <= 0) {
                balloon_countdown_ = balloon_period_;
                show_town_balloon();
            }
        }
    }
    particles_->update(step_seconds_);
}

// Takes in the farms as well as the towns, and disabled buttons too, since their pictures are
// still on the map. With four of each and one town left out, seven places are returned. The town
// is told by its address, not by its location id.
std::vector<BalloonTarget> GlobalMapScreen::other_towns(const wendle::Control* town) const {
    std::vector<BalloonTarget> others;
    for (const Locations* places : {&towns_, &farms_})
        for (const auto& other : *places)
            if (other->button && other->button.get() != town)
                others.push_back({other->button->absolute_position(), other->button->dimensions()});
    return others;
}

// Shown once per user: the mark is set before the balloon is built, so leaving the map early
// doesn't bring it back. Without a user there is nowhere to keep the mark, and nothing is shown.
void GlobalMapScreen::show_first_town_balloon() {
    const std::shared_ptr<User>& user = session_.user();
    if (!user || user->was_shown("first_town") || towns_.empty())
        return;
    user->mark_shown("first_town");
    release(first_town_balloon_);
    first_town_balloon_ =
        std::make_unique<wendle::Tooltip>(kBalloonSkin, wendle::kCommonPropertyManagerId);

    wendle::WendlePropertyHolder props(wendle::kLangPropertyManagerId, "root/tutorial");
    // Its own box when it has one: beside Bramblewick the balloon must be
    // narrow enough to stand clear of Mossford.
    wendle::WendlePropertyHolder own(wendle::kLangPropertyManagerId, "root/tutorial/first_town");
    // The size is looked up in three steps: the balloon's own node, then the common tutorial node,
    // then 300 by 200. Both nodes are locals read without updaters, so a later property change
    // doesn't reach a balloon that is already up.
    const math::Dimensions2<int> text_dim =
        own.get_dimensions("text_dim", props.get_dimensions("text_dim", {300, 200}));
    const std::string text_font = props.get_string("text_font", "");
    const Velk::Color text_color = props.get_color("text_color", Velk::Color(255, 255, 255));
    const math::Vector2<int> text_offset = props.get_offset("text_offset", {0, 0});

    auto text = std::make_shared<wendle::StaticText>();
    text->set_dimensions(text_dim);
    text->set_position({0, 0});
    wendle::Skin* skin = wendle::skin();
    text->set_font(skin && !text_font.empty() ? skin->resource_font(text_font) : nullptr);
    text->set_color(text_color);
    text->set_text(skin_text("root/tutorial/@first_town"));
    text->fit_to_text();
    first_town_balloon_->set_content(text);

    const wendle::Control& town = *towns_.front()->button;
    const math::Point2<int> at = town.absolute_position();
    const math::Dimensions2<int> size = town.dimensions();
    // Points at the middle of the town's lower edge, moved by the offset. A town at (100, 200) of
    // 80 by 60 with offset (0, 5) gives (140, 265).
    place_balloon_clear_of(*first_town_balloon_,
                           {at.x + size.width / 2 + text_offset.x, at.y + size.height + text_offset.y},
                           kBalloonTail, BalloonTarget{at, size}, other_towns(&town));
    control()->add_control(first_town_balloon_.get());
}

// Searches from the back of the list, so it points at the enabled town with the highest number:
// with towns 1 and 2 open, at town 2.
void GlobalMapScreen::show_town_balloon() {
    const wendle::Control* target = nullptr;
    for (auto it = towns_.rbegin(); it != towns_.rend() && !target; ++it)
        if ((*it)->button->is_enabled())
            target = (*it)->button.get();
    if (!target)
        return;
    release(town_balloon_);
    town_balloon_props_.reset();
    town_balloon_ = std::make_unique<wendle::Tooltip>(kBalloonSkin, wendle::kCommonPropertyManagerId);

    town_balloon_props_ = std::make_unique<wendle::WendlePropertyHolder>(
        wendle::kLangPropertyManagerId, "root/global_map/show_town_tt");
    auto text = std::make_shared<wendle::StaticText>();
    let_mouse_through(*text);
    text->set_text(skin_text("root/tutorial/@global_map_show_town_baloon"));
    text->set_font(
        ResourceManager::instance().get_font("common", town_balloon_props_->get_string("font", "")));
    // The colour updater holds a plain pointer to the text, which the balloon keeps alive as its
    // content. So town_balloon_props_ must not outlive the balloon; wherever one is released, so
    // is the other.
    wendle::StaticText* shown = text.get();
    text->set_color(town_balloon_props_->get_color(
        "color", Velk::Color(0, 0, 0),
        properties::make_property_value_updater<Velk::Color>(
            [shown](Velk::Color colour) { shown->set_color(colour); })));
    // Wrapped as the tutorials' texts are: a one-line balloon is too wide to
    // stand between the towns.
    wendle::WendlePropertyHolder look(wendle::kLangPropertyManagerId, "root/tutorial");
    // Only the width is taken from the tutorial layout. The height starts at 0 and is left to
    // fit_to_text, which therefore has to come after the text and font are set.
    text->set_dimensions({look.get_dimensions("text_dim", {300, 200}).width, 0});
    text->fit_to_text();
    town_balloon_->set_content(text);
    let_mouse_through(*town_balloon_);
    control()->add_control(town_balloon_.get());
    // The balloon leaves the town it points at in sight: its tail stands on
    // the town's edge, not on its roofs.
    place_balloon_clear_of(*town_balloon_, centre_of(*target), kBalloonTail,
                           BalloonTarget{target->absolute_position(), target->dimensions()},
                           other_towns(target));
}

void GlobalMapScreen::on_town_clicked(const std::string& location) {
    if (game_)
        story_.enter_town(location);
}

// refresh_locations keeps the farm buttons disabled, so this handler is reached by a direct call
// and not by a click on the map.
void GlobalMapScreen::on_farm_clicked(const std::string& location) {
    if (game_)
        story_.enter_farm(location);
}

// Makes a new menu each time. The member keeps it alive while it is stacked, until on_activated
// lets it go.
void GlobalMapScreen::on_escape() {
    menu_screen_ = std::make_shared<GameMenuScreen>(session_);
    push_screen(menu_screen_);
}

// Counterpart of load_background: both work on the same background_ picture, which is given up
// while the map is hidden.
void GlobalMapScreen::on_hide() {
    QvBasicScreen::on_hide();
    drop_background(background_);
}

void GlobalMapScreen::load_background(Velk::Graphics&) {
    show_backdrop_scene("root/global_map", game_);
    load_background_once("data/game/global_map/global_map_back", background_);
}

} // namespace tavik::quorvanel
