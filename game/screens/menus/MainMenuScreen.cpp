/*
 * Builds the main menu and connects its buttons to starting a game, opening child screens and
 * changing the user. One shared pointer inside a function holds the current menu: show_main_menu
 * fills it and switches to the screen, and release_main_menu empties it. Child screens are kept in
 * members while they are open, and on_activated lets go of them when the menu is active again.
 * That method also settles which user is playing, so on_change_user only has to clear the
 * session's user and push the selection screen.
 */
#include "game/screens/menus/MainMenuScreen.h"

#include "game/common/ResourceManager.h"
#include "game/controls/AppServices.h"
#include "game/controls/ScreenTexts.h"
#include "game/screens/menus/CreditsScreen.h"
#include "game/screens/menus/HighScoresScreen.h"
#include "game/screens/menus/OptionsScreen.h"
#include "game/screens/menus/SelectUserScreen.h"
#include "game/session/GameSession.h"
#include "game/session/profiles/HighScores.h"
#include "game/session/profiles/PlayerFileNotices.h"
#include "game/session/profiles/UserProfiles.h"
#include "platform/files/file.h"
#include "platform/system/shell.h"
#include "platform/window/window.h"
#include "t/File.h"
#include "velk/app/VelkAppBase.h"
#include "wendle/App.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/statics/StaticImage.h"
#include "wendle/gui/statics/StaticText.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {

namespace {

constexpr const char* kPath = "root/main_menu";

std::shared_ptr<MainMenuScreen>& main_menu_global() {
    // Created on first use, so no order of static initialisation matters. Unless release_main_menu
    // is called, the screen is kept until the program's static objects are destroyed.
    static std::shared_ptr<MainMenuScreen> screen;
    return screen;
}

} // namespace

MainMenuScreen::MainMenuScreen(GameSession& session)
    : QvBasicScreen(session.app().screen_system(), kPath), session_(session) {
    const std::string path = kPath;
    auto button = [&](const char* name, const char* style) {
        return std::make_unique<wendle::StringButton>(control(), path + name, style, nullptr);
    };
    adventure_ = button("/adventure", "root/button_styles/menu");
    options_ = button("/options", "root/button_styles/menu");
    high_scores_ = button("/highscores", "root/button_styles/menu");
    exit_ = button("/exit", "root/button_styles/menu");
    version_ = button("/version", "root/button_styles/version");
    change_user_ = button("/logoff", "root/button_styles/normal");
    logo_ = std::make_unique<wendle::StaticImage>(control(), path + "/logo");
    // Added after the banner, so that it is drawn over it.
    title_ = std::make_unique<wendle::StaticText>(control(), path + "/title");
    title_->set_text(skin_text("root/main_menu/@title"));
    // The name stands in the middle of its banner, however long a language
    // makes it.
    title_->text_spot().set_text_alignment(1);
    title_->text_spot().set_vertical_alignment(1);

    // The services may be absent; the menu then works without background patches.
    if (AppServices* services = app_services(session.app()))
        services->start_background_patches(session);
    logo_->set_image(ResourceManager::instance().get_image("main_menu", "data/main_menu/logo"));

    adventure_->set_on_click([this] { on_adventure(); });
    adventure_->set_text(skin_text("root/button/game_adventure/@label"));
    options_->set_on_click([this] { on_options(); });
    options_->set_text(skin_text("root/button/options/@label"));
    exit_->set_on_click([this] { on_exit(); });
    exit_->set_text(skin_text("root/button/menu_exit/@label"));
    high_scores_->set_on_click([this] { on_high_scores(); });
    high_scores_->set_text(skin_text("root/button/menu_highscores/@label"));
    version_->set_on_click([this] { on_version(); });
    version_->set_text(ansi_to_wstring(session.app().mProductVersion));
    // This button gets its text in on_activated, because the text contains the user's name and the
    // user can change while the menu exists.
    change_user_->set_on_click([this] { on_change_user(); });

    control()->set_dimensions({session.app().mWidth, session.app().mHeight});
}

