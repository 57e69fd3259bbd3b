/*
 * Keeps one bug loading screen in file-level state, next to a shown flag and a pending Escape.
 * Showing it packs the kinds, the farm and the resource holder into a work object, which the
 * general loading screen then steps through one kind at a time. That screen's callbacks change the
 * state, and callers read it through the two query functions.
 */
#include "game/screens/menus/BugsLoadingScreen.h"

#include <memory>
#include <utility>

#include "game/bugs/Bug.h"
#include "game/common/ResourceManager.h"
#include "game/farm/Farm.h"
#include "game/screens/menus/LoadingScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "wendle/App.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {

namespace {

std::shared_ptr<LoadingScreen> g_bugs_screen;
bool g_shown = false;
bool g_escape = false;

// One bug of each kind, built and dropped: its pictures stay in the game's
// image cache and the bug animation cache, both reached under their locks.
class BugKindsLoading : public LoadingWork {
public:
    BugKindsLoading(std::shared_ptr<ResourceManager> holder, std::set<std::string> kinds, Farm* farm)
        : holder_(std::move(holder)), kinds_(std::move(kinds)), next_(kinds_.begin()), farm_(farm) {}

    // Installs the holder captured when the screen was created, before any bug asks for its
    // pictures; a null holder leaves the current one in place.
    void begin() override {
        if (holder_)
            ResourceManager::set_holder(holder_);
    }
    float load_next() override {
        // Also covers an empty set, which would otherwise divide by zero below.
        if (next_ == kinds_.end())
            return 1.0f;
        {
            Bug bug(farm_);
            bug.become(*next_);
            bug.load_animations();
        }
        ++next_;
        ++count_;
        // The share of kinds done: with three kinds the calls return 0.33, 0.67 and 1.
        return float(count_) / float(kinds_.size());
    }

private:
    std::shared_ptr<ResourceManager> holder_;
    std::set<std::string> kinds_;
    // Must stay declared after kinds_: it is initialised from that set's begin().
    std::set<std::string>::const_iterator next_;
    // Not owned: the farm must outlive the loading.
    Farm* farm_;
    size_t count_ = 0;
};

} // namespace

void show_bugs_loading_screen(GameSession& session, const std::set<std::string>& bug_kinds) {
    Game* game = session.game();
    show_bugs_loading_screen(session, bug_kinds, game ? game->current_farm().get() : nullptr);
}

void show_bugs_loading_screen(GameSession& session, const std::set<std::string>& bug_kinds,
                              Farm* farm) {
    LoadingScreen::Settings settings;
    settings.ease_time = 5.0f;
    settings.first_progress = 0.33f;
    settings.follows_thread = false;
    settings.failure_raises = false;
    settings.failure_log_prefix = "Bug loading failed: ";
    settings.on_finished = [] { g_shown = false; };
    settings.on_deactivated = [] { g_bugs_screen.reset(); };
    settings.on_escape = [] { g_escape = true; };
    // Cleared before the push, so an Escape left from an earlier loading is not taken for one on
    // this screen.
    g_escape = false;
    g_bugs_screen = std::make_shared<LoadingScreen>(
        session, std::move(settings),
        std::make_unique<BugKindsLoading>(ResourceManager::holder(), bug_kinds, farm));
    if (wendle::ScreenSystem* screens = session.app().screen_system())
        screens->push(g_bugs_screen);
    g_shown = true;
}

bool bug_loading_screen_shown() { return g_shown; }

bool take_bug_loading_escape() {
    return std::exchange(g_escape, false);
}

void release_bugs_loading_screen() {
    g_bugs_screen.reset();
    g_shown = false;
    g_escape = false;
}

} // namespace tavik::quorvanel
