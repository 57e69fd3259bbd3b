// The world map on the built pack, as a new player first meets it: the game's
// application with the pack's skins and property files, a player who presses
// "Adventure", and frames drawn into an 800 x 600 memory image after each
// update, the pointer moved through the widget manager as the shell moves it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "frozen_pack.h"
#include "game/common/ResourceManager.h"
#include "game/controls/FieldPanels.h"
#include "game/screens/menus/CreditsScreen.h"
#include "game/screens/menus/HighScoresScreen.h"
#include "game/screens/menus/MessageScreen.h"
#include "game/screens/TutorialScreen.h"
#include "game/screens/world/GlobalMapScreen.h"
#include "game/screens/world/QuestDialogScreen.h"
#include "game/screens/world/SelectQuestDialogScreen.h"
#include "game/screens/world/TownScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/profiles/HighScores.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/shell/App.h"
#include "game/shell/Factories.h"
#include "game/shell/AdventureScreens.h"
#include "game/shell/AppSessionScreens.h"
#include "game/world/QuestManager.h"
#include "game/world/Town.h"
#include "pack_properties.h"
#include "src/resources/GroupResourceManager.h"
#include "support/colour_match.h"
#include "support/game_area.h"
#include "support/test_app.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/resources/ResourceHandles.h"
#include "velk/sound/DSoundManager.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/gui/buttons/ImagePushButton.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/statics/StaticParticles.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/ResourceManager.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace {

using namespace tavik::quorvanel;

class MapOnPack : public ::testing::Test {
protected:
    void SetUp() override {
        pack_test::register_pack_property_managers();
        app_ = std::make_unique<qv_test::InFolder<App>>();
        auto* resources = new tavik::resources::GroupResourceManager;
        app_->resourceManager.reset(resources);
        Velk::RegisterResourceLoaders(*resources);
        app_->soundManager = std::make_unique<Velk::DSoundManager>(); // sounds load without a device
        app_->mWidth = 800;
        app_->mHeight = 600;
        app_->mStep = 10;
        tavik::wendle::set_screen_dimensions({800, 600});
        tavik::wendle::set_screen_size(800, 600);
        wm().SetMouseMapping(Velk::Rect(0, 0, 800, 600), Velk::Rect(0, 0, 800, 600));
        tavik::wendle::set_language_skin_file("xml/en/skin_en.xml");
        tavik::wendle::set_language_texts_file("xml/en/en.xml");
        tavik::wendle::set_resource_manifest("xml/resource.xml");
        tavik::wendle::create_skin(app_->resource_manager());
        tavik::wendle::skin()->load_resources("Common");
        tavik::wendle::set_common_skin_file("xml/common_skin.xml");
        tavik::wendle::create_common_skin(app_->resource_manager());
        frame_.Create(800, 600);
        frame_.SetAlphaFlags(false, false);
        session_ = std::make_unique<GameSession>(*app_, game_makers(), std::make_unique<AppSessionScreens>());
    }
    void TearDown() override {
        // The process's score table goes back to the pack's defaults.
        HighScoreTable& scores = high_score_table("adventure");
        std::filesystem::remove(scores.file());
        scores.load("adventure");
        app_->screen_system()->clear();
        session_->set_user(nullptr);
        session_.reset();
        ResourceManager::instance().clear();
        tavik::wendle::destroy_common_skin();
        tavik::wendle::destroy_skin();
        app_.reset();
        tavik::wendle::set_property_manager_selecter(nullptr);
    }

