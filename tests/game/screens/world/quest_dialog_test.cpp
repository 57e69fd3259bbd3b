// The quest dialog played through its buttons: paging, the OK button, the
// answers' placement, nested dialogs and the step's actions run once.
#include <gtest/gtest.h>

#include "game/screens/world/QuestDialogScreen.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/gui/buttons/ImagePushButton.h"
#include "wendle/gui/buttons/StringPushButton.h"
#include "wendle/gui/spots/ImageSpot.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/text/TextSpotProp.h"
#include "world_screens_fixture.h"

namespace {

using namespace world_test;
using Page = QuestDialogScreen::DialogPage;

// Three steps for three kinds of page: "one" has a single phrase and a talker without a portrait,
// "three" has pages to turn, and "ask" has a question with nested dialogs. Almost every action
// sets a mark of its own, so a test can tell which actions have run; "one" also adds money,
// because a sum shows a second run and a mark doesn't.
const char* const kDialogs = R"(
  <q enabled_sub_quests="one;three;ask">
    <sub_quests>
      <one holder="ann"><dialog><phrase talker="nobody" text="only"/></dialog>
        <actions><set_mark mark="one_done"/><add_items name="money" count="5"/></actions></one>
      <three holder="bob"><dialog>
        <phrase talker="bob" text="p1"/><phrase talker="bob" text="p2"/><phrase talker="bob" text="p3"/>
      </dialog><actions><set_mark mark="three_done"/></actions></three>
      <ask holder="cid"><dialog>
        <question talker="cid" text="which?">
          <answer text="nested"><actions><set_mark mark="picked"/></actions>
            <dialog><question talker="cid" text="deeper?">
              <answer text="back"><actions><set_mark mark="back"/></actions></answer>
            </question></dialog></answer>
          <answer text="later"><active_if><have_mark mark="back"/></active_if></answer>
          <answer text="bye"><actions><set_mark mark="bye"/></actions></answer>
          <answer text="story"><dialog><phrase talker="cid" text="end"/></dialog></answer>
        </question>
      </dialog><actions><set_mark mark="ask_done"/></actions></ask>
    </sub_quests>
  </q>)";

class QuestDialog : public WorldScreens {
protected:
    void SetUp() override {
        WorldScreens::SetUp();
        load_quests(kDialogs);
        manager().update_quests();
    }
    // The name must be a step of quest q. The step() puts the pushed screen on top, and the
    // returned pointer keeps it readable after it has closed.
    std::shared_ptr<QuestDialogScreen> open(const std::string& name) {
        auto screen = std::make_shared<QuestDialogScreen>(app_, step_of("q", name), &manager());
        screens().push(screen);
        step();
        return screen;
    }
    // Buttons that are not text buttons are passed over, so the result can be shorter than
    // entry_buttons() and its indexes match only on a page of answers.
    static std::vector<std::wstring> labels(const Page& page) {
        std::vector<std::wstring> out;
        for (const auto& b : page.entry_buttons())
            if (auto* s = dynamic_cast<tavik::wendle::StringPushButton*>(b.get()))
                out.push_back(s->label());
        return out;
    }
};

TEST_F(QuestDialog, PhrasesPageAndOkClosesOnceRunningTheStepsActions) {
    auto single = open("one");
    Page& page = *single->root_page();
    // A single phrase hides both paging buttons, whereas a longer dialog shows them and switches
    // them on and off by page.
    EXPECT_FALSE(page.next_button().is_visible());
    EXPECT_FALSE(page.prev_button().is_visible());
    ASSERT_EQ(page.entry_buttons().size(), 1u);
    EXPECT_TRUE(page.entry_buttons()[0]->is_visible());
    // A missing portrait leaves the talker spot empty and sized 0 x 0.
    EXPECT_EQ(page.talker_spot().image(), nullptr);
    EXPECT_EQ(page.talker_spot().dimensions(), (tavik::math::Dimensions2<int>{0, 0}));
    // The text box is laid out by the language properties, as the rest.
    EXPECT_EQ(page.text_spot().spot()->position(), (tavik::math::Point2<int>{300, 150}));
    EXPECT_EQ(page.text_spot().spot()->dimensions(), (tavik::math::Dimensions2<int>{200, 100}));
    press(*page.entry_buttons()[0]);
    // The step's actions are expected before the next update, the pop only after it.
    EXPECT_TRUE(game_->has_mark("one_done"));
    step();
    EXPECT_EQ(screens().top(), below_);

    auto dialog = open("three");
    Page& p = *dialog->root_page();
    struct Expect {
        bool prev, next, ok;
        const wchar_t* text;
    };
    // One row a page: the first can't go back, the last can't go forward, and OK shows on the last
    // alone.
    const Expect expected[] = {{false, true, false, L"p1"}, {true, true, false, L"p2"},
                               {true, false, true, L"p3"}};
    for (int i = 0; i < 3; ++i) {
        // Page 0 is checked as it opened; the later ones are reached by one press each.
        if (i > 0)
            press(p.next_button());
        EXPECT_EQ(p.entry(), i);
        // The button stays visible on the last page too, where it is only disabled.
        EXPECT_TRUE(p.next_button().is_visible());
        EXPECT_EQ(p.prev_button().is_enabled(), expected[i].prev) << i;
        EXPECT_EQ(p.next_button().is_enabled(), expected[i].next) << i;
        ASSERT_EQ(p.entry_buttons().size(), 1u);
        EXPECT_EQ(p.entry_buttons()[0]->is_visible(), expected[i].ok) << i;
        EXPECT_EQ(p.text_spot().spot()->text(), expected[i].text);
    }
    press(p.prev_button());
    EXPECT_EQ(p.entry(), 1);
    // Two presses forward in the loop and one back make three page sounds; the OK press that
    // closed the first dialog added none.
    EXPECT_EQ(occurrences(log_text(), "play_sound: data/sounds/turn-page"), 3);
    // Back to the last page, the only one where OK can be pressed.
    press(p.next_button());
    press(*p.entry_buttons()[0]);
    EXPECT_TRUE(game_->has_mark("three_done"));
}

