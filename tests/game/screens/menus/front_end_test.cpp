// The front-end screens driven through the screen system as the player
// meets them: the first run's profile dialogs, the message box, the high
// scores, the options, the adventure and in-game menus, the credits, the
// comics page and the vote screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "game/common/ResourceManager.h"
#include "game/controls/ListBoxControl.h"
#include "game/farm/farm_fixture.h"
#include "game/screens/menus/CreditsScreen.h"
#include "game/screens/menus/HighScoresScreen.h"
#include "game/screens/menus/MainMenuScreen.h"
#include "game/screens/menus/MessageScreen.h"
#include "game/screens/menus/NewOrContinueGameScreen.h"
#include "game/screens/menus/OptionsScreen.h"
#include "game/screens/menus/SelectUserScreen.h"
#include "game/screens/menus/VoteScreen.h"
#include "game/screens/world/GlobalMapScreen.h"
#include "game/session/GameSession.h"
#include "game/session/profile_env.h"
#include "game/session/profiles/GameSaveSlot.h"
#include "game/session/profiles/HighScores.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/session/settings/GameSettings.h"
#include "game/shell/App.h"
#include "game/shell/BackgroundPatchesDownloader.h"
#include "game/shell/Factories.h"
#include "game/shell/AppSessionScreens.h"
#include "game/test_clock.h"
#include "platform/text/text.h"
#include "platform/window/msgbox.h"
#include "support/skin_files.h"
#include "support/test_app.h"
#include "t/Exception.h"
#include "t/File.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/text/Font.h"
#include "velk/widgets/sliders/SliderListener.h"
#include "wendle/config/ConfigAttribute.h"
#include "wendle/config/Settings.h"
#include "wendle/Events.h"
#include "wendle/gui/buttons/ImageCheckButton.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/text/StringSpot.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/widgets/EditBox.h"
#include "wendle/gui/widgets/Slidebar.h"
#include "wendle/Input.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace {

namespace fs = std::filesystem;
using namespace tavik::quorvanel;
using tavik::test::solid_image;

// The percent signs mark the places filled in by the code. The credits have a gap at t1 and an
// %end% at t3 on purpose: the crawl must skip the gap and stop at the mark, so t4 never appears.
const char* const kTexts =
    "<root>"
    "<button><ok label='OK'/><yes label='Yes'/><no label='No'/></button>"
    "<main_change_user text='Hi %name%' text2='Not %name%?'/>"
    "<delete_confirmation text='Delete %name%?'/>"
    "<highscores out_line='You'/>"
    "<credits back='Back' t0='First' t2='Second' t3='%end%' t4='Never'/>"
    "<publisher text='Pub'/>"
    "<player_files set_aside='Your %what% was kept as %kept%.' not_opened='Your %what% was "
    "left: %file%.' not_saved='Your %what% was not saved: %file%.' game='farm' scores='scores' "
    "profile='marks'/>"
    "</root>";

// The table's numbers are what the high score test calculates with: names start at x 50, days end
// at 50 + 100 = 150, money ends at 150 + 100 = 250, and each row is 20 below the last.
const char* const kLanguageProperties =
    "<root>"
    "<select_user><list_box list_box_width='120' list_box_height='200'/></select_user>"
    "<highscores first_line_pos='50; 100' offset='100; 20' money_offset_='100' "
    "out_line_pos='50; 400' font_color='0; 0; 255' selected_color='255; 0; 0'/>"
    "</root>";

// Remembers what it was asked to draw; 7 pixels a character, ascent 10.
class LogFont : public Velk::Font {
public:
    // One call as the screen made it. The y is the text's baseline, so a line placed at 100 is
    // recorded at 110.
    struct Draw {
        std::wstring text;
        int x, y;
        Velk::Color color;
    };
    LogFont() {
        // The ascent goes straight into the expected y values, so changing it moves them all.
        ascent = 10;
        height = 12;
    }
    // A fixed width makes right-aligned texts predictable: "3450" is 28 wide and must start at 222
    // to end at 250.
    int StringWidth(const std::wstring& text) override { return 7 * int(text.size()); }
    int CharWidth(wchar_t) override { return 7; }
    int CharWidthKern(wchar_t, wchar_t) override { return 7; }
    void DrawString(Velk::Graphics&, int x, int y, const std::wstring& text, const Velk::Color& c,
                    const Velk::Rect&) override {
        // Nothing reaches the image and the clip rectangle is ignored. The calls pile up until a
        // test clears them.
        draws.push_back({text, x, y, c});
    }
    std::vector<Draw> draws;
};

// Each reading of the application's clock is one tick later, so a screen
// mode switch shows in the switch time even where the display refuses the
// full-screen mode (headless, the window stays windowed).
class TickingApp : public qv_test::InFolder<App> {
public:
    // Counts before it returns, so no two readings are equal and a later switch gets a later time
    // than an earlier one.
    uint32_t TimeNow() override { return ++now; }
    uint32_t now = 100;
};