    Velk::WidgetManager& wm() { return *app_->GetWidgetManager(); }
    tavik::wendle::ScreenSystem& screens() { return *app_->screen_system(); }
    // One frame: the update (the screens' calculate), then the drawing.
    void frame() {
        wm().UpdateWidgets();
        std::fill(frame_.GetBits(), frame_.GetBits() + 800 * 600, 0xFF000000u);
        frame_.BitsChanged();
        Velk::Graphics g(&frame_);
        wm().DrawWidgetsTo(g);
    }
    uint32_t at(int x, int y) { return frame_.GetBits()[y * 800 + x]; }
    // The pack's picture's pixel, read as the program reads it.
    static uint32_t picture_at(const std::string& name, int x, int y) {
        auto image = std::dynamic_pointer_cast<Velk::MemoryImage>(
            ResourceManager::instance().get_image("global_map", name));
        return image ? image->GetBits()[y * image->width + x] : 0;
    }
    GlobalMapScreen* map() {
        const auto& stacked = screens().screens();
        return stacked.empty() ? nullptr : dynamic_cast<GlobalMapScreen*>(stacked.front().get());
    }
    void new_game(const std::string& player) {
        session_->set_user(std::make_shared<User>(player, player));
        session_->play("adventure");
        frame();
    }

    template <class T> std::shared_ptr<T> top_as() { return std::dynamic_pointer_cast<T>(screens().top()); }
    // A left click at the control's centre, or `dx`, `dy` into it.
    void click_on(const tavik::wendle::Control& c, int dx = -1, int dy = -1) {
        const auto p = c.absolute_position();
        const auto d = c.dimensions();
        qv_test::left_click(wm(), p.x + (dx < 0 ? d.width / 2 : dx), p.y + (dy < 0 ? d.height / 2 : dy));
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            frame();
    }
    // As long as a box that opened right behind a click takes no click: a
    // player sees it before the next one.
    void until_seen() {
        const int64_t step = std::max<int64_t>(app_->update_step(), 1);
        frames(int(tavik::wendle::ScreenSystem::kUnseenMs / uint64_t(step)) + 1);
    }

    std::unique_ptr<qv_test::InFolder<App>> app_;
    std::unique_ptr<GameSession> session_;
    Velk::MemoryImage frame_;
};

// These tests start threads (the mark that runs them under ThreadSanitizer).
using MapOnPackThreads = MapOnPack;

