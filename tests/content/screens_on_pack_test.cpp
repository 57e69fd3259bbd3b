// Screens of the program on the built pack, drawn through the widget manager
// into a memory image: the main menu with the meadow scene behind its
// controls, and the trader's sell shop; and the meadow on the device.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "a3d/Animation.h"
#include "a3d/AnimationLoader.h"
#include "a3d/AnimationRender.h"
#include "a3d/SceneObjects.h"
#include "a3d/SoundHooks.h"
#include "game/bouquets/BouquetItem.h"
#include "game/bouquets/BouquetItems.h"
#include "game/bouquets/BouquetOrder.h"
#include "game/common/ResourceManager.h"
#include "game/farm/crops/Product.h"
#include "game/farm/Farm.h"
#include "game/screens/BouquetsScreen.h"
#include "game/screens/ContinueDayScreen.h"
#include "game/screens/LevelUpScreen.h"
#include "game/screens/menus/CreditsScreen.h"
#include "game/screens/menus/LoadingScreen.h"
#include "game/screens/menus/MainMenuScreen.h"
#include "game/screens/menus/MessageScreen.h"
#include "game/screens/menus/NewOrContinueGameScreen.h"
#include "game/screens/SellShopScreen.h"
#include "game/screens/SkillUpControl.h"
#include "game/screens/TutorialScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/profiles/GameSaveSlot.h"
#include "game/session/profiles/PlayerFileNotices.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/shell/App.h"
#include "game/shell/BackgroundPatchesDownloader.h"
#include "game/shell/Factories.h"
#include "game/shell/AdventureScreens.h"
#include "game/shell/AppSessionScreens.h"
#include "game/world/Trader.h"
#include "pack_properties.h"
#include "src/resources/GroupResourceManager.h"
#include "support/test_app.h"
#include "support/test_window.h"
#include "velk/d3d/renderer_fixture.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/images/ImageLib.h"
#include "velk/raster/SwTriangle.h"
#include "velk/resources/ResourceHandles.h"
#include "velk/resources/ResourceManager.h"
#include "velk/sound/DSoundManager.h"
#include "velk/text/DrawnText.h"
#include "velk/widgets/Widget.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/config/ConfigAttribute.h"
#include "wendle/config/Settings.h"
#include "wendle/files/FileNotices.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/buttons/StringPushButton.h"
#include "wendle/gui/Control.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/spots/AnimationSpot.h"
#include "wendle/gui/statics/StaticText.h"
#include "wendle/gui/text/StringSpot.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/ResourceManager.h"
#include "wendle/screens/ScreenControl.h"
#include "wendle/screens/WidgetScreenSystem.h"
#include "wendle/sound/ResourceSound.h"
#include "wendle/sound/SoundService.h"

namespace {

using namespace tavik::quorvanel;

struct Rect {
    int left, top, right, bottom; // right and bottom exclusive
    bool holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The rectangle of a control or picture at `at` of `size`.
Rect Box(tavik::math::Point2<int> at, tavik::math::Dimensions2<int> size) {
    return {at.x, at.y, at.x + size.width, at.y + size.height};
}

// Whether two rectangles share a pixel.
bool Overlap(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Where the meadow's moving objects can be, from the scene's description
// (content/scenes/main_menu/meadow.scene.xml; a scene point (x, y) is at
// screen (x, -y)): a centred quad of size s at p covers p ± s / 2, one that
// turns about its centre p ± s / sqrt(2), a path the box around its keys.
const Rect kMoving[] = {
    {240, 532, 240 + 128, 532 + 32}, // brook: corner (240, 532), 128 x 32
    {0, 24, 800, 24 + 128},          // clouds: corner (0, 24), 800 x 128
    {620 - 91, 205 - 91, 620 + 91, 205 + 91}, // sails: 128 turning about (620, 205)
    {0, 95 - 16, 800, 200 + 16},     // birds: 32 x 32 on paths across, y 95 ... 200
    {300 - 12, 430 - 12, 340 + 12, 440 + 12}, // bee: 24 x 24 between (300, 430) and (340, 440)
    {110 - 64, 90 - 64, 110 + 64, 90 + 64},   // sun glow: 128 at (110, 90)
};
const Rect kCloudBand = kMoving[1];

int channel_distance(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8)
        most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most;
}

class ScreensOnPack : public ::testing::Test {
protected:
    void SetUp() override {
        pack_test::register_pack_property_managers();
        // No patch installer thread here.
        tavik::wendle::application_config_file().set_bool("game/@use_auto_patches_updates", false);
        tavik::wendle::settings::use_auto_patches_updates().init_value();

        app_ = std::make_unique<qv_test::InFolder<App>>();
        app_->mWidth = 800;
        app_->mHeight = 600;
        // Sounds play on the test driver's output.
        app_->soundManager = std::make_unique<Velk::DSoundManager>(window_.handle(), false);
        app_->resManager = std::make_unique<Velk::ResourceManager>(app_.get());
        auto* resources = new tavik::resources::GroupResourceManager;
        app_->resourceManager.reset(resources);
        Velk::RegisterResourceLoaders(*resources);
        tavik::wendle::register_resource_loaders(*resources);
        Velk::InitSwTriangleTable(); // the scene's triangles are drawn in software here
        tavik::wendle::set_screen_dimensions({800, 600});
        tavik::wendle::set_screen_size(800, 600);
        Velk::WidgetManager& wm = *app_->GetWidgetManager();
        wm.SetMouseMapping(Velk::Rect(0, 0, 800, 600), Velk::Rect(0, 0, 800, 600));

        // The skins as the program entry makes them.
        tavik::wendle::set_language_skin_file("xml/en/skin_en.xml");
        tavik::wendle::set_language_texts_file("xml/en/en.xml");
        tavik::wendle::set_resource_manifest("xml/resource.xml");
        tavik::wendle::set_language_resource_manifest("xml/resource_en.xml");
        tavik::wendle::load_skin(app_->resManager.get(), "Common");
        tavik::wendle::set_common_skin_file("xml/common_skin.xml");
        tavik::wendle::create_common_skin(app_->resManager.get());

        session_ = std::make_unique<GameSession>(*app_, game_makers(), std::make_unique<AppSessionScreens>());
        session_->set_user(std::make_shared<User>("Ann", "0"));
        frame_.Create(800, 600);
        frame_.SetAlphaFlags(false, false);
    }

