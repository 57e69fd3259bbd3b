#include "game/shell/AppMain.h"

#include <exception>
#include <limits>
#include <memory>

#include "game/common/DataFilePaths.h"
#include "game/common/ResourceManager.h"
#include "game/screens/menus/BugsLoadingScreen.h"
#include "game/screens/menus/CreditsScreen.h"
#include "game/screens/menus/MainMenuScreen.h"
#include "game/screens/menus/StartupScreens.h"
#include "game/session/GameSession.h"
#include "game/session/profiles/HighScores.h"
#include "game/session/profiles/PlayerFileNotices.h"
#include "game/session/profiles/ProfilePaths.h"
#include "game/session/settings/GameSettings.h"
#include "game/shell/App.h"
#include "game/shell/AppSessionScreens.h"
#include "game/shell/BackgroundPatchesDownloader.h"
#include "game/shell/Factories.h"
#include "paklib/PakInterface.h"
#include "platform/files/file.h"
#include "platform/files/folders.h"
#include "platform/system/shell.h"
#include "platform/system/system.h"
#include "platform/text/text.h"
#include "platform/window/session_end.h"
#include "platform/window/window.h"
#include "t/Log.h"
#include "t/Raise.h"
#include "t/SafeWrite.h"
#include "velk/app/VelkAppBase.h"
#include "velk/common/Common.h"
#include "velk/raster/SwTriangle.h"
#include "wendle/config/PathManager.h"
#include "wendle/config/Settings.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/statics/StaticText.h"
#include "wendle/patches/PatchFiles.h"
#include "wendle/patches/PatchScan.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/PropertyView.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {
namespace {

// The game's folder under the user's data folder.
constexpr const char* kGameFolder = "Tavishkorn/Quorvanel";

void load_property_files(App& app) {
    const std::string& id = app.startup_values().language_id;
    const std::string language = "xml/properties_" + id + ".xml";
    const std::string common = "xml/properties.xml";
    app.set_language_properties_file(language);
    app.set_common_properties_file(common);
    // Init registered the two managers before their files were known.
    if (wendle::PropertyManagerSelecter* selecter = wendle::property_manager_selecter()) {
        selecter->unregister_property_manager(wendle::kLangPropertyManagerId);
        selecter->register_property_manager(wendle::kLangPropertyManagerId, language);
        selecter->unregister_property_manager(wendle::kCommonPropertyManagerId);
        selecter->register_property_manager(wendle::kCommonPropertyManagerId, common);
    }
}

} // namespace

void remove_stale_player_temporaries() {
    std::string game_folder = Velk::GetUserDataFolder();
    while (game_folder.size() > 1 && game_folder.back() == '/')
        game_folder.pop_back();
    // Only the temporaries of the files the game writes in each folder: a
    // player's own file ending in ".tmp" is no write cut short.
    tavik::remove_stale_temporaries(game_folder, {"*.dmo"}); // session recordings
    tavik::remove_stale_temporaries(wendle::user_file_path("config"), {"*.cfg.xml"});
    // The registry file's folder is named like the game's.
    tavik::remove_stale_temporaries(platform::config_folder() + "/" + kGameFolder,
                                    {"registry.xml"});
    // Not the product folder as a whole: a patch download kept in its
    // patches folder for the next start is no write cut short.
    tavik::remove_stale_temporaries(
        profiles_folder(),
        {"users.id", "last_logged_user.dat", "*.hs", "*/user.dat", "*/*.game"});
}

std::string shipped_paks_problem(const std::string& folder) {
    for (const char* pak : {"xml.pak", "main.pak"}) {
        const std::string file = std::string("The game's file \"") + pak + "\" ";
        // Our own paks always carry their check value: one without it is
        // cut short or changed, however whole its directory looks.
        switch (paklib::CheckPakFile(folder + "/" + pak, paklib::PakCheck::kDemanded)) {
        case paklib::PakStatus::kGood:
            continue;
        case paklib::PakStatus::kMissing:
            return file + "is missing from " + folder + ". Please reinstall Quorvanel.";
        case paklib::PakStatus::kUnreadable:
            return file + "in " + folder + " cannot be read. Please reinstall Quorvanel.";
        case paklib::PakStatus::kDamaged:
            return file + "in " + folder + " is damaged. Please reinstall Quorvanel.";
        }
    }
    return {};
}

