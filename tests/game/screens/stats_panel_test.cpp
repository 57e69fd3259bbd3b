// The stats panel: its texts, the capacity switch, the listeners, the menu
// request and the developer keys.
#include <functional>
#include <memory>
#include <string>

#include "game/bugs/bug_fixture.h"
#include "game/common/NumberFormat.h"
#include "game/controls/FieldPanels.h"
#include "game/controls/ProgressSpot.h"
#include "game/farm/Water.h"
#include "game/items/InventoryManager.h"
#include "game/screens/LevelUpScreen.h"
#include "wendle/config/ConfigAttribute.h"
#include "wendle/Events.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/Input.h"
#include "wendle/pointer_input.h"

using namespace bug_test;
using tavik::quorvanel::ItemStatControl;

namespace {

class StatsPanelTest : public BugTest {
protected:
    void SetUp() override {
        BugTest::SetUp();
        for (const char* font : {"root/button/shop/font", "root/level/font"})
            skin_files_->add_sys_font(font, "Sans", 12);
        tavik::wendle::skin()->set_text("root/delimiter/@text", L",");
        tavik::wendle::user_config_set_int("options/@show_capacity", 1);
        root_.set_dimensions({800, 600});
    }
    void TearDown() override {
        auto& config = tavik::wendle::application_config_file();
        config.set_bool("debug/@cheats_enabled", false);
        config.init_values();
        BugTest::TearDown();
    }
    void key(ItemStatControl& panel, int code) {
        tavik::wendle::KeyPressEvent e(&input_, code);
        EXPECT_FALSE(bool(panel.handle_event(e)));
    }
    void draw(ItemStatControl& panel) {
        auto screen = solid_image(800, 600, 0);
        Velk::Graphics g(screen.get());
        panel.on_draw(g);
    }
    void add_water(int n) {
        for (int i = 0; i < n; ++i)
            game_->add_item(std::make_shared<tavik::quorvanel::Water>());
    }

    tavik::wendle::Input input_;
    tavik::wendle::Control root_;
};

} // namespace

// The delimiter is the skin's text of the moment: another language's, or
// none where the skin lacks it (not the first letter of its path).
TEST_F(StatsPanelTest, NumbersTakeTheSkinsDelimiterOfTheMoment) {
    using tavik::quorvanel::format_number;
    tavik::wendle::Skin& skin = *tavik::wendle::skin();
    skin.remove_text("root/delimiter", "text");
    EXPECT_EQ(format_number(1234567, "root/delimiter/@text"), L"1234567");
    skin.set_text("root/delimiter/@text", L".");
    EXPECT_EQ(format_number(1234567, "root/delimiter/@text"), L"1.234.567");
    skin.set_text("root/delimiter/@text", L",");
    EXPECT_EQ(format_number(1234567, "root/delimiter/@text"), L"1,234,567");
}

TEST_F(StatsPanelTest, DayMoneyAndLevelTexts) {
    game_->set_day(0);
    game_->set_money(1234567);
    ItemStatControl panel(&root_, game_.get());
    EXPECT_EQ(panel.day_text(), L"1");
    EXPECT_EQ(panel.money_text(), L"1,234,567");
    EXPECT_EQ(panel.level_text(), std::to_wstring(game_->level() + 1));
    game_->set_money(5);
    game_->set_day(3);
    const int level = game_->level();
    game_->add_experience(game_->experience_levels().threshold_for(level + 1) -
                          game_->experience());
    ASSERT_EQ(game_->level(), level + 1);
    draw(panel);
    EXPECT_EQ(panel.money_text(), L"5");
    // Away from the farm, day 3 played: the day to come.
    EXPECT_EQ(panel.day_text(), L"4");
    // A panel made before a level-up (the town's under the day) shows the new level.
    EXPECT_EQ(panel.level_text(), std::to_wstring(level + 2));
}

// On the field the day being played; in the town and the shop between two
// days the one about to be played.
TEST_F(StatsPanelTest, TheDayIsTheOnePlayedOrAboutToBe) {
    const struct {
        bool on_farm;
        int day;
        const wchar_t* shown;
    } cases[] = {{false, 0, L"1"}, {false, 1, L"2"}, {false, 7, L"8"},
                 {true, 0, L"1"},  {true, 1, L"1"},  {true, 7, L"7"}};
    for (const auto& c : cases) {
        game_->set_day(c.day);
        if (c.on_farm)
            game_->enter_farm();
        else
            game_->leave_farm();
        ItemStatControl panel(&root_, game_.get());
        EXPECT_EQ(panel.day_text(), c.shown) << c.on_farm << " " << c.day;
    }
    // A panel that stays up follows the farm being left at its next draw.
    game_->set_day(2);
    game_->enter_farm();
    ItemStatControl panel(&root_, game_.get());
    EXPECT_EQ(panel.day_text(), L"2");
    game_->leave_farm();
    draw(panel);
    EXPECT_EQ(panel.day_text(), L"3");
}