    void TearDown() override {
        // The scene sound hooks reach this application's managers.
        tavik::wendle::a3d::set_sound_hooks({});
        stop_background_patches_downloader();
        app_->screen_system()->clear();
        app_->screen_system()->calculate();
        release_main_menu();
        session_->set_user(nullptr);
        session_.reset();
        ResourceManager::instance().clear();
        tavik::wendle::destroy_skin();
        tavik::wendle::destroy_common_skin();
        app_.reset();
        tavik::wendle::set_property_manager_selecter(nullptr);
    }

    // One step of the loop: the screens' calculate and the widgets' update.
    void update(int step_ms) {
        app_->mStep = step_ms;
        app_->screen_system()->calculate();
        app_->GetWidgetManager()->UpdateWidgets();
    }
    // A new adventure's flower stall at Bramblewick, opened and updated
    // once, its lessons of those names already seen.
    std::shared_ptr<BouquetsScreen> open_flower_stall(std::initializer_list<const char*> seen) {
        session_->slot()->new_game("adventure");
        session_->game()->set_current_location("location_1");
        for (const char* tip : seen)
            session_->user()->mark_shown(tip);
        auto stall = std::make_shared<BouquetsScreen>(session_.get());
        app_->screen_system()->push(stall);
        update(10);
        return stall;
    }
    // One frame into the memory image, over black.
    void draw(bool filtered) {
        std::fill(frame_.GetBits(), frame_.GetBits() + 800 * 600, 0xFF000000u);
        frame_.BitsChanged();
        Velk::Graphics g(&frame_);
        g.SetLinearFilter(filtered);
        app_->GetWidgetManager()->DrawWidgetsTo(g);
    }
    uint32_t at(const Velk::MemoryImage& image, int x, int y) const {
        return const_cast<Velk::MemoryImage&>(image).GetBits()[y * 800 + x];
    }

    qv_test::TestWindow window_;
    std::unique_ptr<qv_test::InFolder<App>> app_;
    std::unique_ptr<GameSession> session_;
    Velk::MemoryImage frame_;
};

// These tests start threads (the mark that runs them under ThreadSanitizer).
using ScreensOnPackThreads = ScreensOnPack;

TEST_F(ScreensOnPackThreads, TheMeadowMovesOnlyWhereItsObjectsAreAndTheBirdsSingOnce) {
    show_main_menu(*session_);
    update(0);
    MainMenuScreen* menu = main_menu_screen();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(app_->screen_system()->top().get(), menu) << "a player is chosen: no dialog over the menu";
    auto* root = dynamic_cast<tavik::wendle::ScreenControl*>(menu->control());
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(root->background_animation() && root->background_animation()->has_animation());

    // The menu's own controls (buttons, logo, player label) lie over the
    // scene where they are.
    std::vector<Rect> controls;
    for (Velk::Widget* w : static_cast<Velk::Widget*>(root->widget())->GetChildren())
        if (w->visible)
            controls.push_back({w->x, w->y, w->x + w->width, w->y + w->height});
    ASSERT_GE(controls.size(), 7u) << "six buttons and the logo";
    EXPECT_TRUE(menu->adventure_button().is_visible());
    EXPECT_TRUE(menu->change_user_button().is_visible());

    // The backdrop picture alone.
    const ImageLib::ImagePtr file = ImageLib::GetImage("data/main_menu/main_menu_background", true);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->GetWidth(), 800);
    ASSERT_EQ(file->GetHeight(), 600);
    const uint32_t* back = file->GetBits();

    // The brook's video flows on the river: the backdrop under its whole
    // rectangle is the river's water, so no edge of it shows on the banks.
    const Rect& brook = kMoving[0];
    const uint32_t river = back[(brook.top + brook.bottom) / 2 * 800 + (brook.left + brook.right) / 2];
    int dry = 0;
    for (int y = brook.top; y < brook.bottom; ++y)
        for (int x = brook.left; x < brook.right; ++x)
            if (channel_distance(back[y * 800 + x], river) > 2 && dry++ < 3)
                ADD_FAILURE() << "the brook's (" << x << ", " << y << ") lies on " << std::hex
                              << back[y * 800 + x] << ", not on the river's " << river;

    // Pixels outside the moving objects and the controls further than
    // `tolerance` from the backdrop. The software triangles never draw the
    // last column and row of the clip rectangle (their fill rule), so those
    // stay out too.
    const auto mismatches = [&](int tolerance, const char* when) {
        int outside = 0, wrong = 0;
        for (int y = 0; y < 599; ++y) {
            for (int x = 0; x < 799; ++x) {
                bool covered = false;
                for (const Rect& r : kMoving)
                    covered = covered || r.holds(x, y);
                for (const Rect& r : controls)
                    covered = covered || r.holds(x, y);
                if (covered)
                    continue;
                ++outside;
                const uint32_t shown = at(frame_, x, y), alone = back[y * 800 + x] | 0xFF000000u;
                if (channel_distance(shown, alone) > tolerance && wrong++ < 3)
                    ADD_FAILURE() << when << ": (" << x << ", " << y << ") shows " << std::hex << shown
                                  << ", the backdrop " << alone;
            }
        }
        EXPECT_GT(outside, 800 * 600 / 3) << when;
        return wrong;
    };
    const auto clouds_show = [&] {
        int differ = 0;
        for (int y = kCloudBand.top; y < kCloudBand.bottom; ++y)
            for (int x = kCloudBand.left; x < kCloudBand.right; ++x)
                differ += channel_distance(at(frame_, x, y), back[y * 800 + x] | 0xFF000000u) > 2;
        return differ;
    };

    // Drawn as the program draws, with filtered sampling: the software
    // path's filter taps lose up to 4 of a full channel (255 gives 251).
    draw(true);
    EXPECT_EQ(mismatches(4, "at 0 s"), 0);
    EXPECT_GT(clouds_show(), 0);
    std::vector<uint32_t> first(frame_.GetBits(), frame_.GetBits() + 800 * 600);