// Holds an application, a session and a skin folder of its own for each test. Screens are pushed
// or opened by the menu, step() applies what is queued, and keys, clicks and buttons are sent
// through the helpers below. Tests check the stack, the profiles on disk and what the dialogs
// show.
class FrontEnd : public qv_test::ProfilesTest {
protected:
    void SetUp() override {
        ProfilesTest::SetUp();
        dir_ = qv_test::data_home() + "/front_end";
        // Emptied first, so profiles or files left by an earlier run cannot turn up in this one.
        fs::remove_all(dir_);
        fs::create_directories(dir_ + "/skin");
        // A temporary stream, closed at the end of the statement, so the texts are complete on
        // disk before the skin is opened on the folder.
        std::ofstream(dir_ + "/skin/texts.xml") << kTexts;
        files_ = std::make_unique<tavik::test::SkinFiles>(dir_ + "/skin");
        files_->add_sys_font("root/select_user/list_box/font", "Sans", 12);
        for (const char* slider : {"music_volume", "sound_volume"})
            files_->add_resource_image(std::string("root/options/") + slider + "/thumb",
                                       solid_image(10, 10, 0xFF000000u));
        farm_test::register_farm_property_managers(dir_, kLanguageProperties);
        // No patch installer thread in these tests.
        tavik::wendle::application_config_file().set_bool("game/@use_auto_patches_updates", false);
        // The value was written to the configuration just before; reading it in again makes the
        // setting follow it.
        tavik::wendle::settings::use_auto_patches_updates().init_value();
        platform::set_message_box_hook([this](HWND, const std::string& text,
                                              const std::string& caption, uint32_t) {
            // No real message box opens, which would stop the run until somebody answered. The
            // text is kept for the test and the answer is OK.
            boxes_.push_back(caption + ": " + text);
            return platform::IDOK;
        });
    }
    void TearDown() override {
        // The hook points to this fixture and the clock may be a test's local, so both are taken
        // out before the screens get their last frame.
        platform::set_message_box_hook(nullptr);
        tavik::set_clock_source(nullptr);
        stop_background_patches_downloader();
        // The stack is emptied before the main menu and the credits are released, so neither is
        // still stacked when its last holder lets go. User, score tables and resources follow, and
        // the skin files go after the screens that used them.
        screens().clear();
        screens().calculate();
        release_main_menu();
        release_credits_screen();
        session_.set_user(nullptr);
        close_high_score_tables();
        ResourceManager::instance().clear();
        files_.reset();
        tavik::wendle::set_property_manager_selecter(nullptr);
        ProfilesTest::TearDown();
    }

    tavik::wendle::ScreenSystem& screens() { return *app_.screen_system(); }
    // The queued commands applied and one calculate of every shown screen.
    void step() { screens().calculate(); }
    // Null when the top screen is of another type, so one null check proves both that the dialog
    // is there and that it is on top.
    template <class S> std::shared_ptr<S> top() { return std::dynamic_pointer_cast<S>(screens().top()); }
    // Runs the top dialog's fade in to its end: input waits for it.
    void settle() {
        // Thirty frames are taken as enough for a fade. Extra ones do no harm to a dialog that
        // waits for input.
        for (int i = 0; i < 30; ++i)
            step();
    }
    void key(int code) {
        // Also applies a push still waiting in the queue, so a test may push a dialog and send it
        // a key with no step in between.
        settle();
        tavik::wendle::KeyPressEvent e(&input_, code);
        screens().dispatch(e);
    }
    static void press(tavik::wendle::BasicButton& b) {
        // Pressed and let go on the button itself, without pointer events, so the button needs no
        // place on the screen.
        b.set_selected(true);
        b.set_selected(false);
    }
    void type(NewUserScreen& dialog, const std::wstring& text) {
        // Replaces the whole text at once. The frame after it lets the dialog bring its OK button
        // in line with the new name.
        dialog.edit_box().set_text(text);
        step();
    }

    // Declared ahead of the session, which is built with a reference to it; members are destroyed
    // in reverse order, so the application also outlives the session.
    TickingApp app_;
    GameSession session_{app_, game_makers(), std::make_unique<AppSessionScreens>()};
    std::string dir_;
    std::unique_ptr<tavik::test::SkinFiles> files_;
    tavik::wendle::Input input_;
    std::vector<std::string> boxes_;
};