TEST_F(MapOnPackThreads, ANewPlayerMeetsTheComicsThenTheMapOfBramblewick) {
    new_game("1");
    auto* comics = dynamic_cast<ComicsScreen*>(screens().top().get());
    ASSERT_NE(comics, nullptr);
    ASSERT_NE(map(), nullptr);
    EXPECT_EQ(map()->first_town_balloon(), nullptr);
    comics->continue_button().set_selected(true);
    comics->continue_button().set_selected(false);
    frame();
    GlobalMapScreen& shown = *map();
    ASSERT_EQ(screens().top().get(), &shown);
    ASSERT_NE(shown.first_town_balloon(), nullptr);
    EXPECT_TRUE(session_->user()->was_shown("first_town"));

    // Town 1 is open, with an errand of Mother Ilse: its sparkle is the
    // errand one, at its centre.
    tavik::wendle::ImagePushButton& town = *shown.towns()[0]->button;
    EXPECT_TRUE(town.is_enabled());
    for (int i = 1; i < 4; ++i)
        EXPECT_FALSE(shown.towns()[size_t(i)]->button->is_enabled()) << i;
    for (const auto& farm : shown.farms())
        EXPECT_FALSE(farm->button->is_enabled());
    shown.refresh_locations();
    ASSERT_EQ(shown.particles().count(), 1);
    const auto p = town.absolute_position();
    const auto d = town.dimensions();
    EXPECT_EQ(shown.particles().manager().emitter(0)->position(),
              (tavik::math::Point2<float>{float(p.x + d.width / 2), float(p.y + d.height / 2)}));
    EXPECT_EQ(d, (tavik::math::Dimensions2<int>{76, 68}));
    // The first balloon's tail ends on Bramblewick's picture (not in the
    // meadow below it), and the balloon leaves the town's middle in sight.
    {
        const tavik::wendle::Tooltip& balloon = *shown.first_town_balloon();
        const auto at_balloon = balloon.absolute_position();
        const auto tail = balloon.tail_offset(20);
        const int tip_x = at_balloon.x - tail.x, tip_y = at_balloon.y - tail.y;
        EXPECT_GE(tip_x, p.x);
        EXPECT_LE(tip_x, p.x + d.width);
        EXPECT_GE(tip_y, p.y);
        EXPECT_LE(tip_y, p.y + d.height);
        const auto size = balloon.dimensions();
        const int mx = p.x + d.width / 2, my = p.y + d.height / 2;
        EXPECT_FALSE(mx >= at_balloon.x && mx < at_balloon.x + size.width && my >= at_balloon.y &&
                     my < at_balloon.y + size.height);
    }
    // The errand's stars rise over the town's roofs: after two seconds some
    // stand above its picture, and none strays a town's width to the side,
    // towards another town. An open town without an errand keeps its motes
    // about itself.
    const float centre_x = float(p.x + d.width / 2), centre_y = float(p.y + d.height / 2);
    {
        const tavik::wendle::ParticleEmitter& stars = *shown.particles().manager().emitter(0);
        tavik::wendle::StaticParticles motes;
        ASSERT_NE(motes.spawn("root/particles/level-available", centre_x, centre_y), nullptr);
        for (int i = 0; i < 200; ++i) {
            shown.particles().update(0.01f);
            motes.update(0.01f);
        }
        ASSERT_GT(stars.particle_count(), 0);
        int above = 0;
        for (int i = 0; i < stars.particle_count(); ++i) {
            above += stars.particle(i).y < float(p.y);
            EXPECT_LT(std::abs(stars.particle(i).x - centre_x), float(d.width)) << i;
        }
        EXPECT_GT(above, 0);
        const tavik::wendle::ParticleEmitter& around = *motes.manager().emitter(0);
        ASSERT_GT(around.particle_count(), 0);
        for (int i = 0; i < around.particle_count(); ++i) {
            EXPECT_LT(std::abs(around.particle(i).x - centre_x), float(d.width)) << i;
            EXPECT_LT(std::abs(around.particle(i).y - centre_y), float(d.height)) << i;
        }
    }

    // A wall's pixel in the left part of the pictures, below the sparkle:
    // Bramblewick's normal picture's, and under the pointer its active one's;
    // Mossford shows its own grey picture.
    const int x = 10, y = 45;
    const auto shows = [&](const tavik::math::Point2<int>& at_button, const char* picture) {
        return tavik::test::near_colour(at(at_button.x + x, at_button.y + y),
                                        picture_at(std::string("data/game/global_map/") + picture, x, y));
    };
    EXPECT_TRUE(shows(p, "town_1_normal"));
    wm().MouseMove(p.x + d.width / 2, p.y + d.height - 4);
    frame();
    EXPECT_TRUE(shows(p, "town_1_active"));
    EXPECT_NE(picture_at("data/game/global_map/town_1_active", x, y),
              picture_at("data/game/global_map/town_1_normal", x, y));
    EXPECT_TRUE(shows(shown.towns()[1]->button->absolute_position(), "town_2_disabled"));

    // The farm Mother Ilse gives the player carries its flag on the map from
    // then on (seen once the first balloon, which hangs over it, is gone); a
    // farm not yet given shows none. Neither takes a click.
    shown.on_escape();
    frame();
    screens().pop();
    frame();
    ASSERT_EQ(shown.first_town_balloon(), nullptr);
    const auto flag_shown = [&](int n) {
        const auto at_farm = shown.farms()[size_t(n)]->button->absolute_position();
        const int fx = 51, fy = 8; // the flag's cloth
        const std::string own = "data/game/global_map/farm_" + std::to_string(n + 1) + "_own";
        return tavik::test::near_colour(at(at_farm.x + fx, at_farm.y + fy),
                                        picture_at(own, fx, fy));
    };
    EXPECT_FALSE(flag_shown(0));
    session_->game()->enable_farm("location_1");
    shown.refresh_locations();
    frame();
    EXPECT_TRUE(flag_shown(0));
    EXPECT_FALSE(flag_shown(1));
    for (const auto& farm : shown.farms())
        EXPECT_FALSE(farm->button->is_enabled());

    // A second new game of the same player shows no balloon.
    screens().clear();
    session_->play("adventure");
    screens().calculate();
    session_->on_new_or_continue("adventure", NewOrContinueAnswer::new_game);
    frame();
    ASSERT_NE(map(), nullptr);
    screens().pop(); // the comics
    frame();
    EXPECT_EQ(map()->first_town_balloon(), nullptr);
}