    // 60 steps of 1/60 s: the loop's whole milliseconds add up to 1000.
    for (int i = 1; i <= 60; ++i) {
        update(i * 1000 / 60 - (i - 1) * 1000 / 60);
        draw(true);
    }
    EXPECT_EQ(mismatches(4, "after 1 s"), 0);
    EXPECT_GT(clouds_show(), 0);
    int drifted = 0;
    for (int y = kCloudBand.top; y < kCloudBand.bottom; ++y)
        for (int x = kCloudBand.left; x < kCloudBand.right; ++x)
            drifted += channel_distance(at(frame_, x, y), first[size_t(y) * 800 + size_t(x)]) > 2;
    EXPECT_GT(drifted, 0) << "the clouds drift";
    // Unfiltered, texels land on pixels one to one and the backdrop shows
    // exactly: nothing tints it.
    draw(false);
    EXPECT_EQ(mismatches(0, "after 1 s, unfiltered"), 0);

    // One looping birds_loop instance plays through the sound service.
    int birds = 0;
    for (const auto& playing : root->background_animation()->playing_sounds()) {
        const auto info = playing.info.lock();
        if (!info || info->name != "birds_loop")
            continue;
        ++birds;
        EXPECT_TRUE(info->loop);
        EXPECT_TRUE(tavik::wendle::is_sound_playing(playing.play_id));
    }
    EXPECT_EQ(birds, 1);
}

// The trader's sell shop on the pack's skin, texts, fonts and icons.
TEST_F(ScreensOnPackThreads, TheMenuLabelsAndTheGreetingFitTheirControls) {
    // The name box takes up to 16 characters; wide letters are the worst case.
    for (const char* name : {"Ann", "Bartholomew Feat", "WWWWWWWWWWWWWWWW", "MMMMMMMM MMMMMMM"}) {
        session_->set_user(std::make_shared<User>(name, "0"));
        show_main_menu(*session_);
        update(0);
        MainMenuScreen* menu = main_menu_screen();
        ASSERT_NE(menu, nullptr);
        tavik::wendle::StringButton& label = menu->change_user_button();
        ASSERT_TRUE(label.is_visible());
        const auto size = label.get_dimensions();
        const auto at = label.get_position();
        EXPECT_GE(at.x, 0);
        EXPECT_GE(at.y, 0);
        EXPECT_LE(at.x + size.width, 800);
        const std::shared_ptr<Velk::Font> font = tavik::wendle::skin()->resource_font("body");
        ASSERT_TRUE(font);
        // Every line of the label fits its width as it stands, so no line is
        // broken, and all the lines fit its height.
        std::vector<std::wstring> lines{L""};
        for (wchar_t c : label.label_text())
            if (c == L'\n')
                lines.emplace_back();
            else
                lines.back().push_back(c);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[0].find(L"Hello"), std::wstring::npos);
        for (const std::wstring& line : lines)
            EXPECT_LE(font->StringWidth(line), size.width) << name;
        EXPECT_LE(int(lines.size()) * font->GetLineSpacing(), size.height) << name;

        // The menu's labels keep a margin inside their button faces.
        const std::shared_ptr<Velk::Font> menu_font = tavik::wendle::skin()->resource_font("menu");
        ASSERT_TRUE(menu_font);

        // The game's name stands on the banner, whole on one line, lettered
        // larger than the buttons' labels.
        tavik::wendle::StaticText& title = menu->title();
        EXPECT_EQ(title.text(), L"Quorvanel");
        const std::shared_ptr<Velk::Font> title_font = tavik::wendle::skin()->resource_font("logo");
        ASSERT_TRUE(title_font);
        EXPECT_GE(title_font->GetHeight(), menu_font->GetHeight() + 4);
        EXPECT_LE(title_font->StringWidth(title.text()), title.dimensions().width);
        EXPECT_LE(title_font->GetLineSpacing(), title.dimensions().height);
        EXPECT_GE(title.position().x, 220);
        EXPECT_LE(title.position().x + title.dimensions().width, 220 + 360);

        for (tavik::wendle::StringButton* button : {&menu->adventure_button(), &menu->options_button(),
                                                     &menu->high_scores_button(), &menu->exit_button()}) {
            EXPECT_LE(menu_font->StringWidth(button->label_text()) + 16, button->get_dimensions().width)
                << std::string(button->label_text().begin(), button->label_text().end());
        }
        app_->screen_system()->clear();
        app_->screen_system()->calculate();
        release_main_menu();
    }
}

// The credits as the pack makes them: every line crawls on one row of its
// own, the rows 90 pixels apart keep clear of each other, each line is
// pulled by a creature whose picture is there, more than one kind of
// creature takes part, and the hint and the publisher below stay apart.
TEST_F(ScreensOnPackThreads, TheCreditLinesKeepTheirRowsAndArePulledByTheValleysCreatures) {
    app_->set_update_step(9); // 10 ms a step, as the program runs
    show_credits(*session_);
    CreditsScreen* credits = credits_screen();
    ASSERT_NE(credits, nullptr);
    const size_t lines = credits->lines().size();
    ASSERT_GE(lines, 5u);
    const std::shared_ptr<Velk::Font> font = tavik::wendle::skin()->font_at("root/credits/font");
    ASSERT_TRUE(font);
    // Held here, so that no later chunk takes the place of one seen.
    std::set<std::shared_ptr<CreditsScreen::Chunk>> seen;
    std::set<const Velk::MemoryImage*> creatures;
    int lowest = 0; // the bottom of the lowest row
    for (int i = 0; i < 20000 && seen.size() < lines; ++i) {
        update(10);
        for (const auto& chunk : credits->chunks()) {
            if (!seen.insert(chunk).second)
                continue;
            const std::wstring& line = credits->lines()[seen.size() - 1];
            const std::string name(line.begin(), line.end());
            ASSERT_TRUE(chunk->bug->has_image()) << name;
            creatures.insert(chunk->bug->image().get());
            const auto text = chunk->text->dimensions();
            const auto bug = chunk->bug->frame_size();
            EXPECT_LT(text.height, 2 * font->GetLineSpacing()) << name << ": broken over two lines";
            EXPECT_LE(font->StringWidth(line) + bug.x, 800) << name;
            EXPECT_LT(std::max(text.height, bug.y), 90) << name << ": reaches into the next row";
            lowest = std::max(lowest, int(chunk->y) + std::max(text.height, bug.y));
        }
    }
    EXPECT_EQ(seen.size(), lines) << "every line came within the loop";
    EXPECT_GE(creatures.size(), 2u) << "one kind of creature pulls every line";
    const auto hint = credits->hint_text().position();
    const auto publisher = credits->publisher_text().position();
    EXPECT_LE(hint.y + credits->hint_text().text_size().height, publisher.y);
    EXPECT_LE(publisher.y + credits->publisher_text().text_size().height, 600);
    // The last row's creature and line stay above the hint.
    EXPECT_LE(lowest, hint.y);
    app_->screen_system()->clear();
    app_->screen_system()->calculate();
    release_credits_screen();
}