TEST_F(FrontEnd, FirstRunAsksForANameAndLogsTheNewPlayerIn) {
    // One call ends in three screens: the menu finds no player and opens the selection, which
    // finds no profile and asks for a new name. Two frames are needed for the later pushes to be
    // applied.
    show_main_menu(session_);
    step();
    step();
    const auto& stack = screens().screens();
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_EQ(stack[0].get(), main_menu_screen());
    EXPECT_NE(std::dynamic_pointer_cast<SelectUserScreen>(stack[1]), nullptr)
        << "no player: the selection opens";
    auto dialog = top<NewUserScreen>();
    ASSERT_NE(dialog, nullptr) << "no profile: a new one is asked for";

    const struct {
        const wchar_t* name;
        bool ok;
    } names[] = {{L"", false}, {L"   ", false}, {L" \t ", true}, {L"Ann", true}};
    // Empty and blank names keep OK disabled, but a tab between the spaces is enough to enable it,
    // so just spaces are left out of account. Ann comes last because her name is the one the Enter
    // below accepts.
    for (const auto& n : names) {
        type(*dialog, n.name);
        EXPECT_EQ(dialog->ok_button().is_enabled(), n.ok) << "'" << std::string(n.name, n.name + wcslen(n.name)) << "'";
    }
    key(13);
    step();
    step();
    EXPECT_EQ(screens().top().get(), main_menu_screen()) << "both dialogs closed";
    ASSERT_TRUE(session_.has_user());
    EXPECT_EQ(session_.user()->name(), "Ann");
    UserProfiles& users = session_.users();
    EXPECT_EQ(users.names(), (std::set<std::string>{"Ann"}));
    EXPECT_EQ(users.last_user(), "Ann");
    // The label is made of both texts with the name filled into each, joined by a line break.
    EXPECT_EQ(main_menu_screen()->change_user_button().label_text(), L"Hi Ann\nNot Ann?");
    EXPECT_TRUE(main_menu_screen()->change_user_button().is_visible());
}

TEST_F(FrontEnd, NamesAreBytesAndTheFullNameIsWhatLogsIn) {
    // Too long for the 120 wide list, so its row is shown shortened. That lets the test tell the
    // shown text from the name behind it.
    const std::string long_name = "Bartholomew Quillfeather of the Meadow";
    for (const char* name : {"bob", "Bob"})
        session_.users().create_user(name);
    session_.users().create_user(long_name);
    auto select = std::make_shared<SelectUserScreen>(session_, false);
    screens().push(select);
    step();
    // Sorted by bytes: "Ba" comes before "Bo", and the capital B (66) before the small b (98), so
    // Bob and bob are two profiles in a fixed order.
    EXPECT_EQ(select->row_names(), (std::vector<std::string>{"Bartholomew Quillfeather of the Meadow", "Bob", "bob"}));
    const std::wstring shown = select->list_box().GetStringAt(0);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), L"...");

    // A new name must differ by its bytes.
    press(select->new_button());
    step();
    auto dialog = top<NewUserScreen>();
    ASSERT_NE(dialog, nullptr);
    // Taken already, so OK is disabled. One leading space makes the bytes differ, and the name is
    // accepted as it stands, without trimming.
    type(*dialog, L"bob");
    EXPECT_FALSE(dialog->ok_button().is_enabled());
    type(*dialog, L" bob");
    EXPECT_TRUE(dialog->ok_button().is_enabled());
    key(27);
    step();
    EXPECT_EQ(top<SelectUserScreen>(), select);

    // Row 0 is the one shown with dots. The login must use the name from row_names(); taking the
    // shown text would look for, or create, a profile with the shortened name.
    select->list_box().set_selected_index(0);
    press(select->ok_button());
    step();
    ASSERT_TRUE(session_.has_user());
    EXPECT_EQ(session_.user()->name(), long_name);
    EXPECT_EQ(session_.users().last_user(), long_name);
    EXPECT_EQ(session_.users().names().size(), 3u) << "no profile of the shortened name";
}

// A name typed past the box's width ends at the first letter that did not
// fit: the narrow letters typed after it are refused too, until a letter is
// deleted.
TEST_F(FrontEnd, TheNameBoxStopsAtTheFirstLetterThatDoesNotFit) {
    // With a profile in place the selection does not ask for a new one by itself, so the dialog
    // opened below is the one the button asked for.
    session_.users().create_user("Ann");
    auto select = std::make_shared<SelectUserScreen>(session_, false);
    screens().push(select);
    step();
    press(select->new_button());
    step();
    auto dialog = top<NewUserScreen>();
    ASSERT_NE(dialog, nullptr);
    tavik::wendle::EditBox& box = dialog->edit_box();
    const std::wstring name = L"Bartholomew Featherstonehaugh-Wimbledon";
    // Typed letter by letter, since the box checks its width as each letter comes in. set_text()
    // would not go through that.
    for (wchar_t c : name)
        box.KeyChar(c);
    const std::wstring kept = box.text();
    ASSERT_FALSE(kept.empty());
    ASSERT_LT(kept.size(), name.size()) << "the whole name fits: the box is too wide for this test";
    // What was kept must be an unbroken beginning of the name. A box that skipped wide letters and
    // took later narrow ones would have the right width but the wrong text.
    EXPECT_EQ(kept, name.substr(0, kept.size()));
    ASSERT_TRUE(box.edit_font());
    // The kept text together with the letter that was refused is wider than 180, so it was the
    // width and not a count of letters that ended the input.
    EXPECT_GT(box.edit_font()->StringWidth(name.substr(0, kept.size() + 1)), 180);

    // A narrow letter after it is refused.
    box.KeyChar(L'i');
    EXPECT_EQ(box.text(), kept);
    // A letter deleted makes room again.
    box.KeyDown(8);
    EXPECT_EQ(box.text(), kept.substr(0, kept.size() - 1));
    box.KeyChar(kept.back());
    EXPECT_EQ(box.text(), kept);
}

