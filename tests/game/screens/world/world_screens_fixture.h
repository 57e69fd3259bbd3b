// The town's popup screens over a plain screen, with a town whose quests
// come from the test's folder, the language layout of those screens, a
// system font for their buttons and the log kept for the sounds played.
#pragma once
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "game/log_text.h"
#include "game/world/quest_fixture.h"
#include "support/skin_files.h"
#include "t/Log.h"
#include "wendle/Events.h"
#include "wendle/gui/buttons/BasicButton.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace world_test {

using namespace tavik::quorvanel;

// Passed to the property managers in SetUp. For select_quest_screen it holds just the size of the
// return button; SetUp adds the centre, button style and alignment through skin_files_. The name
// answer_font must match the system font added there.
const char* const kLayout =
    "<root>"
    "<quest_dialog buttons_down_line='400; 500'>"
    "<talker position='10; 20' dimensions='1; 1'/><next position='600; 400' dimensions='20; 20'/>"
    "<prev position='500; 400' dimensions='20; 20'/>"
    "<text position='300; 150' dimensions='200; 100'/></quest_dialog>"
    "<button_styles><normal normal_font='answer_font'/></button_styles>"
    "<select_quest_screen><return dimensions='200; 30'/></select_quest_screen>"
    "<actions><go position='100; 40'/></actions>"
    "</root>";

class WorldScreens : public quest_test::QuestTest {
protected:
    // The base set-up runs first because the later lines use inherited members such as dir_ to
    // build their paths.
    void SetUp() override {
        QuestTest::SetUp();
        farm_test::register_farm_property_managers(dir_, kLayout, "w_");
        skin_files_ = std::make_unique<tavik::test::SkinFiles>(dir_ + "/skin");
        skin_files_->add_sys_font("answer_font", "Sans", 14);
        skin_files_->add_position("root/select_quest_screen/center", {400, 300});
        skin_files_->add_attribute("root/select_quest_screen", "buttons_styles", "plain");
        skin_files_->add_attribute("root/select_quest_screen", "align", "center");
        log_ = dir_ + "/world.log";
        // Logging is pointed at this test's own file before a screen is shown, so log_text() can
        // read what the screens write.
        tavik::reset_log_state_for_tests(log_);
        below_ = std::make_shared<tavik::screens::Screen>();
        screens().switch_to(below_);
        step();
    }

    // The screens are cleared and stepped once more while the inherited app_ is still there, since
    // screens() reaches the system through it; the base tear-down therefore comes last.
    void TearDown() override {
        screens().clear();
        screens().calculate();
        tavik::reset_log_state_for_tests(log_);
        QuestTest::TearDown();
    }

    tavik::wendle::ScreenSystem& screens() { return *app_.screen_system(); }
    void step() { screens().calculate(); }
    // Imitates a click by selecting and then deselecting the button directly, with no mouse event.
    // It doesn't call step(), so a test that needs a screen pass afterwards must run one itself.
    static void press(tavik::wendle::BasicButton& b) {
        b.set_selected(true);
        b.set_selected(false);
    }
    std::string log_text() const { return qv_test::read_log(log_); }
    static int occurrences(const std::string& text, const std::string& what) {
        return qv_test::occurrences(text, what);
    }
    // The quest must exist in town_, because the result of find is dereferenced at once; the
    // result of find_sub_quest is returned unchecked.
    tavik::wendle::quests::SubQuest* step_of(const std::string& quest, const std::string& name) {
        return town_->quests().find(quest)->find_sub_quest(name);
    }

    // Shared ownership keeps this screen alive for the test even after the screen system lets go
    // of it.
    std::shared_ptr<tavik::screens::Screen> below_;
    std::string log_;
};

} // namespace world_test