TEST_F(QuestDialog, AnswersStackAboveTheLineAndNestedDialogsReturnRebuilt) {
    auto dialog = open("ask");
    Page& root = *dialog->root_page();
    // "later" waits for the mark that the nested answer sets.
    ASSERT_EQ(labels(root), (std::vector<std::wstring>{L"nested", L"bye", L"story"}));
    int total = 0;
    for (const auto& b : root.entry_buttons())
        total += b->dimensions().height;
    ASSERT_GT(total, 0);
    // The start allows for the heights but not for the gaps. With three answers 20 high, total is
    // 60 and they start at 440, 485 and 530, so the last ends at 550.
    int y = 500 - total;
    for (const auto& b : root.entry_buttons()) {
        EXPECT_EQ(b->position().y, y);
        // Each answer is centred on x 400 by its own width: one 100 wide starts at 350.
        EXPECT_EQ(b->position().x, 400 - b->dimensions().width / 2);
        y += b->dimensions().height + 25;
    }
    // The last answer ends 50 below the line: two gaps of 25.
    const auto& last = root.entry_buttons().back();
    EXPECT_EQ(last->position().y + last->dimensions().height, 550);

    // The nested dialog hides the question; its answer's actions run
    // before the question comes back with the answers offered now.
    press(*root.entry_buttons()[0]);
    EXPECT_TRUE(game_->has_mark("picked"));
    ASSERT_NE(root.child(), nullptr);
    // This reference is read again after the nested dialog has ended, so the test relies on the
    // root page keeping its hidden child.
    Page& nested = *root.child();
    EXPECT_FALSE(root.text_spot().spot()->is_visible());
    for (const auto& b : root.entry_buttons())
        EXPECT_FALSE(b->is_visible());
    EXPECT_EQ(nested.text_spot().spot()->text(), L"deeper?");
    press(*nested.entry_buttons()[0]);
    EXPECT_TRUE(game_->has_mark("back"));
    EXPECT_TRUE(root.text_spot().spot()->is_visible());
    EXPECT_FALSE(nested.text_spot().spot()->is_visible());
    // "later" now stands second, which moves "bye" from index 1 to 2. Buttons must be fetched anew
    // after a return, as the list has changed.
    EXPECT_EQ(labels(root), (std::vector<std::wstring>{L"nested", L"later", L"bye", L"story"}));
    EXPECT_EQ(screens().top(), dialog);
    // Ending the nested dialog runs the answer's own actions only; the step's wait until the whole
    // dialog closes.
    EXPECT_FALSE(game_->has_mark("ask_done"));

    // The closing answer: its actions, then the step's, once, and the pop.
    press(*root.entry_buttons()[2]);
    EXPECT_TRUE(game_->has_mark("bye"));
    EXPECT_TRUE(game_->has_mark("ask_done"));
    step();
    EXPECT_EQ(screens().top(), below_);
}

TEST_F(QuestDialog, OkOfANestedPhraseClosesTheWholeScreen) {
    auto dialog = open("ask");
    Page& root = *dialog->root_page();
    // "story" is at index 2 here because "later" is not offered yet.
    press(*root.entry_buttons()[2]);
    Page& nested = *root.child();
    EXPECT_FALSE(nested.next_button().is_visible());
    ASSERT_EQ(nested.entry_buttons().size(), 1u);
    EXPECT_TRUE(nested.entry_buttons()[0]->is_visible());
    // Unlike the answer "back", which returned to the question, OK on a nested phrase ends the
    // whole dialog.
    press(*nested.entry_buttons()[0]);
    EXPECT_TRUE(game_->has_mark("ask_done"));
    step();
    EXPECT_EQ(screens().top(), below_);
}

TEST_F(QuestDialog, TwoClicksOnOkInOneFrameRunTheStepOnce) {
    auto dialog = open("one");
    for (int i = 0; i < 30; ++i)
        step();
    // Only the difference counts, whatever sum the game started with.
    const int money = game_->money();
    tavik::wendle::BasicButton& ok = *dialog->root_page()->entry_buttons()[0];
    const auto at = ok.absolute_position();
    const auto size = ok.dimensions();
    // The middle of the button, worked out once so that both clicks land on the same spot.
    const int x = at.x + size.width / 2, y = at.y + size.height / 2;
    Velk::WidgetManager& wm = *app_.GetWidgetManager();
    wm.MouseMove(x, y, -1);
    // Both clicks go straight to the widget manager with no step() between them, since an update
    // would pop the screen before the second one.
    for (int click = 0; click < 2; ++click) {
        wm.MouseDown(x, y, 1, -1);
        wm.MouseUp(x, y, 1, -1);
    }
    EXPECT_TRUE(game_->has_mark("one_done"));
    // A second run would make it 10; the mark alone would look the same after one run or two.
    EXPECT_EQ(game_->money(), money + 5);
    step();
    EXPECT_EQ(screens().top(), below_);
}

} // namespace
