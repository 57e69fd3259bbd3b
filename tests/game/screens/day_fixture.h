// A new "adventure" game of the player "Ann" in the game application's
// screen system, over the farm fixture's property managers and a skin of the
// test holding the storages' and the day clock's pictures and the pause
// text's place, with a screen of the test at the bottom of the stack (it
// stands for the town view below the day).
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "game/common/ResourceManager.h"
#include "game/farm/farm_fixture.h"
#include "game/screens/menus/BugsLoadingScreen.h"
#include "game/screens/QvBasicScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/profile_env.h"
#include "game/session/profiles/GameSaveSlot.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/shell/App.h"
#include "game/shell/Factories.h"
#include "game/shell/AdventureScreens.h"
#include "game/shell/AppSessionScreens.h"
#include "support/skin_files.h"
#include "support/test_app.h"
#include "wendle/Events.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/Input.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace qv_test {

class BaseScreen : public tavik::quorvanel::QvBasicScreen {
public:
    explicit BaseScreen(tavik::screens::ScreenSystem* system) : QvBasicScreen(system, "root/base") {}
};

class DayTest : public ProfilesTest {
protected:
    // The language properties' text and the test's own folder name.
    void start(const std::string& folder, const std::string& language) {
        using tavik::test::solid_image;
        ProfilesTest::SetUp();
        dir_ = data_home() + "/" + folder;
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ + "/skin");
        files_ = std::make_unique<tavik::test::SkinFiles>(dir_ + "/skin");
        files_->add_sys_font("root/button/normal/font", "Sans", 12);
        farm_test::add_storage_pictures(*files_);
        farm_test::add_clock_pictures(*files_);
        files_->add_attribute("root/pause_screen/text", "dimensions", "200,50");
        files_->add_position("root/pause_screen/text", {400, 300});
        farm_test::register_farm_property_managers(dir_, language);
        session_.set_user(std::make_shared<tavik::quorvanel::User>("Ann", "0"));
        session_.slot()->new_game("adventure");
        // The game's window.
        app_.mWidth = 800;
        app_.mHeight = 600;
        base_ = std::make_shared<BaseScreen>(&screens());
        screens().push(base_);
        step();
    }
    void TearDown() override {
        screens().clear();
        screens().calculate();
        // A day may have left its bug loading screen up: the next test's
        // day would wait for it.
        tavik::quorvanel::release_bugs_loading_screen();
        base_.reset();
        session_.set_user(nullptr);
        tavik::quorvanel::ResourceManager::instance().clear();
        files_.reset();
        tavik::wendle::set_property_manager_selecter(nullptr);
        app_.restore();
        std::filesystem::remove_all(dir_);
        ProfilesTest::TearDown();
    }

    tavik::quorvanel::Game& game() { return *session_.game(); }
    tavik::wendle::ScreenSystem& screens() { return *app_.screen_system(); }
    void step() { screens().calculate(); }
    void steps(int n) {
        for (int i = 0; i < n; ++i)
            step();
    }

public:
    void key(int code) {
        tavik::wendle::KeyPressEvent e(&input_, code);
        screens().dispatch(e);
    }

protected:
    std::string dir_;
    std::unique_ptr<tavik::test::SkinFiles> files_;
    InFolder<tavik::quorvanel::App> app_;
    tavik::quorvanel::GameSession session_{app_, tavik::quorvanel::game_makers(),
                                           std::make_unique<tavik::quorvanel::AppSessionScreens>()};
    // The story the day's screen and its end-of-day dialog tell.
    tavik::quorvanel::AdventureScreens flow_{session_};
    std::shared_ptr<BaseScreen> base_;
    tavik::wendle::Input input_;
};

} // namespace qv_test
