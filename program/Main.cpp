// The program entry of Quorvanel. Its static objects are built before main
// runs: the factories of the game's saved classes (so a saved game can be
// read before any start-up code has run) and the game's log channel.
#include "game/shell/AppMain.h"
#include "game/shell/Factories.h"
#include "platform/files/folders.h"
#include "platform/system/quit_signals.h"
#include "platform/system/system.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"
#include "t/Log.h"
#include "velk/crash/CrashHandler.h"

#ifdef QV_PROGRAM_ICON
#include "program_icon.h" // made by the content build from content/icon.svg
#endif

namespace {

struct StartupRegistrations {
    StartupRegistrations() { tavik::quorvanel::register_game_factories(); }
} startup_registrations;

// The crash catcher: fault signals and uncaught exceptions end in a report.
Velk::CrashHandlerInstaller crash_catcher;

tavik::Logger main_log("Quorvanel.Main", tavik::kLogInfo, 0);

} // namespace

namespace {

int run_program(int argc, char** argv) {
    // A quit signal from the first line on ends the start, and closes a box
    // that is up with its default answer.
    platform::install_quit_signals();
    // Without its data the game cannot start: the player is told which file
    // to mend before anything is made or written.
    const std::string problem = tavik::quorvanel::shipped_paks_problem(platform::executable_folder());
    if (!problem.empty()) {
        main_log.open_entry() << problem << "\n";
        // Ended so whatever closes the box.
        platform::quit_ends_start_with(1);
        platform::message_box(nullptr, problem, "Quorvanel", platform::MB_OK | platform::MB_ICONHAND);
        return 1;
    }
    platform::set_command_line(argc, argv);
#ifdef QV_PROGRAM_ICON
    platform::set_program_icon(program_icon, program_icon_width, program_icon_height);
#endif
    return tavik::quorvanel::app_main(nullptr);
}

} // namespace

#ifdef QV_E2E_HARNESS
// The end-to-end test build: its harness runs the program (tests/e2e/harness).
int qv_harness_main(int argc, char** argv, int (*run)(int, char**));
int main(int argc, char** argv) { return qv_harness_main(argc, argv, run_program); }
#else
int main(int argc, char** argv) { return run_program(argc, argv); }
#endif
