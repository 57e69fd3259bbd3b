// The game's application object, the last layer over the framework's and the
// maker's: the cursor manager, the music player, the pause request that focus
// loss sets, and the hooks that run before shutdown. Its constructor adds
// "xml.pak", reads the language and the publisher folder from it once, and
// names the company, product, version and registry key. The screens and
// controls reach it as their AppServices.
#pragma once
#include <functional>
#include <map>

#include "game/controls/AppServices.h"
#include "game/session/settings/StartupValues.h"
#include "game/shell/CursorManager.h"
#include "wendle/App.h"
#include "wendle/sound/MusicPlayer.h"

namespace tavik::quorvanel {

class App : public wendle::App, public AppServices {
public:
    App();
    ~App() override;

    // The language and the publisher folder, read once by the constructor
    // from "xml.pak"; start-up hands them on.
    const StartupValues& startup_values() const { return startup_; }
    CursorManager& cursor_manager() { return cursor_manager_; }
    void set_cursor(CursorKind kind) override { cursor_manager_.set_cursor(kind); }
    CursorKind cursor_kind() const override { return cursor_manager_.current_kind(); }
    wendle::MusicPlayer& music_player() override { return music_player_; }
    void set_pause_request(bool on) override { pause_request_ = on; }
    bool pause_request() const override { return pause_request_; }
    void apply_user_options() override;
    void start_background_patches(GameSession& session) override;

    // Stores the callback under the next id and answers the id.
    int add_shutdown_hook(std::function<void()> hook);
    void remove_shutdown_hook(int id);
    // Hands "options/@custom_cursor" to the cursor manager.
    void apply_custom_cursor_option() override;

    // Runs the hooks in ascending id order; an empty hook is skipped with a
    // log line, so shutdown always goes on to save the registry.
    void BeforeShutdownHook() override;
    void OnFocusLost() override;
    // The base's choice, and a full frame when the pointer left or entered
    // the window, so the image cursor goes or comes back at once.
    void ChooseCursor() override;
    // The image cursor over the frame while the pointer is in the window.
    void Redraw(int flag) override;
    bool UpdateApp() override;
    // The game's screen system (with the cursor control).
    std::unique_ptr<wendle::ScreenSystem> create_screen_system() override;
    // True when the screen stack is empty and no command is queued.
    bool screens_finished() override;

private:
    StartupValues startup_;
    CursorManager cursor_manager_;
    wendle::MusicPlayer music_player_;
    bool pause_request_ = false;
    bool cursor_in_window_ = false;
    int next_hook_id_ = 0;
    std::map<int, std::function<void()>> shutdown_hooks_;
};

// The game's application while one exists.
App* game_app();

// Music and sound volume (percent / 100), the screen mode and the image
// cursors of the user options (game/session/settings/GameSettings.h).
void apply_user_options(App& app);

} // namespace tavik::quorvanel