int app_main(HINSTANCE instance) {
    // 1. Log output comes back only through the log configuration file.
    set_log_threshold(kLogError | kLogWarning | kLogInfo, std::numeric_limits<int32_t>::min());
    // A playback works on a copy of the player's files, made before any of
    // them is read: what the replayed run saves never replaces them.
    if (Velk::CommandLinePlaysBack(platform::GetCommandLineW()))
        Velk::UsePlaybackCopy(kGameFolder);
    // 2. Static texts follow their property nodes (font, colour, size).
    wendle::set_static_text_property_binding(true);
    // 3. The application.
    auto app = std::make_unique<App>();
    app->mInstance = instance;
    // 4. File actions left by the last run's patch installs, before any pak is open.
    wendle::patches::apply_delayed_actions();
    // 5, 6. Configuration, the game's size and the screen mode; what befalls
    // the player's files is told to the player.
    install_player_file_notices();
    app->load_configuration();
    app->mWidth = 800;
    app->mHeight = 600;
    app->mWindowed = !full_screen_option();
    // 7. Window, device, sound.
    app->Init();
    // 8. Installed patches: their paks served, their XML merged.
    if (wendle::settings::use_patches().value())
        wendle::patches::check_installed_patches(app->startup_values().language_id);
    // 9. The program's icon on the main window's class.
    if (HICON icon = platform::LoadIconW(instance, 102); icon && app->mMainWindow) {
        platform::SetClassLongPtrW(app->mMainWindow, GCLP_HICON, reinterpret_cast<uintptr_t>(icon));
        platform::SetClassLongPtrW(app->mMainWindow, GCLP_HICONSM, reinterpret_cast<uintptr_t>(icon));
    }
    // 10, 11. The profile folders are the product's; the application handed
    // its publisher folder to the profile paths and the path postfix.
    Velk::SetAppDataSubfolder(std::string(kGameFolder) + "/");
    // What writes cut short left would otherwise stay until its file's next
    // save; one that a write of this run holds stays.
    remove_stale_player_temporaries();
    // 12, 13. Property files; the skins' files and language.
    load_property_files(*app);
    const std::string& language = app->startup_values().language_id;
    wendle::set_language_id(language);
    wendle::set_language_skin_file(skin_file_path());
    wendle::set_language_texts_file("xml/" + language + "/" + language + ".xml");
    wendle::set_resource_manifest("xml/resource.xml");
    wendle::set_screen_size(app->mWidth, app->mHeight);
    // 14, 15. The skins; with the load progress shown, "Common" loads behind
    // the start-up screens.
    if (wendle::settings::show_load_progress().value())
        wendle::create_skin(app->resManager.get());
    else
        wendle::load_skin(app->resManager.get(), "Common");
    wendle::set_common_skin_file("xml/common_skin.xml");
    wendle::create_common_skin(app->resManager.get());
    // The manifest is read: the memory limit keeps room for "Common" and the
    // largest screen group.
    app->fit_memory_limit_to_groups("Common");
    // 16. User options: volumes, screen mode, image cursors.
    apply_user_options(*app);
    // 17. The window's title is the language skin's.
    if (wendle::Skin* language_skin = wendle::skin()) {
        app->mTitle = language_skin->text("root/app/@title");
        if (app->mMainWindow)
            platform::SetWindowTextW(app->mMainWindow, app->mTitle.c_str());
    }
    // 18. Software triangles and the loose files beside the program.
    Velk::InitSwTriangleTable();
    paklib::ScanFolderFiles();
    // 19, 20. The game tables; without a property overlay the files close.
    if (wendle::PropertyManagerSelecter* selecter = wendle::property_manager_selecter()) {
        selecter->register_property_manager("vegetation", "xml/vegetation.xml");
        selecter->register_property_manager("bugs", "xml/bugs.xml");
        selecter->register_property_manager("product", "xml/product.xml");
        if (!wendle::settings::use_visual_property_holders().value())
            selecter->close_files();
    }
    // The developer registries of the property window, with cheats only.
    properties::make_developer_registries();
    // 21. The game session.
    auto session = std::make_unique<GameSession>(*app, game_makers(), std::make_unique<AppSessionScreens>());
    // A display that goes away (the desktop session ended, the window
    // killed from outside) ends the program from inside the window system:
    // what the end of a run saves is saved first.
    platform::set_display_lost_handler([&app = *app, &session = *session] {
        session.save_player_files();
        set_full_screen_option(!app.mWindowed);
        app.EndWithoutDisplay();
    });
    // 22. The loop, with a fatal error reported and the shutdown still run.
    int status = app->mShutdown && !app->mInitialized ? 1 : 0;
    try {
        if (wendle::settings::show_load_progress().value())
            show_logo_screen(*session);
        else
            show_main_menu(*session);
        app->music_player().load_playlist("data/music/menu_list.txt");
        app->music_player().play();
        app->Start();
    } catch (const std::exception& e) {
        t::report_error(e, 0, app->mMainWindow, nullptr);
        status = 1;
    }
    // 23. Shutdown; the patch installer reads the session until it stops.
    stop_background_patches_downloader();
    if (wendle::ScreenSystem* screens = app->screen_system())
        screens->clear();
    platform::set_display_lost_handler([&app = *app] {
        set_full_screen_option(!app.mWindowed);
        app.EndWithoutDisplay();
    });
    session.reset();
    release_logo_screen();
    release_loading_screen();
    release_bugs_loading_screen();
    release_main_menu();
    release_credits_screen();
    close_high_score_tables();
    // The mode the game ran in is the player's for the next start; a start
    // that found no display or device for any mode keeps the choice stored.
    if (app->mInitialized)
        set_full_screen_option(!app->mWindowed);
    ResourceManager::instance().clear();
    platform::set_display_lost_handler({});
    app.reset();
    // Saves that failed at the exit, told in the skin's words while it stays.
    show_player_file_notices(nullptr);
    wendle::destroy_skin();
    wendle::destroy_common_skin();
    if (platform::path_exists("homepage.url"))
        platform::ShellExecuteW(nullptr, nullptr, L"homepage.url", nullptr, nullptr, SW_SHOWNORMAL);
    return status;
}

} // namespace tavik::quorvanel