TEST_F(FrontEnd, DeletingAsksFirstAndNoKeepsTheProfile) {
    session_.users().create_user("Ann");
    session_.users().create_user("Bob");
    // The second part of an entry is the profile's folder. A file is put in it so that the folder
    // exists and its removal can be seen.
    const std::string ann_folder = profiles(session_.users().entries().front().second);
    qv_test::write_file(ann_folder + "/user.dat", "x");
    auto select = std::make_shared<SelectUserScreen>(session_, false);
    screens().push(select);
    step();

    const struct {
        int key;
        bool deleted;
    } answers[] = {{27, false}, {13, true}};
    // Escape is tried first because Enter really deletes Ann, after which there would be nobody
    // left to keep.
    for (const auto& a : answers) {
        // Chosen anew each time; row 0 is Ann until she is deleted.
        select->list_box().set_selected_index(0);
        press(select->delete_button());
        step();
        auto question = top<MessageScreen>();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->text(), L"Delete Ann?");
        key(a.key);
        step();
        EXPECT_EQ(top<SelectUserScreen>(), select);
        EXPECT_EQ(session_.users().names().count("Ann"), a.deleted ? 0u : 1u) << a.key;
        EXPECT_EQ(fs::exists(ann_folder), !a.deleted) << a.key;
        // The list has to follow at once: after the deletion Bob moves up to the first row.
        EXPECT_EQ(select->row_names().front(), a.deleted ? "Bob" : "Ann") << a.key;
    }
}

// The greeting under a dialog is one more control under its veil: the click
// that opened "Who is playing?" leaves it unlit, and the pointer over it
// while the options or the high scores are up (their fade too) lights
// nothing.
TEST_F(FrontEnd, TheGreetingDoesNotLightUnderADialog) {
    session_.users().create_user("Ann");
    // With a last user set and loaded, the menu opens without the selection over it.
    session_.users().set_last_user("Ann");
    session_.set_user(session_.users().load_user("Ann"));
    show_main_menu(session_);
    settle();
    tavik::wendle::StringButton& greeting = main_menu_screen()->change_user_button();
    // Goes through the base class to reach its set_position(), which takes a point. The button
    // then covers x 8 to 488 and y 6 to 54, with the pointer's (200, 30) well inside.
    static_cast<tavik::wendle::Control&>(greeting).set_position({8, 6});
    greeting.set_dimensions(480, 48);
    auto move_to = [&](int x, int y) {
        input_.set_position({x, y});
        tavik::wendle::PositionEvent moved(&input_, {0, 0});
        screens().dispatch(moved);
    };
    const struct {
        const char* dialog;
        std::function<void()> open;
    } dialogs[] = {
        {"select user",
         [&] {
             // A real click at the pointer's place, not a call, because the click itself is what
             // could leave the greeting lit.
             tavik::wendle::SelectPressEvent down(&input_, false, -1);
             screens().dispatch(down);
             tavik::wendle::SelectReleaseEvent up(&input_, -1);
             screens().dispatch(up);
         }},
        {"options", [&] { main_menu_screen()->on_options(); }},
        {"high scores", [&] { main_menu_screen()->on_high_scores(); }},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.dialog);
        move_to(200, 30);
        // Checked before each dialog: if the pointer did not light the greeting on the bare menu,
        // an unlit one under a dialog would prove nothing.
        ASSERT_TRUE(greeting.is_active()) << "the pointer over it on the menu lights it";
        d.open();
        for (int i = 0; i < 30; ++i) {
            step();
            EXPECT_NE(screens().top().get(), main_menu_screen());
            EXPECT_EQ(greeting.state(), tavik::wendle::BasicButton::State::normal) << "step " << i;
            // Swings between x 200 and 201, so the pointer changes place from frame to frame while
            // staying over the greeting. The state is read before each move, and so shows what the
            // previous one did.
            move_to(200 + i % 2, 30);
        }
        // Out of the dialog: the selection by its OK (Ann, listed), the
        // others by Escape.
        if (auto select = top<SelectUserScreen>())
            press(select->ok_button());
        else
            key(27);
        // Lets the closing finish, so the next dialog starts from the menu alone.
        settle();
        ASSERT_EQ(screens().top().get(), main_menu_screen());
        ASSERT_TRUE(session_.has_user());
    }
}