// The new-or-continue dialog's buttons: each face picture is as wide as its
// button, and each label keeps a margin inside it.
TEST_F(ScreensOnPackThreads, TheNewOrContinueLabelsFitTheirButtons) {
    NewOrContinueGameScreen dialog(*app_, [](NewOrContinueGameScreen::Result) {});
    const std::shared_ptr<Velk::Font> font = tavik::wendle::skin()->resource_font("body");
    ASSERT_TRUE(font);
    const std::pair<tavik::wendle::StringButton*, const char*> buttons[] = {
        {&dialog.new_game_button(), "new_game"},
        {&dialog.continue_button(), "continue_game"},
        {&dialog.return_button(), "return"}};
    for (const auto& [button, node] : buttons) {
        const std::wstring& label = button->label_text();
        ASSERT_FALSE(label.empty()) << node;
        const int width = button->get_dimensions().width;
        EXPECT_LE(font->StringWidth(label) + 16, width) << node;
        const std::string face = tavik::wendle::WendlePropertyHolder(
                                     tavik::wendle::kLangPropertyManagerId,
                                     std::string("root/new_or_continue_game/") + node)
                                     .get_string("back_image", "");
        const ImageLib::ImagePtr picture = ImageLib::GetImage(face + ".png", true);
        ASSERT_NE(picture, nullptr) << node << ": " << face;
        EXPECT_EQ(picture->GetWidth(), width) << node << ": the face " << face;
    }
}

// The flower stall prints each order's price beside its flowers, never over
// one of their pictures.
TEST_F(ScreensOnPackThreads, TheFlowerStallsPricesStandClearOfTheOrdersFlowers) {
    session_->slot()->new_game("adventure");
    Game& game = *session_->game();
    game.set_current_location("location_1");
    auto stall = std::make_shared<BouquetsScreen>(session_.get());
    app_->screen_system()->push(stall);
    update(10);
    draw(false);
    ASSERT_EQ(stall->price_labels().size(), 4u);
    for (const auto& [order, label] : stall->price_labels()) {
        ASSERT_FALSE(label->text().empty());
        const auto at = label->position();
        const auto size = label->dimensions();
        ASSERT_GT(size.width, 0);
        for (int i = 0; i < order->required_count(); ++i) {
            const auto& flower = order->required(i);
            const std::shared_ptr<Velk::Image> picture = flower->image();
            ASSERT_TRUE(picture);
            const int left = order->position().x + flower->position().x - picture->GetWidth() / 2;
            const int top = order->position().y + flower->position().y - picture->GetHeight() / 2;
            const bool apart =
                !Overlap(Box(at, size), Rect{left, top, left + picture->GetWidth(), top + picture->GetHeight()});
            EXPECT_TRUE(apart) << "the price at (" << at.x << ", " << at.y << ") covers flower " << i
                               << " of the order at (" << order->position().x << ", " << order->position().y
                               << ")";
        }
    }
}

// The flower stall's first bouquet: its balloon names the one daisy that can
// be picked, then the place it goes to, and stands clear of each, so the
// player sees which and can press on all of it.
TEST_F(ScreensOnPackThreads, TheBouquetBalloonLeavesTheDaisyAndThePlaceItMeansInSight) {
    auto stall = open_flower_stall({"bouquets_1", "bouquets_2", "bouquets_3", "bouquets_4"});
    Game& game = *session_->game();
    draw(false);
    const auto covers = [](const tavik::wendle::Tooltip& balloon, tavik::math::Point2<int> centre, int reach) {
        return Overlap(Box(balloon.position(), balloon.dimensions()),
                       Rect{centre.x - reach, centre.y - reach, centre.x + reach, centre.y + reach});
    };
    ASSERT_TRUE(stall->bouquet_balloon());
    ASSERT_GT(stall->bouquet_balloon()->dimensions().width, 0);
    BouquetItem* daisy = stall->items().pick_restriction();
    ASSERT_TRUE(daisy);
    const int reach = daisy->pick_radius();
    ASSERT_GT(reach, 0);
    EXPECT_FALSE(covers(*stall->bouquet_balloon(), daisy->position(), reach))
        << "the balloon covers the daisy at " << daisy->position().x << ", " << daisy->position().y;
    // Only that daisy is ringed in red on its glow: the points of a circle
    // around it show the ring; around a flower away from it there is none.
    const auto ring_points = [&](tavik::math::Point2<int> centre) {
        int red = 0;
        for (int i = 0; i < 64; ++i) {
            const double a = 6.283185307179586 * i / 64;
            const int x = centre.x + int(std::lround(27 * std::cos(a)));
            const int y = centre.y + int(std::lround(27 * std::sin(a)));
            if (x < 0 || y < 0 || x >= 800 || y >= 600)
                continue;
            const uint32_t c = at(frame_, x, y);
            const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
            red += r > 170 && g < 110 && b < 80;
        }
        return red;
    };
    EXPECT_GE(ring_points(daisy->position()), 12);
    for (const BouquetItemPtr& flower : stall->items().loose()) {
        const auto p = flower->position(), d = daisy->position();
        if (std::hypot(p.x - d.x, p.y - d.y) > 60) {
            EXPECT_EQ(ring_points(p), 0) << "a ring about the flower at " << p.x << ", " << p.y;
        }
    }

    ASSERT_TRUE(stall->items().pick(daisy->position()));
    stall->show_bouquet_balloon(true);
    ASSERT_TRUE(stall->bouquet_balloon());
    const auto place = game.current_farm()->bouquet_order(0).point(0);
    EXPECT_FALSE(covers(*stall->bouquet_balloon(), place, reach))
        << "the balloon covers the place at " << place.x << ", " << place.y;
}

