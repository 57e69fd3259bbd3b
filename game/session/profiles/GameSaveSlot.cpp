/*
 * Holds one Game in memory and moves it to and from a file named after its mode. new_game and load
 * fill game_ and name_ together, and save builds its path from name_, so the two must change as a
 * pair. load sorts a read into success, no file, damage or no access, and records in kept_path_ a
 * file it had to leave in place. save compares its path with that one before writing, and check
 * borrows load while the current Game waits aside.
 */
#include "game/session/profiles/GameSaveSlot.h"

#include <cerrno>
#include <utility>

#include "game/session/Game.h"
#include "game/session/SavedGame.h"
#include "platform/system/random.h"
#include "t/File.h"
#include "t/Log.h"
#include "t/SafeWrite.h"
#include "t/Stream.h"
#include "wendle/files/FileNotices.h"
#include "wendle/files/StreamFiles.h"

namespace tavik::quorvanel {

std::string game_file_path(const std::string& folder, const std::string& mode) {
    return folder + "/" + mode + ".game";
}

GameSaveSlot::GameSaveSlot(std::string folder, const GameMakers& makers)
    : folder_(std::move(folder)), makers_(makers) {}

GameSaveSlot::~GameSaveSlot() = default;

bool GameSaveSlot::exists(const std::string& mode) const {
    return tavik::file_exists(game_file_path(folder_, mode));
}

void GameSaveSlot::new_game(const std::string& mode) {
    name_ = mode;
    auto game = std::make_unique<Game>(mode, makers_);
    game_ = std::move(game);
}

bool GameSaveSlot::load(const std::string& mode) {
    name_ = mode;
    game_.reset();
    // The read fills this Game in place, so a failed read can leave it half filled; the end of the
    // function then drops it along with the name.
    game_ = std::make_unique<Game>(makers_);
    const std::string path = game_file_path(folder_, mode);
    std::string error;
    const wendle::StreamFileRead result = wendle::read_player_stream_file(
        path, kSavedGameSizeLimit, [this](io::IStream& in) { read_game(in, *game_); }, &error);
    if (result == wendle::StreamFileRead::read)
        return true;
    if (result != wendle::StreamFileRead::missing)
        log_text_entry(warning_log, "Saved game could not be read: ") << error << std::endl;
    if (result == wendle::StreamFileRead::damaged) {
        std::string kept;
        if (set_aside_bad_file(path, &kept)) {
            if (!kept.empty())
                wendle::add_file_notice(wendle::FileNoticeKind::set_aside, path, kept);
        } else {
            kept_path_ = path;
            wendle::add_file_notice(wendle::FileNoticeKind::not_opened, path);
        }
    } else if (result == wendle::StreamFileRead::not_opened) {
        // Not damage: the file stays where it is, and this slot never writes
        // over it.
        kept_path_ = path;
        wendle::add_file_notice(wendle::FileNoticeKind::not_opened, path);
    }
    name_.clear();
    game_.reset();
    return false;
}

bool GameSaveSlot::check(const std::string& mode) {
    if (!exists(mode))
        return true;
    // Reading a game draws no random numbers the play would miss.
    const uint32_t random = platform::rand_state();
    // load overwrites game_ and name_, so both are parked in locals and put back whatever load
    // returns. A kept_path_ set by load stays, so a later save still respects it.
    std::unique_ptr<Game> held = std::move(game_);
    std::string held_name = std::move(name_);
    const bool loaded = load(mode);
    game_ = std::move(held);
    name_ = std::move(held_name);
    platform::set_rand_state(random);
    return loaded;
}

bool GameSaveSlot::save() {
    if (!game_)
        return false;
    const std::string path = game_file_path(folder_, name_);
    // kept_path_ starts empty and a built path always ends in ".game", so this matches only after
    // a load left a file in place.
    if (path == kept_path_) {
        log_text_entry(warning_log, "Saved game not written over a file that could not be read: ")
            << path << std::endl;
        wendle::add_file_notice(wendle::FileNoticeKind::not_saved, path);
        return false;
    }
    bool written = false;
    int reason = 0;
    try {
        written = wendle::write_stream_file(path, [this](io::OStream& out) {
            out.exceptions(io::Stream::program_mask);
            write_game(out, *game_);
        });
        // errno is copied at once, because later calls such as logging may change it. After an
        // exception the reason stays 0.
        reason = errno;
    } catch (const std::exception& e) {
        log_text_entry(warning_log, "Saved game could not be written: ") << e.what() << std::endl;
        written = false;
    }
    if (!written)
        wendle::add_file_notice(wendle::FileNoticeKind::not_saved, path, {}, reason);
    return written;
}

void GameSaveSlot::clear() {
    name_.clear();
    game_.reset();
}

} // namespace tavik::quorvanel