TEST_F(MapOnPackThreads, AWonGameEntersTheScoresThenSaysTheGameIsFinished) {
    new_game("2");
    screens().pop(); // the comics
    frame();
    Game& game = *session_->game();
    game.set_mark("win");
    GlobalMapScreen& shown = *map();
    shown.on_escape(); // the game menu, closed again: the map is activated anew
    frame();
    screens().pop();
    frame();
    auto* scores = dynamic_cast<HighScoresScreen*>(screens().top().get());
    ASSERT_NE(scores, nullptr);
    EXPECT_TRUE(game.has_mark("highscored"));
    screens().pop();
    frame();
    auto* message = dynamic_cast<MessageScreen*>(screens().top().get());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(),
              L"The lighthouse shines over Hollowmere and the whole valley sings your name. Thank you for playing!");
}

// The whole first town as a new player met it when its festival ended the
// game: the comics, the map, the town with its tutorial and Mother Ilse's
// errand, the farm opened, the daisies brought, Tobin's choice and farewell,
// the win, the high scores and the closing words. Every step is a click
// through the widget manager.
TEST_F(MapOnPackThreads, ANewPlayerPlaysTheFirstTownToTheWinAndTheScores) {
    const pack_test::FrozenFirstTown earlier_story;
    new_game("Wren");
    auto comics = top_as<ComicsScreen>();
    ASSERT_NE(comics, nullptr);
    ASSERT_NE(map(), nullptr);
    EXPECT_EQ(map()->first_town_balloon(), nullptr);
    click_on(comics->continue_button());
    frame();
    GlobalMapScreen& shown = *map();
    ASSERT_EQ(screens().top().get(), &shown);
    EXPECT_NE(shown.first_town_balloon(), nullptr);
    EXPECT_TRUE(session_->user()->was_shown("first_town"));
    Game& game = *session_->game();

    // Town 1; the tutorial the new game queued comes over it.
    click_on(*shown.towns()[0]->button);
    frames(3);
    auto* adventure = dynamic_cast<AdventureGameStarter*>(session_->starter());
    ASSERT_NE(adventure, nullptr);
    std::shared_ptr<TownScreen> town = adventure->flow()->town();
    ASSERT_NE(town, nullptr);
    EXPECT_TRUE(game.is_in_town());
    auto tutorial = top_as<TutorialScreen>();
    ASSERT_NE(tutorial, nullptr);
    EXPECT_EQ(tutorial->id(), "town_talker");
    tutorial->request_close(); // its balloon's button
    frames(3);
    ASSERT_EQ(screens().top(), town);
    EXPECT_FALSE(town->farm_shop_button().is_visible());

    // Mother Ilse's first step: her dialog, paged to its OK.
    ASSERT_EQ(town->holders().size(), 1u);
    click_on(*town->holders().front(), 40, 100);
    frame();
    frames(30); // the dialog fades in
    until_seen();
    auto dialog = top_as<QuestDialogScreen>();
    ASSERT_NE(dialog, nullptr);
    click_on(dialog->root_page()->next_button());
    frame();
    ASSERT_FALSE(dialog->root_page()->entry_buttons().empty());
    click_on(*dialog->root_page()->entry_buttons()[0]); // OK
    frames(2);
    ASSERT_EQ(screens().top(), town);
    EXPECT_TRUE(game.is_farm_enabled("location_1"));
    EXPECT_TRUE(town->farm_shop_button().is_visible());

    // Left alone, the town points at the farm shop's button: the balloon
    // stays clear of the stats panel's figures and inside the window.
    for (int i = 0; i < 2000 && !town->farm_balloon(); ++i)
        screens().calculate();
    ASSERT_NE(town->farm_balloon(), nullptr);
    {
        const auto at = town->farm_balloon()->absolute_position();
        const auto size = town->farm_balloon()->dimensions();
        const auto* panel = town->stats_panel();
        ASSERT_NE(panel, nullptr);
        const auto p = panel->absolute_position();
        const auto d = panel->dimensions();
        const Velk::Rect shared = Velk::Rect(at.x, at.y, size.width, size.height)
                                      .Intersection(Velk::Rect(p.x, p.y, d.width, d.height));
        EXPECT_TRUE(shared.width <= 0 || shared.height <= 0)
            << "the balloon at (" << at.x << ", " << at.y << ") covers the stats panel";
        EXPECT_TRUE(at.x >= 0 && at.y >= 0 && at.x + size.width <= 800 && at.y + size.height <= 600)
            << "the balloon at (" << at.x << ", " << at.y << ") " << size.width << " x " << size.height;
    }

    // The daisies the errand asks for: Ilse's second step takes them.
    tavik::wendle::quests::QuestCommand blooms("add_items");
    blooms.attributes = {{"name", "p_romashka_1"}, {"count", "5"}};
    Town& model = *game.current_town();
    model.quest_manager().do_action(blooms);
    frame();
    ASSERT_NE(town->large_portrait(), nullptr);
    for (int i = 0; i < 200 && !town->large_portrait()->is_fully_shown(); ++i)
        frame(); // the portrait fades in
    ASSERT_TRUE(town->large_portrait()->is_fully_shown());
    click_on(*town->large_portrait(), 80, 80);
    frame();
    frames(30); // the dialog fades in
    until_seen();
    dialog = top_as<QuestDialogScreen>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->sub_quest()->name, "bring");
    click_on(*dialog->root_page()->entry_buttons()[0]);
    frames(2);
    ASSERT_EQ(screens().top(), town);
    EXPECT_EQ(model.quests().find("harvest_table")->status, 1);

    // Tobin: the choice screen, then the farewell.
    ASSERT_EQ(town->holders().size(), 1u);
    EXPECT_EQ(town->holders().front()->holder_name(), "tobin");
    click_on(*town->holders().front(), 40, 100);
    frame();
    frames(30);
    until_seen();
    auto choice = top_as<SelectQuestDialogScreen>();
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->buttons().size(), 3u);
    click_on(*choice->buttons()[0]);
    frames(2);
    frames(30); // the dialog fades in
    until_seen();
    dialog = top_as<QuestDialogScreen>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->sub_quest()->name, "farewell");
    click_on(*dialog->root_page()->entry_buttons()[0]);
    frame();
    EXPECT_TRUE(game.has_mark("win"));

    // The quests-done message once, then the town closes on the win.
    frames(30);
    until_seen();
    auto message = top_as<MessageScreen>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), L"Every errand you were given is done. Thank you, farmer!");
    click_on(*message->button(MessageScreen::ButtonType::ok));
    frames(3);
    EXPECT_FALSE(game.is_in_town());

    // The map enters the result in the scores and shows them.
    frames(30);
    until_seen();
    auto scores = top_as<HighScoresScreen>();
    ASSERT_NE(scores, nullptr);
    EXPECT_TRUE(game.has_mark("highscored"));
    HighScoreTable from_file;
    from_file.load("adventure");
    bool found = false;
    for (int32_t i = 0; i < from_file.size(); ++i)
        found = found || (from_file.at(i).name == "Wren" && from_file.at(i).days == game.day() &&
                          from_file.at(i).money == game.money());
    EXPECT_TRUE(found) << "the new row is in " << from_file.file();
    click_on(scores->ok_button());
    frames(30);
    until_seen();
    message = top_as<MessageScreen>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(),
              L"The lighthouse shines over Hollowmere and the whole valley sings your name. Thank you for playing!");
}

} // namespace