TEST_F(FrontEnd, MessageScreenAnswersOnceThenCloses) {
    using Set = MessageScreen::ButtonSet;
    using Answer = MessageScreen::ButtonType;
    // An answer given where a button set belongs does not compile.
    static_assert(!std::is_convertible_v<Answer, Set>);
    // Neither an answer nor a plain number may stand in for the button set. Scoped enumerations
    // give no implicit conversion, so a swapped argument fails when it is compiled.
    static_assert(
        !std::is_constructible_v<MessageScreen, tavik::wendle::App&, Answer, const std::wstring&>);
    static_assert(
        !std::is_constructible_v<MessageScreen, tavik::wendle::App&, int, const std::wstring&>);

    const struct {
        Set set;
        int key;
        Answer answer;
    } cases[] = {{Set::yes_no, 27, Answer::no},
                 {Set::yes_no, 13, Answer::yes},
                 {Set::ok, 27, Answer::ok},
                 {Set::ok, 13, Answer::ok}};
    auto below = std::make_shared<tavik::screens::Screen>();
    screens().switch_to(below);
    step();
    for (const auto& c : cases) {
        std::vector<Answer> answers;
        auto box = std::make_shared<MessageScreen>(app_, c.set, L"text",
                                                   [&](Answer a) { answers.push_back(a); });
        screens().push(box);
        // No step after the push is needed: key() runs the frames that stack the box and finish
        // its fade.
        key(c.key);
        step();
        EXPECT_EQ(answers, std::vector<Answer>{c.answer}) << int(c.set) << " " << c.key;
        EXPECT_EQ(screens().top(), below) << int(c.set) << " " << c.key;
    }

    // The box's pop comes after what its callback queued: here it takes the
    // screen the callback pushed, and the box stays.
    auto extra = std::make_shared<tavik::screens::Screen>();
    int calls = 0;
    auto box = std::make_shared<MessageScreen>(app_, Set::ok, L"text", [&](Answer) {
        ++calls;
        // Runs while the box is answering, so this push enters the queue ahead of the box's own
        // pop.
        screens().push(extra);
    });
    screens().push(box);
    key(13);
    step();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(screens().top(), box);
    EXPECT_FALSE(extra->is_stacked());
    // The box already used up its one pop on the other screen, so the test removes it.
    screens().pop();
    step();

    MessageScreen labels(app_, Set::yes_no, L"text");
    const std::wstring yes = labels.button(Answer::yes)->label_text();
    EXPECT_EQ(yes, L"Yes");
    // 3 matches none of the three buttons. The call must do nothing, and in particular not change
    // the label of a neighbouring button.
    labels.set_button_text(Answer(3), L"nothing");
    for (Answer type : {Answer::ok, Answer::yes, Answer::no})
        EXPECT_NE(labels.button(type)->label_text(), L"nothing") << int(type);
    labels.set_button_text(Answer::no, L"Later");
    EXPECT_EQ(labels.button(Answer::no)->label_text(), L"Later");

    // A value outside the enumeration can be made with a cast, so the constructor has to refuse
    // it. The type is checked as well as the text, since code elsewhere catches tavik::Exception.
    try {
        MessageScreen bad(app_, Set(5), L"text");
        FAIL() << "button set 5 was accepted";
    } catch (const std::exception& e) {
        EXPECT_NE(dynamic_cast<const tavik::Exception*>(&e), nullptr);
        EXPECT_STREQ(e.what(), "unknown button set type");
    }
}

// Damaged files of the last player, met at the start: the main menu tells
// them in one message naming where each was kept, once; the damaged saved
// game is no longer offered to continue.
TEST_F(FrontEnd, DamagedPlayerFilesAreToldOverTheMainMenuOnce) {
    {
        // Ann is made through a UserProfiles of its own, gone at the end of the block, so the menu
        // later meets her as a player saved on disk.
        UserProfiles users;
        users.save_user(*users.create_user("Ann"));
        users.set_last_user("Ann");
    }
    // 0 is the folder of the first profile made. The score table lies beside the profile folders,
    // not inside one.
    const std::string game = profiles("0/adventure.game");
    const std::string scores = profiles("adventure.hs");
    qv_test::write_file(game, "not a saved game");
    qv_test::write_file(scores, "not a table");
    show_main_menu(session_);
    settle();
    auto box = top<MessageScreen>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->button_set(), MessageScreen::ButtonSet::ok);
    // Each damaged file fills the set_aside text with its own word, farm or scores, and its new
    // path, which is the old one with .bad added. The two are joined by an empty line into one
    // message.
    EXPECT_EQ(platform::wide_to_utf8(box->text()),
              "Your farm was kept as " + game + ".bad.\n\nYour scores was kept as " + scores +
                  ".bad.");
    // The damaged content is moved and not rewritten: the bytes under the new name are the ones
    // written above.
    EXPECT_EQ(qv_test::read_file(game + ".bad"), "not a saved game");
    EXPECT_EQ(qv_test::read_file(scores + ".bad"), "not a table");
    key(13);
    settle();
    EXPECT_EQ(screens().top().get(), main_menu_screen()) << "told once";
    // The file is gone from its old name, so the slot has nothing to continue, while the player is
    // still logged in.
    EXPECT_FALSE(session_.slot()->exists("adventure"));
    EXPECT_EQ(session_.user()->name(), "Ann");
}