MainMenuScreen::~MainMenuScreen() = default;

void MainMenuScreen::on_activated() {
    QvBasicScreen::on_activated();
    // Activation means that no child screen is on top any more, so the references to them can go
    // before a new one may be made below.
    select_user_.reset();
    options_screen_.reset();
    high_scores_screen_.reset();
    if (session_.has_user()) {
        TextParameters parameters;
        set_text_parameter(parameters, L"%name%", ansi_to_wstring(session_.user()->name()));
        change_user_->set_text(skin_text("root/main_change_user/@text", parameters) + L"\n" +
                               skin_text("root/main_change_user/@text2", parameters));
        change_user_->set_visible(true);
        if (session_.exit_requested()) {
            // Cleared before the game is closed, so the request is acted on once and a later
            // activation does not close it again.
            session_.set_exit_requested(false);
            session_.close_game();
        }
        session_.check_player_files();
        show_player_file_notices(&session_);
    } else {
        // Reached at the start without a user, and again if the selection screen goes away without
        // one being set, so the menu cannot be used until a user exists.
        select_user_ = std::make_shared<SelectUserScreen>(session_, true);
        push_screen(select_user_);
        change_user_->set_visible(false);
    }
}

void MainMenuScreen::load_background(Velk::Graphics&) {
    // Paired with drop_background in on_hide, so the picture is held only while the menu can be
    // seen.
    load_background_once("data/main_menu/main_menu_background", background_);
}

void MainMenuScreen::on_hide() {
    QvBasicScreen::on_hide();
    drop_background(background_);
}

void MainMenuScreen::on_adventure() {
    session_.play("adventure");
}

void MainMenuScreen::on_options() {
    options_screen_ = std::make_shared<OptionsScreen>(session_);
    push_screen(options_screen_);
}

void MainMenuScreen::on_high_scores() {
    HighScoreRecord none;
    none.name = "";
    // Days of -1 marks the record as no result, and the highlight of -1 below selects no row.
    // Together they make the dialog show the plain table, without an out line.
    none.days = -1;
    none.money = 0;
    high_scores_screen_ = std::make_shared<HighScoresScreen>(session_.app(), "adventure", -1, none);
    push_screen(high_scores_screen_);
}

void MainMenuScreen::on_exit() {
    pop_top();
}

void MainMenuScreen::on_version() {
    show_credits(session_);
}

void MainMenuScreen::on_change_user() {
    // Saving comes first, while the session still has its user. The user is cleared before the
    // push so that coming back without a choice leads on_activated to ask again.
    session_.save();
    session_.set_user(nullptr);
    select_user_ = std::make_shared<SelectUserScreen>(session_, false);
    push_screen(select_user_);
}

void MainMenuScreen::open_website() {
    // The path is relative, so the file is looked for in the current directory; if it is not
    // there, nothing happens.
    if (platform::path_exists("website.url"))
        platform::ShellExecuteW(nullptr, nullptr, L"website.url", nullptr, nullptr, SW_SHOWNORMAL);
}

void show_main_menu(GameSession& session) {
    // The new menu is fully built before it replaces the old pointer, so main_menu_screen still
    // returns the previous one, or null, while the constructor runs.
    main_menu_global() = std::make_shared<MainMenuScreen>(session);
    if (wendle::ScreenSystem* system = session.app().screen_system())
        system->switch_to(main_menu_global());
}

void release_main_menu() {
    // Drops this reference only; the screen lives on for as long as another owner holds it.
    main_menu_global().reset();
}

MainMenuScreen* main_menu_screen() {
    // The pointer does not own the screen. It is null before the first show_main_menu and after
    // release_main_menu, so callers have to check it and should not keep it.
    return main_menu_global().get();
}

} // namespace tavik::quorvanel
