// The town's choice, quest info and action popups.
#include <gtest/gtest.h>

#include "game/screens/world/SelectQuestDialogScreen.h"
#include "support/skin_files.h"
#include "t/Exception.h"
#include "velk/text/Font.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/buttons/StringPushButton.h"
#include "wendle/gui/text/StringSpot.h"
#include "wendle/Input.h"
#include "wendle/properties/Properties.h"
#include "wendle/quests/Quest.h"
#include "world_screens_fixture.h"

namespace {

using namespace world_test;

// Quest b stands before a, and its enabled list names s2 before s1, so the sorted results expected
// below can't come from the order of writing. The smith holds two steps, enough to need a choice,
// and only those two have headers, which become the button labels.
const char* const kSteps = R"(
  <b header="B" enabled_sub_quests="s2;s1">
    <sub_quests>
      <s1 holder="smith" header="First"><dialog><phrase text="one"/></dialog></s1>
      <s2 holder="smith" header="Second"><dialog><phrase text="two"/></dialog></s2>
    </sub_quests>
  </b>
  <a header="A" enabled_sub_quests="x">
    <sub_quests><x holder="baker"><dialog><phrase text="x"/></dialog></x></sub_quests>
  </a>
  <c header="C" enabled_sub_quests="y">
    <sub_quests><y holder="baker"><dialog><phrase text="y"/></dialog></y></sub_quests>
  </c>)";

// Each test starts with kSteps loaded and the manager updated once, in that order.
class QuestChoice : public WorldScreens {
protected:
    void SetUp() override {
        WorldScreens::SetUp();
        load_quests(kSteps);
        manager().update_quests();
    }
    // The updates before the key let a screen that was just pushed become the top one, so the key
    // reaches it. The update after it carries out a close that the key asked for, so callers can
    // check top() straight away.
    void key(int code) {
        for (int i = 0; i < 30; ++i)
            step();
        tavik::wendle::KeyPressEvent e(&input_, code);
        screens().dispatch(e);
        step();
    }
    tavik::wendle::Input input_;
};

TEST_F(QuestChoice, ButtonsStackOnTheCentreAndTheChoiceIsKept) {
    SubQuestSet steps;
    ASSERT_TRUE(manager().holder_sub_quests("smith", steps));
    auto choice = std::make_shared<SelectQuestDialogScreen>(app_, steps);
    const auto& buttons = choice->buttons();
    // Two steps of the smith plus the "return" button, which comes last.
    ASSERT_EQ(buttons.size(), 3u);
    const char* const names[] = {"root/select_quest_screen/answer1",
                                 "root/select_quest_screen/answer2",
                                 "root/select_quest_screen/return"};
    // Rows are 30 apart around the middle one: 285 - 30 = 255, 285, 285 + 30 = 315.
    const int ys[] = {255, 285, 315};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(buttons[i]->path(), names[i]);
        EXPECT_EQ(buttons[i]->position().x, 300) << i;
        EXPECT_EQ(buttons[i]->position().y, ys[i]) << i;
    }
    // (quest name, step name) order; the skin's style and alignment go into
    // each answer's own properties.
    EXPECT_EQ(buttons[0]->label_text(), L"First");
    EXPECT_EQ(buttons[1]->label_text(), L"Second");
    EXPECT_EQ(buttons[0]->align(), "center");
    EXPECT_EQ(buttons[1]->properties()->property("button_style")->effective_value(), "plain");

    // Escape leaves it open; a choice closes it and stays readable.
    screens().push(choice);
    key(27);
    EXPECT_EQ(screens().top(), choice);
    press(*buttons[1]);
    step();
    EXPECT_EQ(screens().top(), below_);
    // The test's own shared_ptr keeps the popped screen alive, so the choice can still be read
    // after the close.
    EXPECT_EQ(choice->chosen_sub_quest(), step_of("b", "s2"));

    // A fresh screen is needed, since the first one already holds s2 as its choice.
    auto again = std::make_shared<SelectQuestDialogScreen>(app_, steps);
    screens().push(again);
    step();
    press(*again->buttons().back());
    step();
    // Null is how a caller tells "return" from a chosen step; the screen closes in both cases.
    EXPECT_EQ(again->chosen_sub_quest(), nullptr);
    EXPECT_EQ(screens().top(), below_);
}

TEST_F(QuestChoice, InfoLinesFollowTheCurrentQuestsAndEscapeCloses) {
    // This must run before the font is added below, as the constructor throws without it.
    try {
        QuestInfoScreen missing(app_, &manager());
        FAIL() << "built without its font";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Font resource not found: root/quests/font");
    }
    skin_files_->add_sys_font("root/quests/font", "Sans", 12);
    town_->quests().find("a")->set_detail(L"bring flowers");
    town_->quests().find("b")->set_detail(L"talk");
    // Status 1 changes only the line's colour: b is expected in blue, 0xFF0000FF, and a in black,
    // 0xFF000000.
    town_->quests().find("b")->set_status(1);
    // "c" has no detail; a current quest the collection lost is skipped.
    tavik::wendle::quests::Quest lost(nullptr, "lost");
    lost.set_detail(L"gone");
    // The quest has a detail, so a missing text can't be why its line is left out.
    manager().on_quest_enabled(&lost);
    // a, b, c and the lost quest: all four are current, yet only a and b get a line.
    ASSERT_EQ(manager().current_quests().size(), 4u);
    std::vector<std::wstring> texts;
    std::vector<uint32_t> colors;
    std::vector<int> ys;
    auto check = [&](QuestInfoScreen& info) {
        texts.clear();
        colors.clear();
        ys.clear();
        for (const auto& line : info.lines()) {
            texts.push_back(line->text());
            colors.push_back(line->color().ToArgb());
            ys.push_back(line->position().y);
        }
    };
    auto info = std::make_shared<QuestInfoScreen>(app_, &manager());
    check(*info);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"A -> bring flowers", L"B -> talk"}));
    EXPECT_EQ(colors, (std::vector<uint32_t>{0xFF000000u, 0xFF0000FFu}));
    EXPECT_EQ(ys[0], 0);
    // Lines stack without a gap, the second starting where the first one's height ends.
    EXPECT_EQ(ys[1], info->lines().front()->dimensions().height);

    screens().push(info);
    key(27);
    EXPECT_EQ(screens().top(), below_);
}

TEST_F(QuestChoice, ActionButtonsRunTheirCallbackAndEscapeCloses) {
    skin_files_->add_sys_font("root/button/normal/font", "Sans", 12);
    skin_files_->add_position("root/actions/go", {100, 40});
    // With right alignment the skin's x is the button's right edge: a button 30 wide at x 100
    // starts at 70.
    skin_files_->add_attribute("root/actions/go", "align", "right");
    // Declared before the screen because the callback keeps a reference to it.
    int runs = 0;
    auto actions = std::make_shared<SelectActionScreen>(session_, "root/actions");
    actions->add_action("root/actions/go", [&] { ++runs; });
    ASSERT_EQ(actions->buttons().size(), 1u);
    tavik::wendle::StringPushButton& go = *actions->buttons().front();
    EXPECT_EQ(go.position().x, 100 - go.dimensions().width);
    EXPECT_EQ(go.position().y, 40);
    // The callback runs although the screen has not been pushed yet.
    press(go);
    EXPECT_EQ(runs, 1);
    screens().push(actions);
    key(27);
    EXPECT_EQ(screens().top(), below_);
}

} // namespace