TEST_F(FrontEnd, HighScoresDrawRowsColumnsAndTheOutLine) {
    HighScoreTable& table = high_score_table("adventure");
    HighScoreRecord rich;
    rich.name = "Rich";
    rich.days = 1;
    rich.money = 1000000;
    table.add(rich);
    // Fills the table to its ten rows with poor results, so the rich one is the single row with a
    // seven digit sum.
    while (table.size() < 10) {
        HighScoreRecord r;
        r.name = "P" + std::to_string(table.size());
        r.days = 500;
        r.money = 1;
        table.add(r);
    }
    ASSERT_EQ(table.size(), 10);
    auto font = std::make_shared<LogFont>();
    Velk::MemoryImage image;
    image.Create(800, 600);
    // Builds a fresh screen, draws it once and returns a copy of the calls, so a later draw does
    // not change an earlier result.
    auto draws = [&](int highlight, const HighScoreRecord& record) {
        HighScoresScreen screen(app_, "adventure", highlight, record);
        screen.set_table_font(font);
        font->draws.clear();
        Velk::Graphics g(&image);
        screen.draw(g);
        return font->draws;
    };
    // Undoes the right alignment: start plus 7 for each character gives the column's edge again,
    // whatever the number's length.
    auto right_edge = [](const LogFont::Draw& d) { return d.x + 7 * int(d.text.size()); };
    HighScoreRecord none;
    std::vector<LogFont::Draw> d = draws(9, none);
    ASSERT_EQ(d.size(), 30u) << "three texts a row, no out line";
    bool grouped = true;
    for (int i = 0; i < 10; ++i) {
        const HighScoreRecord& row = table.at(i);
        // Three calls a row, name, days and money, so row 9 starts at index 27.
        const LogFont::Draw& name = d[size_t(3 * i)];
        EXPECT_EQ(name.text, tavik::ansi_to_wstring(row.name));
        EXPECT_EQ(name.x, 50);
        // The first line's 100 plus the font's ascent of 10, then 20 more for each row: row 9 is
        // at 290.
        EXPECT_EQ(name.y, 110 + 20 * i);
        EXPECT_EQ(d[size_t(3 * i + 1)].text, std::to_wstring(row.days));
        EXPECT_EQ(right_edge(d[size_t(3 * i + 1)]), 150);
        EXPECT_EQ(d[size_t(3 * i + 2)].text, std::to_wstring(row.money));
        EXPECT_EQ(right_edge(d[size_t(3 * i + 2)]), 250);
        // The highlighted row takes the selected colour with red 255. The others use the normal
        // one, whose red is 0.
        EXPECT_EQ(name.color.red, i == 9 ? 255 : 0) << i;
        // Starts true and turns false as soon as one row shows the sum as plain digits, so false
        // at the end means the text was found.
        grouped = grouped && d[size_t(3 * i + 2)].text != L"1000000";
    }
    EXPECT_FALSE(grouped) << "1000000 is drawn as seven digits";

    HighScoreRecord missed;
    missed.days = 12;
    missed.money = 3450;
    // A highlight of -1 says the result did not make the table: the ten rows are followed by one
    // extra line of three texts, 33 in all.
    d = draws(-1, missed);
    ASSERT_EQ(d.size(), 33u);
    EXPECT_EQ(d[30].text, L"You");
    EXPECT_EQ(d[30].x, 50);
    EXPECT_EQ(d[30].y, 410);
    EXPECT_EQ(d[31].text, L"12");
    // The out line uses the same columns: "12" is 14 wide and 150 - 14 = 136. The money is 28
    // wide, and 250 - 28 = 222.
    EXPECT_EQ(d[31].x, 136);
    EXPECT_EQ(d[32].text, L"3450");
    EXPECT_EQ(d[32].x, 222);
    for (int i = 30; i < 33; ++i)
        EXPECT_EQ(d[size_t(i)].color.red, 255);

    HighScoreRecord negative;
    negative.days = -5;
    negative.money = -70;
    // The sign is drawn like any other character; a negative value is neither hidden nor set to
    // zero.
    d = draws(-1, negative);
    ASSERT_EQ(d.size(), 33u);
    EXPECT_EQ(d[31].text, L"-5");
    EXPECT_EQ(d[32].text, L"-70");

    HighScoresScreen fontless(app_, "adventure", -1, missed);
    // Without a font the draw must return quietly. The old font's list is cleared first, so an
    // empty list shows that it was not used either.
    fontless.set_table_font(nullptr);
    font->draws.clear();
    Velk::Graphics g(&image);
    fontless.draw(g);
    EXPECT_TRUE(font->draws.empty());
}

