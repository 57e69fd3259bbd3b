#include "game/shell/App.h"

#include "game/session/settings/GameSettings.h"
#include "game/shell/BackgroundPatchesDownloader.h"
#include "game/shell/FarmScreenSystem.h"
#include "paklib/PakInterface.h"
#include "platform/text/text.h"
#include "t/Log.h"
#include "velk/graphics/Graphics.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/config/PathManager.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {
namespace {

App* g_app = nullptr;
Logger shell_log("Quorvanel.App", kLogWarning, 0);

} // namespace

App* game_app() { return g_app; }

App::App() {
    g_app = this;
    paklib::get_pak_interface()->AddPakFile("xml.pak");
    startup_ = read_startup_values();
    mCompanyName = "Tavishkorn";
    mProductName = "Quorvanel";
    mProductVersion = wendle::version_text();
    mTitle = platform::utf8_to_wide(mProductName);
    mRegKey = mCompanyName + "\\" + mProductName;
    // The one reading of the publisher folder, handed to the layer (its
    // configuration's folder), to the profile paths and to the path service.
    set_publisher_folder(startup_.publisher_folder);
    quorvanel::set_publisher_folder(startup_.publisher_folder);
    wendle::set_postfix(mCompanyName + "/" + mProductName + "/" + startup_.publisher_folder + "/");
}

std::unique_ptr<wendle::ScreenSystem> App::create_screen_system() {
    return std::make_unique<FarmScreenSystem>(*this, cursor_manager_);
}

bool App::screens_finished() {
    const wendle::ScreenSystem* screens = screen_system();
    return screens && screens->empty() && screens->commands_empty();
}

App::~App() {
    if (g_app == this)
        g_app = nullptr;
}

int App::add_shutdown_hook(std::function<void()> hook) {
    int id = next_hook_id_++;
    shutdown_hooks_[id] = std::move(hook);
    return id;
}

void App::remove_shutdown_hook(int id) { shutdown_hooks_.erase(id); }

void App::apply_user_options() { quorvanel::apply_user_options(*this); }

void App::start_background_patches(GameSession& session) { start_background_patches_downloader(session); }

void App::apply_custom_cursor_option() { cursor_manager_.enable(custom_cursor_option()); }

void App::BeforeShutdownHook() {
    auto hooks = shutdown_hooks_;
    for (auto& [id, hook] : hooks) {
        if (!hook) {
            shell_log.open_entry() << "Shutdown hook " << id << " is empty; skipped\n";
            continue;
        }
        hook();
    }
}

void App::OnFocusLost() { pause_request_ = true; }

void App::ChooseCursor() {
    wendle::App::ChooseCursor();
    if (cursor_in_window_ == mMouseInWindow)
        return;
    cursor_in_window_ = mMouseInWindow;
    // The picture was drawn over the last frame: the widgets draw the whole
    // frame again, without it or with it.
    if (Velk::WidgetManager* widgets = GetWidgetManager(); widgets && cursor_manager_.is_enabled())
        widgets->MarkAllDirty();
}

void App::Redraw(int flag) {
    // The game cursor goes over the drawn widgets, before the frame is shown;
    // the manager draws nothing until the screens' event dispatch has handed
    // it the pointer's position. A pointer outside the window leaves only
    // the system's pointer: the picture would stand at the window's edge,
    // where the last position inside was.
    if (cursor_manager_.is_enabled() && !mShutdown && mMouseInWindow)
        if (Velk::Image* screen = GetScreenImage()) {
            Velk::Graphics g(screen);
            cursor_manager_.draw(g);
        }
    wendle::App::Redraw(flag);
}

bool App::UpdateApp() {
    music_player_.update();
    return wendle::App::UpdateApp();
}

void apply_user_options(App& app) {
    app.SetMusicVolume(music_volume_option() / 100.0);
    app.SetSfxVolume(sound_volume_option() / 100.0);
    bool acceleration = acceleration_option();
    bool windowed = !full_screen_option();
    // The renderer always reports 3D support.
    if (windowed != app.mWindowed || !acceleration)
        app.SwitchScreenMode(windowed, acceleration, false);
    app.apply_custom_cursor_option();
}

} // namespace tavik::quorvanel