// After the first full bouquet a balloon tells that crops can be sold
// here: it stands beside the Sell and Sell all buttons, not over them.
TEST_F(ScreensOnPackThreads, TheSellBalloonLeavesTheSellButtonsInSight) {
    auto stall = open_flower_stall({"bouquets_1", "bouquets_2", "bouquets_3", "bouquets_4", "full_bouquet"});
    draw(false);
    ASSERT_TRUE(stall->sell_balloon());
    const auto at = stall->sell_balloon()->absolute_position();
    const auto size = stall->sell_balloon()->dimensions();
    ASSERT_GT(size.width, 0);
    ASSERT_FALSE(stall->sell_panel().slots().empty());
    const auto& slot = *stall->sell_panel().slots().front();
    for (const tavik::wendle::StringButton* button : {&slot.sell_button(), &slot.sell_all_button()}) {
        const auto b = button->absolute_position();
        const auto d = button->dimensions();
        ASSERT_GT(d.width, 0);
        const bool apart = !Overlap(Box(at, size), Box(b, d));
        EXPECT_TRUE(apart) << "the balloon at (" << at.x << ", " << at.y << ") covers the button at (" << b.x
                           << ", " << b.y << ")";
    }
}

// The flower stall's lessons point at what they tell of: the orders' tips
// end their tail on an order's plate, the basket's on the basket. Each balloon stays in the
// window and leaves every button, every flower of the basket and every
// place of an order free to press.
TEST_F(ScreensOnPackThreads, TheFlowerStallsLessonsPointAtWhatTheyTellOf) {
    auto stall = open_flower_stall({"bouquets_1", "bouquets_2", "bouquets_3", "bouquets_4", "full_bouquet"});
    Game& game = *session_->game();
    Farm& farm = *game.current_farm();
    ASSERT_GT(farm.bouquet_order_count(), 0);
    // The plates and the basket of the stall's picture (bouquets_back).
    const std::vector<Rect> plates = {{86, 126, 174, 214}, {266, 126, 354, 214}, {86, 298, 174, 386}, {266, 298, 354, 386}};
    const std::vector<Rect> basket = {{424, 140, 772, 380}};
    // What the player presses: the buttons, the basket's flowers and the
    // orders' places (as far as a carried flower snaps to them).
    std::vector<std::pair<std::string, Rect>> pressed;
    const auto button = [&](const char* name, const tavik::wendle::Control& c) {
        if (c.is_visible())
            pressed.emplace_back(name, Box(c.absolute_position(), c.dimensions()));
    };
    button("Back", stall->back_button());
    for (const auto& slot : stall->sell_panel().slots()) {
        button("Sell", slot->sell_button());
        button("Sell all", slot->sell_all_button());
    }
    // A flower of the basket lies anywhere in its box, and is picked as far
    // as its radius reaches.
    ASSERT_FALSE(stall->items().loose().empty());
    const int reach = stall->items().loose().front()->pick_radius();
    tavik::wendle::WendlePropertyHolder box("root/bouquets_screen/box", true);
    const Rect flowers = Box(box.get_position("position", {}), box.get_dimensions("dimensions", {}));
    ASSERT_GT(flowers.right, flowers.left);
    pressed.emplace_back("the basket's flowers", Rect{flowers.left - reach, flowers.top - reach,
                                                      flowers.right - 1 + reach, flowers.bottom - 1 + reach});
    for (int i = 0; i < farm.bouquet_order_count(); ++i) {
        const BouquetOrder& order = farm.bouquet_order(i);
        for (int j = 0; j < order.required_count(); ++j) {
            const auto p = order.point(j);
            const int r = order.required(j)->pick_radius();
            pressed.emplace_back("a place of order " + std::to_string(i), Rect{p.x - r, p.y - r, p.x + r, p.y + r});
        }
    }
    const std::pair<const char*, const std::vector<Rect>*> lessons[] = {
        {"bouquets_1", &plates}, {"bouquets_2", &plates}, {"bouquets_3", &basket},
        {"bouquets_4", &plates}, {"full_bouquet", &plates}};
    for (const auto& [id, explained] : lessons) {
        SCOPED_TRACE(id);
        auto tip = std::make_shared<TutorialScreen>(*session_, id);
        if (std::string_view(id) == "full_bouquet") {
            // Shown over the order just filled, as a dropped flower anchors it.
            const auto plate = stall->plate_of(farm.bouquet_order(farm.bouquet_order_count() - 1));
            tip->anchor_at({plate.position.x + plate.dimensions.width / 2, plate.position.y + plate.dimensions.height / 2});
        }
        app_->screen_system()->push(tip);
        update(10);
        ASSERT_TRUE(tip->balloon());
        const tavik::wendle::Tooltip& balloon = *tip->balloon();
        const Rect at = Box(balloon.absolute_position(), balloon.dimensions());
        ASSERT_GT(at.right, at.left);
        EXPECT_TRUE(at.left >= 0 && at.top >= 0 && at.right <= 800 && at.bottom <= 600);
        // Where the tail ends: its own tip, or the stretched tail's.
        const auto tip_at = balloon.tail_tip(20);
        const int x = at.left + tip_at.x, y = at.top + tip_at.y;
        EXPECT_TRUE(std::any_of(explained->begin(), explained->end(),
                                [&](const Rect& r) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }))
            << "the tail ends at (" << x << ", " << y << ")";
        // The full bouquet's tip stands beside the order it fills, which takes
        // no more flowers: beside the crowded orders it keeps off the other
        // orders' places and the basket's box, if not all of a flower's reach
        // past the box's edge.
        const bool full = std::string_view(id) == "full_bouquet";
        const std::string filled = "a place of order " + std::to_string(farm.bouquet_order_count() - 1);
        for (auto [name, rect] : pressed) {
            if (full && name == filled)
                continue;
            if (full && name == "the basket's flowers")
                rect = Rect{flowers.left, flowers.top, flowers.right - 1, flowers.bottom - 1};
            EXPECT_FALSE(Overlap(at, rect)) << "the balloon at (" << at.left << ", " << at.top << ", " << at.right
                                            << ", " << at.bottom << ") covers " << name << " at (" << rect.left
                                            << ", " << rect.top << ")";
        }
        app_->screen_system()->pop();
        update(10);
    }
}