TEST_F(FrontEnd, OptionsFollowTheSlidersAndTheModeAtOnce) {
    session_.users().create_user("Ann");
    session_.set_user(session_.users().load_user("Ann"));
    // The option and the window disagree on purpose. The box must start from the window's real
    // mode, so it is unchecked although the option says full screen.
    set_full_screen_option(true);
    app_.mWindowed = true; // switched elsewhere
    auto options = std::make_shared<OptionsScreen>(session_);
    EXPECT_FALSE(options->full_screen_check().is_checked());
    screens().push(options);
    step();

    // A drag moves the slider, then it reports the move.
    tavik::wendle::Slidebar& sound = options->sound_slider();
    sound.set_value(0.4f);
    // Setting the value does not tell anybody, so the listener is called by hand, as a drag would
    // do. The volume follows at once; the option is written as a percentage, 0.4 becoming 40, when
    // the dialog closes.
    sound.listener->SliderValue(sound.id, 0.4);
    EXPECT_DOUBLE_EQ(app_.GetSfxVolume(), 0.4);
    EXPECT_EQ(sound_volume_option(), 100) << "written only when the dialog applies: the shipped default until then";

    // A toggle applies at once: the mode switches while the dialog is open
    // (headless, the refused full-screen window ends the application's
    // switching, so only the first switch shows here), and toggling back
    // writes the option back.
    const uint32_t switched = app_.mLastSwitchTime;
    options->full_screen_check().set_checked(true);
    options->on_option_changed();
    EXPECT_TRUE(full_screen_option());
    EXPECT_NE(app_.mLastSwitchTime, switched);
    options->full_screen_check().set_checked(false);
    options->on_option_changed();
    EXPECT_FALSE(full_screen_option());
    EXPECT_TRUE(options->is_stacked());

    key(27);
    step();
    // Escape applies the options here, it does not throw them away.
    EXPECT_EQ(sound_volume_option(), 40);
    EXPECT_FALSE(options->is_stacked());
}

// Alt+Enter while the dialog is open: the box follows the mode, and a later
// toggle of another option keeps the mode the player chose with the keys.
TEST_F(FrontEnd, OptionsFollowAModeSwitchedWithTheKeysWhileOpen) {
    session_.users().create_user("Ann");
    session_.set_user(session_.users().load_user("Ann"));
    app_.mWindowed = true;
    auto options = std::make_shared<OptionsScreen>(session_);
    screens().push(options);
    step();
    ASSERT_FALSE(options->full_screen_check().is_checked());

    // Stands for the key combination, which changes the window behind the dialog's back. The
    // dialog notices in its next frame and brings both its box and the option in line.
    app_.mWindowed = false; // Alt+Enter
    step();
    EXPECT_TRUE(options->full_screen_check().is_checked());
    EXPECT_TRUE(full_screen_option());

    // If the dialog had kept the mode it was opened with, applying another option would now put
    // the window back.
    options->custom_cursor_check().set_checked(!options->custom_cursor_check().is_checked());
    EXPECT_FALSE(app_.mWindowed) << "toggling the cursors switched the mode back";
    EXPECT_TRUE(full_screen_option());

    app_.mWindowed = true; // Alt+Enter again
    step();
    EXPECT_FALSE(options->full_screen_check().is_checked());
    EXPECT_FALSE(full_screen_option());
}

TEST_F(FrontEnd, AdventureAsksNewOrContinueAndTheGameMenuLeavesTheGame) {
    session_.users().create_user("Ann");
    session_.set_user(session_.users().load_user("Ann"));
    show_main_menu(session_);
    step();
    MainMenuScreen* menu = main_menu_screen();
    ASSERT_EQ(screens().top().get(), menu);
    // The content is no real saved game. That the file exists is enough to make the menu ask; it
    // is not loaded here.
    qv_test::write_file(profiles(session_.user()->folder()) + "/adventure.game", "saved");
    press(menu->adventure_button());
    step();
    EXPECT_EQ(top<NewOrContinueGameScreen>(), session_.new_or_continue_screen())
        << "a saved adventure: the dialog asks";
    key(27);
    step();
    EXPECT_EQ(screens().top().get(), menu) << "Escape: return, nothing else";
    EXPECT_EQ(session_.game(), nullptr);

    // The answers as the opener sees them: the dialog's pop is queued first.
    std::vector<NewOrContinueAnswer> results;
    // The callback looks at the queue while it runs: the dialog's own pop must already be in it,
    // so that a screen the opener pushes next lands on the menu and is not the one taken off.
    auto dialog = std::make_shared<NewOrContinueGameScreen>(app_, [&](NewOrContinueAnswer r) {
        results.push_back(r);
        EXPECT_FALSE(screens().commands_empty()) << "the pop was queued before";
    });
    screens().push(dialog);
    step();
    // Starting anew would lose the saved adventure, so a question comes first and no answer is
    // reported until it is confirmed.
    press(dialog->new_game_button());
    step();
    ASSERT_NE(top<MessageScreen>(), nullptr);
    key(27); // No
    step();
    EXPECT_EQ(top<NewOrContinueGameScreen>(), dialog);
    // The finished question must be let go, otherwise the second press below would meet the old
    // one.
    EXPECT_EQ(dialog->confirmation(), nullptr) << "dropped at the reactivation";
    EXPECT_TRUE(results.empty());
    press(dialog->new_game_button());
    step();
    key(13); // Yes
    step();
    EXPECT_EQ(results, std::vector<NewOrContinueAnswer>{NewOrContinueAnswer::new_game});
    EXPECT_EQ(screens().top().get(), menu);

    // Made without a callback and never stacked. An answer with nobody to take it throws, and the
    // text is fixed here because the test compares it exactly.
    NewOrContinueGameScreen empty(app_, {});
    try {
        empty.on_continue();
        FAIL() << "an empty callback was called";
    } catch (const tavik::Exception& e) {
        EXPECT_STREQ(e.what(), "call to empty boost::function");
    }

    // Leaving a game: the menu's exit request unwinds to the main menu,
    // which saves and closes the game once.
    auto game_menu = std::make_shared<GameMenuScreen>(session_);
    screens().push(game_menu);
    step();
    press(game_menu->exit_button());
    EXPECT_TRUE(session_.exit_requested());
    // Read after the press and before the frame: the button just sets the request, and the saving
    // happens when the main menu becomes active again.
    const int saves = session_.save_count();
    step();
    EXPECT_EQ(screens().top().get(), menu);
    EXPECT_EQ(session_.save_count(), saves + 1);
    EXPECT_FALSE(session_.exit_requested());
    auto back = std::make_shared<GameMenuScreen>(session_);
    // A second menu opened and closed activates the main menu once more. With the request cleared
    // and the game closed, the count must stay where it was.
    screens().push(back);
    key(27);
    step();
    EXPECT_EQ(session_.save_count(), saves + 1) << "a second activation closes nothing";

    press(menu->exit_button());
    step();
    // Leaving from the main menu empties the stack, and an empty stack is how the application
    // knows that its screens are finished.
    EXPECT_TRUE(screens().empty());
    EXPECT_TRUE(app_.screens_finished());
}