TEST_F(StatsPanelTest, CountsShowTheCapacityUntilCIsPressed) {
    const tavik::quorvanel::Water like;
    const int held = game_->inventory_manager(like).count_of(like);
    add_water(3 - std::min(held, 3));
    ItemStatControl panel(&root_, game_.get());
    const int n = game_->inventory_manager(like).count_of(like);
    const int capacity = game_->current_farm()->water_capacity();
    EXPECT_EQ(panel.water_text(), std::to_wstring(n) + L" / " + std::to_wstring(capacity));
    key(panel, 67);
    EXPECT_EQ(panel.water_text(), std::to_wstring(n));
    EXPECT_EQ(tavik::wendle::user_config_get_int("options/@show_capacity", 1), 0);
    // The listener shows a new item at once.
    add_water(1);
    EXPECT_EQ(panel.water_text(), std::to_wstring(n + 1));
    // A bought barrel: the capacity shown follows at the next frame.
    key(panel, 67);
    tavik::quorvanel::WaterStorage& barrels = game_->current_farm()->water_storage();
    barrels.add_level_definition("barrel_1", {0, 0}, 10, 7, 0);
    barrels.add_level();
    const int more = game_->current_farm()->water_capacity();
    ASSERT_GT(more, capacity);
    draw(panel);
    EXPECT_EQ(panel.water_text(), std::to_wstring(n + 1) + L" / " + std::to_wstring(more));
    auto apple = std::make_shared<Product>();
    apple->reset_to("apple");
    game_->add_item(apple);
    EXPECT_NE(panel.product_text(), L"0");
}

TEST_F(StatsPanelTest, TheMenuButtonRequestsTheMenu) {
    ItemStatControl panel(&root_, game_.get());
    EXPECT_FALSE(panel.menu_requested());
    panel.set_position({0, 0});
    panel.set_dimensions({800, 600});
    panel.menu_button().tavik::wendle::Control::set_position({10, 10});
    panel.menu_button().tavik::wendle::Control::set_dimensions({50, 20});
    tavik::test::PointerInput pointer;
    pointer.move(panel.menu_button(), 20, 20);
    pointer.press(panel.menu_button(), 20, 20);
    pointer.release(panel.menu_button(), 20, 20);
    EXPECT_TRUE(panel.menu_requested());
    panel.clear_menu_request();
    EXPECT_FALSE(panel.menu_requested());
}

TEST_F(StatsPanelTest, MoneyAndExperienceKeysNeedCheats) {
    ItemStatControl panel(&root_, game_.get());
    const int money = game_->money();
    const int exp = game_->experience();
    for (const int code : {69, 77, 90})
        key(panel, code);
    EXPECT_EQ(game_->money(), money);
    EXPECT_EQ(game_->experience(), exp);
    auto& config = tavik::wendle::application_config_file();
    config.set_bool("debug/@cheats_enabled", true);
    config.init_values();
    key(panel, 77);
    key(panel, 77); // a held key repeats as presses
    EXPECT_EQ(game_->money(), money + 2000);
    key(panel, 69);
    EXPECT_EQ(game_->experience(), exp + 100);
    key(panel, 90);
    EXPECT_EQ(game_->money(), 0);
    draw(panel);
}

TEST_F(StatsPanelTest, AViewButtonPressPushesTheSkillsInViewMode) {
    ItemStatControl panel(&root_, game_.get());
    panel.set_position({0, 0});
    panel.set_dimensions({800, 600});
    panel.view_button().set_position({100, 10});
    panel.view_button().set_dimensions({40, 40});
    tavik::test::PointerInput pointer;
    EXPECT_FALSE(pointer.press(panel.view_button(), 10, 10)); // elsewhere
    EXPECT_FALSE(panel.skills_view());
    EXPECT_TRUE(pointer.press(panel.view_button(), 110, 20));
    ASSERT_TRUE(panel.skills_view());
    auto skills = std::dynamic_pointer_cast<LevelUpScreen>(panel.skills_view());
    ASSERT_TRUE(skills);
    EXPECT_TRUE(skills->panel().view_only());
}

TEST_F(StatsPanelTest, TheExperienceBarShowsTheLevelsPartAndFullForALevelWithoutWidth) {
    game_->experience_levels().set_thresholds({100, 250});
    game_->add_experience(50 - game_->experience());
    ASSERT_EQ(game_->level(), 0);
    ItemStatControl panel(&root_, game_.get());
    draw(panel);
    EXPECT_FLOAT_EQ(panel.experience_bar().current(), 0.5f);
    // T(1) = T(0): nothing to divide by.
    game_->experience_levels().set_thresholds({0});
    draw(panel);
    EXPECT_FLOAT_EQ(panel.experience_bar().current(), 1.0f);
}

// The panel is drawn again only when what it shows changes: it stands still
// once drawn, and each value it shows (money, day, level, experience, water)
// makes it move until it is drawn again.
TEST_F(StatsPanelTest, StandsStillUntilAValueItShowsChanges) {
    game_->set_day(2);
    game_->set_money(100);
    ItemStatControl panel(&root_, game_.get());
    EXPECT_FALSE(panel.is_still()) << "never drawn";
    draw(panel);
    EXPECT_TRUE(panel.is_still());
    EXPECT_TRUE(panel.view_button().is_still()) << "the invisible button draws nothing";
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"money", [&] { game_->set_money(250); }},
        {"day", [&] { game_->set_day(3); }},
        {"experience", [&] { game_->add_experience(1); }},
        {"water", [&] { add_water(2); }},
        {"the capacity switch", [&] { tavik::wendle::user_config_set_int("options/@show_capacity", 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_FALSE(panel.is_still());
        draw(panel);
        EXPECT_TRUE(panel.is_still());
    }
}