// The first level-up's balloon asks the player to pick a skill: every skill's
// row and the Learn button stay in sight, and the balloon stays in the window.
TEST_F(ScreensOnPackThreads, TheLevelUpBalloonLeavesEverySkillInSight) {
    session_->slot()->new_game("adventure");
    session_->game()->set_session(session_.get());
    auto screen = std::make_shared<LevelUpScreen>(session_.get(), false);
    app_->screen_system()->push(screen);
    for (int i = 0; i < 100 && !screen->balloon(); ++i)
        update(10);
    ASSERT_TRUE(screen->balloon());
    const Rect balloon = Box(screen->balloon()->absolute_position(), screen->balloon()->dimensions());
    ASSERT_GT(balloon.right, balloon.left);
    EXPECT_TRUE(balloon.left >= 0 && balloon.top >= 0 && balloon.right <= 800 && balloon.bottom <= 600)
        << "the balloon at (" << balloon.left << ", " << balloon.top << ") leaves the window";
    ASSERT_FALSE(screen->panel().selecters().empty());
    for (const auto& [name, row] : screen->panel().selecters())
        EXPECT_FALSE(Overlap(balloon, Box(row->absolute_position(), row->dimensions())))
            << "the balloon at (" << balloon.left << ", " << balloon.top << ") covers the row of " << name;
    auto& learn = screen->panel().level_up_button();
    EXPECT_FALSE(Overlap(balloon, Box(learn.absolute_position(), learn.dimensions())))
        << "the balloon covers the Learn button";
}

// The texts a frame drew, with the part that drew each and where.
std::vector<Velk::DrawnText>& seen_texts() {
    static std::vector<Velk::DrawnText> texts;
    return texts;
}

// The texts drawn under a part name, joined by a space.
std::string drawn_at(const std::string& part) {
    std::wstring joined;
    for (const Velk::DrawnText& t : seen_texts())
        if (t.part == part)
            joined += (joined.empty() ? L"" : L" ") + t.text;
    return std::string(joined.begin(), joined.end());
}

// The skill choice names each row in it and describes the chosen skill, and
// the pointed one while the pointer is over its row.
TEST_F(ScreensOnPackThreads, TheLevelUpRowsAreNamedAndThePointedOrChosenSkillDescribed) {
    // The program loads the loading screen's group, its small font among them, first.
    tavik::wendle::skin()->load_resources("Loading");
    session_->slot()->new_game("adventure");
    session_->game()->set_session(session_.get());
    session_->user()->mark_shown("level_up_tt_showed");
    auto screen = std::make_shared<LevelUpScreen>(session_.get(), false);
    app_->screen_system()->push(screen);
    Velk::drawn_text::SetHook([](const Velk::DrawnText& t) { seen_texts().push_back(t); });
    const auto frame = [this] {
        for (int i = 0; i < 40; ++i)
            update(10);
        seen_texts().clear();
        draw(false);
    };
    frame();
    const std::map<std::string, std::string> names{
        {"farmer", "Farmer"},       {"trader", "Trader"},          {"fighter", "Fighter"},
        {"helper_attack", "Helper fights"}, {"helper_product", "Helper picks"},
        {"helper_pour", "Helper waters"}};
    ASSERT_EQ(screen->panel().selecters().size(), names.size());
    for (const auto& [skill, row] : screen->panel().selecters()) {
        const std::string part = "root/level_up/progresses/" + skill + "/name";
        EXPECT_EQ(drawn_at(part), names.at(skill));
        const Rect box = Box(row->absolute_position(), row->dimensions());
        for (const Velk::DrawnText& t : seen_texts()) {
            if (t.part == part) {
                EXPECT_TRUE(box.holds(t.rect.x, t.rect.y) &&
                            box.holds(t.rect.x + t.rect.width - 1, t.rect.y + t.rect.height - 1))
                    << skill << "'s name runs out of its row";
            }
        }
    }
    ASSERT_TRUE(screen->panel().selected());
    const std::map<std::string, std::string> descriptions{
        {"farmer", "Farmer: plants grow faster and thirst less."},
        {"trader", "Trader: better prices at the market."},
        {"fighter", "Fighter: stronger blows against the pests."}};
    const std::string chosen = screen->panel().selected()->skill();
    ASSERT_TRUE(descriptions.count(chosen)) << chosen;
    EXPECT_EQ(drawn_at("root/level_up/description"), descriptions.at(chosen));

    // Pointing at another row describes that one; leaving it, the chosen one again.
    const std::string other = chosen == "trader" ? "fighter" : "trader";
    const auto& row = *screen->panel().selecters().at(other);
    app_->GetWidgetManager()->MouseMove(row.absolute_position().x + 200, row.absolute_position().y + 17);
    frame();
    EXPECT_EQ(drawn_at("root/level_up/description"), descriptions.at(other));
    app_->GetWidgetManager()->MouseMove(10, 10);
    frame();
    EXPECT_EQ(drawn_at("root/level_up/description"), descriptions.at(chosen));
    Velk::drawn_text::SetHook(nullptr);
}

// Every skill-up notice the day can show keeps its whole sentence in sight:
// each line inside the sentence's spot, none under the bar, all on the paper.
TEST_F(ScreensOnPackThreads, EverySkillUpNoticeShowsItsWholeSentenceAboveItsBar) {
    session_->slot()->new_game("adventure");
    Game& game = *session_->game();
    Velk::drawn_text::SetHook([](const Velk::DrawnText& t) { seen_texts().push_back(t); });
    for (const char* skill :
         {"attack_specific_snail", "attack_specific_beetle", "attack_specific_caterpillar",
          "attack_specific_moth", "new_product_specific_romashka", "new_product_specific_sunbell",
          "new_product_specific_moonpetal", "new_product_specific_emberrose",
          "new_product_specific_starcluster", "new_product", "grow_up", "hungry", "vegetation_life",
          "attack", "helper_attack", "helper_attack_speed", "helper_product_speed",
          "helper_pour_speed"}) {
        GameScreen::SkillUpControl panel(game.skills(), skill, 0.01f);
        panel.advance(1);
        seen_texts().clear();
        {
            Velk::drawn_text::DrawingScreen screen(&frame_);
            Velk::Graphics g(&frame_);
            panel.on_draw(g);
        }
        const Rect paper = Box({0, 0}, panel.dimensions());
        const Rect bar = Box(panel.progress().position(), panel.progress().dimensions());
        const Rect sentence = Box(panel.text_spot().position(), panel.text_spot().dimensions());
        EXPECT_FALSE(Overlap(sentence, bar)) << skill;
        EXPECT_TRUE(paper.holds(bar.left, bar.top) && paper.holds(bar.right - 1, bar.bottom - 1)) << skill;
        std::wstring shown;
        for (const Velk::DrawnText& t : seen_texts()) {
            shown += (shown.empty() ? L"" : L" ") + t.text;
            const Rect line{t.rect.x, t.rect.y, t.rect.x + t.rect.width, t.rect.y + t.rect.height};
            EXPECT_TRUE(sentence.holds(line.left, line.top) && sentence.holds(line.right - 1, line.bottom - 1))
                << skill << ": \"" << std::string(t.text.begin(), t.text.end()) << "\" leaves its spot";
            EXPECT_FALSE(Overlap(line, bar)) << skill;
        }
        EXPECT_EQ(shown, panel.text()) << skill;
    }
    Velk::drawn_text::SetHook(nullptr);
}