TEST_F(FrontEnd, CreditsCrawlInRowsAndLeaveForTheMenu) {
    // The lines follow the update steps, not the clock: a clock that runs
    // ahead brings no line early.
    qv_test::TestClock clock;
    tavik::set_clock_source(&clock);
    session_.users().create_user("Ann");
    session_.set_user(session_.users().load_user("Ann"));
    show_main_menu(session_);
    step();
    press(main_menu_screen()->version_button());
    step();
    CreditsScreen* credits = credits_screen();
    ASSERT_NE(credits, nullptr);
    ASSERT_EQ(screens().top().get(), credits);
    // Two of the five texts are left: t1 does not exist, t3 is the end mark and t4 comes after it.
    EXPECT_EQ(credits->lines(), (std::vector<std::wstring>{L"First", L"Second"}));
    ASSERT_EQ(credits->chunks().size(), 1u) << "the first line comes at the first step";
    const auto first = credits->chunks()[0];
    EXPECT_EQ(first->direction, 0);
    // Lines with direction 0 enter from the right and move left: 900 - 1 = 899 after the first
    // step. The next line has direction 1 and comes from the left, at -100 + 1 = -99.
    EXPECT_FLOAT_EQ(first->x, 899) << "from 900, one pixel a 10 ms step";
    EXPECT_FLOAT_EQ(first->y, 50);
    // Five seconds pass on the clock with no step. If the crawl followed the clock, the second
    // line would turn up early in the loop below.
    clock.ms += 5000;
    for (int i = 0; i < 100; ++i)
        step();
    EXPECT_EQ(credits->chunks().size(), 1u) << "1000 ms of steps after the first line";
    // The first line came at step 1, so the second is due 1000 ms or 100 steps later, at step 101.
    // The loop ends one step short of it being shown.
    step();
    ASSERT_EQ(credits->chunks().size(), 2u);
    const auto second = credits->chunks()[1];
    EXPECT_EQ(second->direction, 1);
    EXPECT_FLOAT_EQ(second->x, -99);
    EXPECT_FLOAT_EQ(second->y, 140);
    // 101 steps after 899 the first line is at 899 - 101 = 798. The tolerance is for the rounding
    // of that many small moves.
    EXPECT_NEAR(first->x, 798, 0.01);
    // The bug picture is missing: a 0 x 0 bug still pulls its line out.
    for (int i = 0; i < 3000 && !first->finished; ++i)
        first->update(0.01f);
    EXPECT_TRUE(first->finished);

    key(27);
    step();
    EXPECT_EQ(screens().top().get(), main_menu_screen());
    EXPECT_EQ(credits_screen(), nullptr) << "left and released";
}

TEST_F(FrontEnd, ComicsCloseOnAClickAndTheVoteScreenShowsItsBoxOnce) {
    auto below = std::make_shared<tavik::screens::Screen>();
    screens().switch_to(below);
    auto comics = std::make_shared<ComicsScreen>(session_);
    screens().push(comics);
    step();
    // The press alone closes the page; no release is sent.
    tavik::wendle::SelectPressEvent click(&input_, false, -1);
    screens().dispatch(click);
    step();
    EXPECT_EQ(screens().top(), below);

    auto vote = std::make_shared<VoteScreen>(app_);
    screens().push(vote);
    step();
    key(13);
    // The text comes through the hook, as caption, colon and message. A list of exactly one entry
    // shows that the thirty frames before the key opened no box and the key opened one.
    EXPECT_EQ(boxes_, std::vector<std::string>{"Quorvanel: This is vote"});
    step();
    EXPECT_EQ(screens().top(), below);
}

} // namespace
