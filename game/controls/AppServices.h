// What the game's screens and controls ask of the application they run in:
// the pointer's cursor, the music player, the pause request that focus loss
// and the space key set, the user options applied again, and the patch
// installer started with the main menu. The shell's application implements
// it; the view stands below the shell and reaches it only through this. A
// framework application of another kind (a test's) has none of it: the
// lookups answer null and the view goes on without.
#pragma once
#include "game/common/CursorKind.h"

namespace tavik::wendle {
class App;
class MusicPlayer;
} // namespace tavik::wendle

namespace tavik::quorvanel {

class GameSession;

class AppServices {
public:
    // Shows a kind of cursor: nothing when it is already shown.
    virtual void set_cursor(CursorKind kind) = 0;
    virtual CursorKind cursor_kind() const = 0;
    virtual wendle::MusicPlayer& music_player() = 0;
    virtual void set_pause_request(bool on) = 0;
    virtual bool pause_request() const = 0;
    // Hands "options/@custom_cursor" to the cursors.
    virtual void apply_custom_cursor_option() = 0;
    // Music and sound volume, the screen mode and the image cursors of the
    // user options.
    virtual void apply_user_options() = 0;
    // With "game/@use_auto_patches_updates" on, starts the process's patch
    // installer once.
    virtual void start_background_patches(GameSession& session) = 0;

protected:
    ~AppServices() = default;
};

// The services of `app`, or null where it is no game application.
AppServices* app_services(wendle::App& app);
// The services of the running application, or null.
AppServices* app_services();

} // namespace tavik::quorvanel