// The notice of the files that could not be read at start, for two of them
// with long paths (a huge saved game and a huge registry file): every line
// stands on the roll's paper, the roll inside the window, the OK button on
// the roll and off every line, and nothing of the text is left out.
TEST_F(ScreensOnPackThreads, TheNoticeOfTwoFilesKeepsEveryLineOnItsRollAndOffItsButton) {
    using tavik::wendle::FileNotice;
    using tavik::wendle::FileNoticeKind;
    const std::string home = "/home/a.player.of.the.valley/";
    const std::string game = home + ".local/share/Tavishkorn/Quorvanel/Meadowlark Games/profiles/0/adventure.game";
    const std::string registry = home + ".config/Tavishkorn/Quorvanel/registry.xml";
    const std::wstring text = player_file_notices_text(
        {FileNotice{FileNoticeKind::set_aside, game, game + ".bad", {}, {}, {}},
         FileNotice{FileNoticeKind::set_aside, registry, registry + ".bad", {}, {}, {}}});
    ASSERT_NE(text.find(L"kept as /home/"), std::wstring::npos) << "the pack's words";
    session_->screens()->show_message(*app_, text);
    for (int i = 0; i < 40; ++i)
        update(10);
    auto* message = dynamic_cast<MessageScreen*>(app_->screen_system()->top().get());
    ASSERT_NE(message, nullptr);
    Velk::drawn_text::SetHook([](const Velk::DrawnText& t) { seen_texts().push_back(t); });
    seen_texts().clear();
    draw(false);
    Velk::drawn_text::SetHook(nullptr);

    const tavik::wendle::Control& root = *message->control();
    const Rect roll = Box(root.absolute_position(), root.dimensions());
    EXPECT_TRUE(roll.left >= 0 && roll.top >= 0 && roll.right <= 800 && roll.bottom <= 600)
        << "the roll runs out of the window: " << roll.top << " .. " << roll.bottom;
    // The paper inside the roll's wooden edge.
    const Rect paper{roll.left + 26, roll.top + 20, roll.right - 26, roll.bottom - 19};
    const tavik::wendle::StringButton& ok = *message->button(MessageScreen::ButtonType::ok);
    const Rect button = Box(ok.absolute_position(), ok.dimensions());
    EXPECT_TRUE(paper.holds(button.left, button.top) && paper.holds(button.right - 1, button.bottom - 1))
        << "OK stands off the paper";
    std::wstring shown;
    for (const Velk::DrawnText& t : seen_texts()) {
        if (t.part != "root/message_screen/text")
            continue;
        const std::string line(t.text.begin(), t.text.end());
        const Rect at{t.rect.x, t.rect.y, t.rect.x + t.rect.width, t.rect.y + t.rect.height};
        EXPECT_TRUE(paper.holds(at.left, at.top) && paper.holds(at.right - 1, at.bottom - 1))
            << "\"" << line << "\" at (" << at.left << ", " << at.top << ") leaves the paper";
        EXPECT_FALSE(Overlap(at, button)) << "\"" << line << "\" lies under OK";
        shown += t.text;
    }
    const auto letters = [](std::wstring s) {
        std::erase_if(s, [](wchar_t c) { return c == L' ' || c == L'\n'; });
        return s;
    };
    EXPECT_EQ(letters(shown), letters(text)) << "a part of the notice is not drawn";
}

TEST_F(ScreensOnPackThreads, SellShopRowsShowThePacksTextsAndPay) {
    session_->slot()->new_game("adventure");
    Game& game = *session_->game();
    game.set_current_location("location_1");
    game.set_money(150);
    for (int i = 0; i < 3; ++i) {
        auto bloom = std::make_shared<Product>();
        bloom->reset_to("p_romashka_1");
        game.add_item(bloom);
    }
    Trader trader;
    trader.sell.insert({"product", "p_romashka_1"});
    auto shop = std::make_shared<SellShopScreen>(*session_, trader);
    app_->screen_system()->push(shop);
    update(10);
    ASSERT_EQ(shop->units().size(), 1u);
    SellShopScreen::GoodsUnit& row = *shop->units().front();
    EXPECT_EQ(row.name_spot().text(), L"Daisy blooms");
    EXPECT_EQ(row.count_spot().text(), L"x 3");
    EXPECT_EQ(row.price_spot().text(), L"6 coins each");
    EXPECT_EQ(row.sell_button().label(), L"Sell");
    EXPECT_EQ(row.sell_all_button().label(), L"Sell all");
    EXPECT_EQ(shop->money_spot().text(), L"Your coins: 150");
    // The pack's table places the row and the money line below it.
    EXPECT_GT(row.dimensions().width, 0);
    EXPECT_EQ(row.position(), (tavik::math::Point2<int>{130, 110}));
    EXPECT_GT(shop->money_spot().position().y, 110 + row.dimensions().height);

    row.sell_all_button().set_selected(true);
    row.sell_all_button().set_selected(false);
    EXPECT_EQ(game.money(), 150 + 3 * 6);
    update(10);
    EXPECT_TRUE(shop->units().empty());
}

TEST_F(ScreensOnPackThreads, TheEndOfDayDialogStandsInAFrameAndLeavesTheFieldInSight) {
    session_->slot()->new_game("adventure");
    AdventureScreens flow(*session_);
    auto dialog = std::make_shared<ContinueDayScreen>(*session_, flow.story());
    app_->screen_system()->push(dialog);
    for (int i = 0; i < 40; ++i) { // past the dialog's fade-in
        update(10);
        draw(false);
    }
    const tavik::math::Point2<int> place = dialog->button().get_position();
    const tavik::math::Dimensions2<int> size = dialog->button().get_dimensions();
    // Round the button lies the frame; far from it, what is under the
    // dialog (black here).
    for (const auto& [x, y] : {std::pair{place.x - 20, place.y + size.height / 2},
                               std::pair{place.x + size.width + 20, place.y + size.height / 2},
                               std::pair{place.x + size.width / 2, place.y - 20},
                               std::pair{place.x + size.width / 2, place.y + size.height + 20}})
        EXPECT_GT(channel_distance(at(frame_, x, y), 0xFF000000u), 100) << "no frame at " << x << ", " << y;
    for (const auto& [x, y] : {std::pair{40, 40}, std::pair{760, 560}, std::pair{400, 100}, std::pair{400, 500}})
        EXPECT_EQ(at(frame_, x, y), 0xFF000000u) << "the dialog hides the field at " << x << ", " << y;
}

