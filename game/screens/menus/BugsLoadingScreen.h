// The bug loading screen: pushed over the day's play screen when a bug kind
// of the day is not cached yet, it builds one bug of each kind on its own
// thread so that their pictures enter the caches before the day starts, and
// closes itself. Its bar fills in a fixed number of steps (step / 5 s each)
// whatever the thread does, so the day starts at the same update in a replay;
// at a full bar the main thread waits for the thread, and that wait is not
// game time. A failed bug is logged and the screen closes as usual. Escape
// while it loads fills the bar and is kept for the day's screen, which opens
// its game menu as soon as the day shows: the player's first Escape after
// starting the day is never lost.
#pragma once
#include <set>
#include <string>

namespace tavik::quorvanel {

class Farm;
class GameSession;

// Pushes the screen for the kinds and sets the shown flag. The bugs are
// built for the farm of the game's current location.
void show_bugs_loading_screen(GameSession& session, const std::set<std::string>& bug_kinds);
// The same for the given farm.
void show_bugs_loading_screen(GameSession& session, const std::set<std::string>& bug_kinds,
                              Farm* farm);
// True from the push until the screen closes itself.
bool bug_loading_screen_shown();
// Whether Escape was pressed on the screen since it was pushed; answering
// true clears it.
bool take_bug_loading_escape();
// Drops the screen (at exit); it counts as closed from then on.
void release_bugs_loading_screen();

} // namespace tavik::quorvanel
