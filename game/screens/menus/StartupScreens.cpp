/*
 * Runs the start of the game as a chain: logos, then the loading of the common resources, then the
 * main menu. Each step starts the next through a finish callback that captures the session by
 * reference, so the session must outlive both screens. The two globals keep the current screens
 * reachable, and each is emptied when its screen is deactivated or by the matching release
 * function.
 */
#include "game/screens/menus/StartupScreens.h"

#include <memory>
#include <string>

#include "game/controls/AppServices.h"
#include "game/screens/menus/LoadingScreen.h"
#include "game/screens/menus/MainMenuScreen.h"
#include "game/session/GameSession.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/App.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/ResourceManager.h"
#include "wendle/screens/LogoFaderScreen.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {

namespace {

std::shared_ptr<wendle::LogoFaderScreen> g_logo_screen;
std::shared_ptr<LoadingScreen> g_loading_screen;

const char* const kCommonGroup = "Common";

// The logos in their order; each is skipped when the skin does not name a
// readable picture.
class LogoScreen : public wendle::LogoFaderScreen {
public:
    explicit LogoScreen(GameSession& session) : session_(session) {
        // Set ahead of the early return, so the way on to the loading screen is in place even
        // without a skin.
        set_on_finished([&session] { on_logo_finished(session); });
        wendle::Skin* skin = wendle::skin();
        if (!skin)
            return;
        for (const char* path :
             {"root/logo/publisher_large", "root/logo/publisher2_large", "root/logo/developer_large"}) {
            std::string file;
            if (!skin->string_if_exist(path, "path", file) || file.empty())
                continue;
            // Like every picture path of the skin, below the data folder.
            if (auto image = std::dynamic_pointer_cast<Velk::MemoryImage>(
                    session.app().LoadImageFile(wendle::data_folder() + file, 1)))
                add_image(image);
        }
    }

protected:
    // The logos' length follows the clock: recording stops while they run.
    void on_push() override {
        LogoFaderScreen::on_push();
        // Paired with on_pop, which lifts the suspension again.
        session_.app().SetSuspended(true);
    }
    void on_pop() override {
        LogoFaderScreen::on_pop();
        session_.app().SetSuspended(false);
    }
    void on_deactivated() override {
        LogoFaderScreen::on_deactivated();
        // Comes last because the global may hold the last reference to this very object; nothing
        // of it is used afterwards.
        g_logo_screen.reset();
    }

private:
    GameSession& session_;
};

// "Common" through the application's resource manager, one record a piece.
class GroupLoading : public LoadingWork {
public:
    GroupLoading(wendle::ResourceManager* manager, std::string group)
        : manager_(manager), group_(std::move(group)) {}

    void begin() override {
        if (manager_)
            manager_->start_group_loading(group_);
    }
    // Returns the share loaded so far, where 1 means finished: 3 of 12 records give 0.25. Without
    // a manager there is nothing to wait for, so it reports 1 at once.
    float load_next() override {
        // An empty group is loaded: it must not spin on 0 / 0.
        if (!manager_ || manager_->total_count() <= 0)
            return 1.0f;
        if (!manager_->load_next())
            return 1.0f;
        return float(manager_->loaded_count()) / float(manager_->total_count());
    }
    std::string failure_text(const std::exception&) override {
        // The manager's own message is preferred; the exception is not used, and an empty message
        // gives way to one naming the group.
        const std::string text = manager_ ? manager_->ErrorText() : std::string();
        return text.empty() ? "Failed to load the resource group " + group_ : text;
    }

private:
    wendle::ResourceManager* manager_;
    std::string group_;
};

} // namespace

void show_logo_screen(GameSession& session) {
    g_logo_screen = std::make_shared<LogoScreen>(session);
    if (wendle::ScreenSystem* screens = session.app().screen_system())
        screens->switch_to(g_logo_screen);
}

void on_logo_finished(GameSession& session) {
    // The logo screen is taken off before the loading screen is put up.
    if (wendle::ScreenSystem* screens = session.app().screen_system())
        screens->pop();
    show_loading_screen(session);
}

void show_loading_screen(GameSession& session) {
    LoadingScreen::Settings settings;
    settings.skin_path = "loading";
    settings.ease_time = 8.0f;
    settings.first_progress = 0;
    settings.pause_after_start_ms = 10;
    settings.follows_thread = true;
    settings.failure_raises = true;
    settings.cache_loaded_images = true;
    settings.unrecorded = true;
    settings.on_finished = [&session] {
        // The menu is put up first, then the cursor option is applied if the services exist.
        show_main_menu(session);
        if (AppServices* services = app_services(session.app()))
            services->apply_custom_cursor_option();
    };
    settings.on_deactivated = [] { g_loading_screen.reset(); };
    g_loading_screen = std::make_shared<LoadingScreen>(
        session, std::move(settings),
        std::make_unique<GroupLoading>(session.app().resource_manager(), kCommonGroup));
    if (wendle::ScreenSystem* screens = session.app().screen_system())
        screens->switch_to(g_loading_screen);
}

// For giving up the screen without waiting for its deactivation; does nothing when the pointer is
// already empty.
void release_logo_screen() { g_logo_screen.reset(); }

void release_loading_screen() { g_loading_screen.reset(); }

} // namespace tavik::quorvanel
