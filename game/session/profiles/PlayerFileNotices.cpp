#include "game/session/profiles/PlayerFileNotices.h"

#include <cerrno>
#include <memory>

#include "game/session/GameSession.h"
#include "game/session/SessionScreens.h"
#include "platform/files/registry.h"
#include "platform/text/text.h"
#include "platform/window/msgbox.h"
#include "t/TextParameters.h"
#include "wendle/App.h"
#include "wendle/gui/skin/Skin.h"

namespace tavik::quorvanel {
namespace {

constexpr const char* kTexts = "root/player_files/@";

// The language text; without a skin the path itself, with the parameters
// put in.
std::wstring language_text(const std::string& path, const TextParameters& parameters = {}) {
    if (wendle::Skin* skin = wendle::skin())
        return parameters.empty() ? skin->text(path) : skin->text_with_parameters(path, parameters);
    std::wstring text(path.begin(), path.end());
    apply_text_parameters(parameters, text);
    return text;
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The language text naming what the file holds for the player.
std::string what_key(const std::string& file) {
    const std::string name = file.substr(file.rfind('/') + 1);
    if (ends_with(name, ".game"))
        return "game";
    if (name == "user.dat")
        return "profile";
    if (name == "users.id")
        return "players";
    if (name == "last_logged_user.dat")
        return "last_player";
    if (ends_with(name, ".hs"))
        return "scores";
    if (ends_with(name, "_user.cfg.xml"))
        return "options";
    if (ends_with(name, ".cfg.xml"))
        return "configuration";
    if (name == "registry.xml")
        return "settings";
    return "file";
}

// The text of the notice; a failed save names its cause, so that the player
// knows whether to make room, allow the game to write or move a folder away.
const char* text_key(const wendle::FileNotice& notice) {
    switch (notice.kind) {
    case wendle::FileNoticeKind::set_aside:
        return "set_aside";
    case wendle::FileNoticeKind::not_opened:
        return "not_opened";
    case wendle::FileNoticeKind::unread_values:
        return "unread_values";
    case wendle::FileNoticeKind::not_saved:
        break;
    }
    switch (notice.cause) {
    case wendle::SaveFailure::no_room:
        return "not_saved_no_room";
    case wendle::SaveFailure::not_allowed:
        return "not_saved_not_allowed";
    case wendle::SaveFailure::in_the_way:
        // Something at the file's own name, or a folder of its path that is
        // none.
        return notice.obstacle == notice.file ? "not_saved_in_the_way" : "not_saved_blocked";
    case wendle::SaveFailure::too_large:
        return "not_saved_too_large";
    case wendle::SaveFailure::unknown:
        break;
    }
    return "not_saved";
}

} // namespace

std::wstring player_file_notices_text(const std::vector<wendle::FileNotice>& notices) {
    std::wstring text;
    for (const wendle::FileNotice& notice : notices) {
        TextParameters parameters;
        set_text_parameter(parameters, L"%what%",
                           language_text(std::string(kTexts) + what_key(notice.file)));
        set_text_parameter(parameters, L"%file%", platform::utf8_to_wide(notice.file));
        set_text_parameter(parameters, L"%kept%", platform::utf8_to_wide(notice.kept));
        set_text_parameter(parameters, L"%values%", platform::utf8_to_wide(notice.values));
        set_text_parameter(parameters, L"%obstacle%", platform::utf8_to_wide(notice.obstacle));
        if (!text.empty())
            text += L"\n\n";
        text += language_text(std::string(kTexts) + text_key(notice), parameters);
    }
    return text;
}

bool show_player_file_notices(GameSession* session) {
    const std::vector<wendle::FileNotice> notices = wendle::take_file_notices();
    if (notices.empty())
        return false;
    const std::wstring text = player_file_notices_text(notices);
    SessionScreens* screens = session ? session->screens() : nullptr;
    const bool on_screen = screens && screens->can_show_message(session->app());
    if (on_screen)
        screens->show_message(session->app(), text);
    // Without screens the program's own box tells it; a run without a
    // display also has the box's log line and stderr for the screen's text.
    if (!on_screen || platform::is_headless())
        platform::message_box(nullptr, platform::wide_to_utf8(text),
                              platform::wide_to_utf8(language_text("root/app/@title")),
                              platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return true;
}

void install_player_file_notices() {
    platform::set_registry_file_sink(
        [](platform::RegistryFileEvent event, const std::string& path, const std::string& kept) {
            switch (event) {
            case platform::RegistryFileEvent::set_aside:
                wendle::add_file_notice(wendle::FileNoticeKind::set_aside, path, kept);
                break;
            case platform::RegistryFileEvent::not_opened:
                wendle::add_file_notice(wendle::FileNoticeKind::not_opened, path);
                break;
            case platform::RegistryFileEvent::not_saved:
                // Told straight after the failed write: its reason still stands.
                wendle::add_file_notice(wendle::FileNoticeKind::not_saved, path, {}, errno);
                break;
            }
        });
}

} // namespace tavik::quorvanel