// A loading that stays half done.
class HalfLoaded : public LoadingWork {
public:
    float load_next() override { return 0.5f; }
};

TEST_F(ScreensOnPackThreads, TheLoadingScreensBarFillsFromTheLeft) {
    loading_testing::refuse_threads(true);
    LoadingScreen::Settings settings;
    settings.skin_path = "loading";
    settings.ease_time = 0.001f; // the bar shows the published half at once
    auto loading = std::make_shared<LoadingScreen>(*session_, settings, std::make_unique<HalfLoaded>());
    app_->screen_system()->push(loading);
    for (int i = 0; i < 30 && loading->fade_alpha() < 1.0f; ++i) {
        update(10);
        draw(false);
    }
    loading_testing::refuse_threads(false);
    ASSERT_FLOAT_EQ(loading->displayed_progress(), 0.5f);
    ASSERT_FLOAT_EQ(loading->fade_alpha(), 1.0f);
    // The bar's box (the skin's position, 400 x 24): its first and last
    // segments lie near its ends, filled green on a dark brown groove.
    const tavik::math::Point2<int> bar = loading->progress_spot().position();
    auto green = [](uint32_t c) { return int((c >> 8) & 0xFF) > int((c >> 16) & 0xFF) + 30; };
    EXPECT_TRUE(green(at(frame_, bar.x + 30, bar.y + 12))) << "the half bar is not filled at its left end";
    EXPECT_FALSE(green(at(frame_, bar.x + 370, bar.y + 12))) << "the half bar is filled at its right end";
}

// The pack's pictures as device images.
class DevicePictures : public tavik::wendle::a3d::AnimationLoaderBase {
public:
    using Make = std::function<std::shared_ptr<Velk::Image>(int, int, const std::vector<uint32_t>&)>;
    explicit DevicePictures(Make make) : make_(std::move(make)) {}
    std::shared_ptr<Velk::Image> load_image(const std::string& name) override {
        const ImageLib::ImagePtr file = ImageLib::GetImage(name, true);
        if (!file)
            return nullptr;
        const int w = file->GetWidth(), h = file->GetHeight();
        return make_(w, h, std::vector<uint32_t>(file->GetBits(), file->GetBits() + size_t(w) * size_t(h)));
    }
    std::string resolve_path(const std::string& path) override { return path; }

private:
    Make make_;
};

class MeadowOnTheDevice : public qv_test::RendererTest {
protected:
    // The menu's scene from the pack, its pictures made on the device.
    auto load_meadow() {
        using namespace tavik::wendle::a3d;
        Start();
        register_scene_types();
        set_sound_hooks({});
        TextureImageCache::clear();
        DevicePictures pictures([this](int w, int h, const std::vector<uint32_t>& words) {
            return std::shared_ptr<Velk::Image>(Picture(w, h, words));
        });
        return create_animation("data/main_menu/meadow.a3d", 0, pictures);
    }
    void TearDown() override {
        tavik::wendle::a3d::TextureImageCache::clear();
        qv_test::RendererTest::TearDown();
    }
};

// These tests start threads (the mark that runs them under ThreadSanitizer).
using MeadowOnTheDeviceThreads = MeadowOnTheDevice;

TEST_F(MeadowOnTheDeviceThreads, TheSunGlowFollowsItsAlphaTrack) {
    using namespace tavik::wendle::a3d;
    auto meadow = load_meadow();
    ASSERT_TRUE(meadow);
    // The glow alone (the scene's only additive object) over black, at the
    // centre of its quad.
    const auto glow = [&](float t) {
        {
            Velk::Graphics g(screen());
            g.SetColor(Velk::Color(0, 0, 0, 255));
            g.FillRect(0, 0, 800, 600);
            meadow->render(g, tavik::g::Matrix4x4(), t, DrawColor{}, -1, 1);
        }
        r().Present();
        return At(Presented(), 110, 90);
    };
    // Its alpha goes from 0.3 at 0 s to 0.8 at 3 s.
    const uint32_t dim = glow(0), bright = glow(3);
    EXPECT_GT(dim & 0xFF, 0u);
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = int((dim >> shift) & 0xFF), b = int((bright >> shift) & 0xFF);
        EXPECT_GE(b, d * 2) << std::hex << dim << " then " << bright;
    }
}

// The four birds fly across the sky in front of the backdrop: drawn as the
// program draws the scene, pixels of the birds' slate blue show in their
// band where the backdrop has none.
TEST_F(MeadowOnTheDeviceThreads, TheBirdsFlyInFrontOfTheSky) {
    using namespace tavik::wendle::a3d;
    auto meadow = load_meadow();
    ASSERT_TRUE(meadow);
    const ImageLib::ImagePtr file = ImageLib::GetImage("data/main_menu/main_menu_background", true);
    ASSERT_NE(file, nullptr);
    const uint32_t* back = file->GetBits();
    const Rect band = kMoving[3], sails = kMoving[2];
    const uint32_t slate = 0x34495A; // the birds' body
    for (float t : {5.0f, 12.5f}) {
        {
            Velk::Graphics g(screen());
            meadow->render(g, tavik::g::Matrix4x4(), t, DrawColor{}, -1, -1);
        }
        r().Present();
        const auto frame = Presented();
        int bird = 0;
        for (int y = band.top; y < band.bottom; ++y)
            for (int x = band.left; x < band.right; ++x) {
                const uint32_t shown = At(frame, x, y);
                if (!sails.holds(x, y) && channel_distance(shown, slate) <= 40 &&
                    channel_distance(shown, back[y * 800 + x]) > 60)
                    ++bird;
            }
        // Each bird's frame has 16 texels of its body colour.
        EXPECT_GE(bird, 4 * 8) << "at " << t << " s";
    }
}

} // namespace
