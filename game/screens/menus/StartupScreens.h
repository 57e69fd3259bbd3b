// The start-up's screens: the publisher and developer logos, then the
// loading screen that loads the resource group "Common" on its own thread
// behind an eased bar, then the main menu. Each screen is kept in a global
// of this module while it is shown and dropped when it is deactivated; the
// release functions empty the globals at exit. Main thread only.
#pragma once

namespace tavik::quorvanel {

class GameSession;

// Switches to the logo screen: the pictures that "root/logo/publisher_large",
// "root/logo/publisher2_large" and "root/logo/developer_large" name by their
// "path" (below the data folder), in that order; a missing value or
// unreadable picture is skipped.
void show_logo_screen(GameSession& session);
// The end of the logos (also after a skip): pops the logo screen and shows
// the loading screen.
void on_logo_finished(GameSession& session);
// Switches to the start-up loading screen. Once "Common" is loaded and the
// bar is full it pops itself, opens the main menu and applies the user's
// cursor option. A failed load is raised at the screen's next step; session
// recording is suspended while the screen is stacked.
void show_loading_screen(GameSession& session);

void release_logo_screen();
void release_loading_screen();

} // namespace tavik::quorvanel
