/*
 * Loads, holds and saves one game at a time, with name_ deciding which file save writes. A load
 * that fails leaves no game and no name, so a following save does nothing. kept_path_ links the
 * two: load records a bad file it could not move, and save refuses that path.
 */
#include "game/GameSaveSlot.h"

#include <utility>

#include "game/Game.h"
#include "game/SavedGame.h"
#include "wendle/StreamFiles.h"
#include "t/File.h"
#include "t/FileStream.h"
#include "t/Log.h"
#include "wendle/SafeWrite.h"

namespace tavik::quorvanel {

std::string game_file_path(const std::string& folder, const std::string& mode) {
    return folder + "/" + mode + ".game";
}

GameSaveSlot::GameSaveSlot(std::string folder) : folder_(std::move(folder)) {}

GameSaveSlot::~GameSaveSlot() = default;

bool GameSaveSlot::exists(const std::string& mode) const {
    return tavik::file_exists(game_file_path(folder_, mode));
}

void GameSaveSlot::new_game(const std::string& mode) {
    name_ = mode;
    auto game = std::make_unique<Game>(mode);
    game_ = std::move(game);
}

bool GameSaveSlot::load(const std::string& mode) {
    name_ = mode;
    // The old game goes first, so a failed load cannot leave it in play.
    game_.reset();
    game_ = std::make_unique<Game>();
    const std::string path = game_file_path(folder_, mode);
    bool loaded = false;
    try {
        io::IFStream in(path, kOpenRead | kOpenBinary, io::Stream::program_mask);
        if (in.good()) {
            read_game(in, *game_);
            // A read that only marks the stream as failed counts as a failure too, just like an
            // exception.
            loaded = !in.fail();
            in.close();
        }
    } catch (const std::exception& e) {
        log_text_entry(warning_log, "Saved game could not be read: ") << e.what() << std::endl;
        loaded = false;
    }
    // A missing file also ends here, but there is nothing to set aside.
    if (!loaded) {
        // A damaged file that could not be set aside is never written over.
        if (tavik::file_exists(path) && !wendle::set_aside_bad_file(path))
            kept_path_ = path;
        name_.clear();
        game_.reset();
    }
    return game_ != nullptr;
}

bool GameSaveSlot::save() {
    if (!game_)
        return false;
    const std::string path = game_file_path(folder_, name_);
    // This also stops a new game of the same mode from replacing the damaged file.
    if (path == kept_path_) {
        log_text_entry(warning_log, "Saved game not written over a damaged file: ")
            << path << std::endl;
        return false;
    }
    bool written = false;
    try {
        written = wendle::write_stream_file(path, [this](io::OStream& out) {
            // Makes the stream throw on the errors the mask selects, so write_game stops at the
            // first of them.
            out.exceptions(io::Stream::program_mask);
            write_game(out, *game_);
        });
    } catch (const std::exception& e) {
        log_text_entry(warning_log, "Saved game could not be written: ") << e.what() << std::endl;
        written = false;
    }
    if (!written)
        log_text_entry(warning_log, "Saved game not written, the previous file is kept: ")
            << path << std::endl;
    return written;
}

void GameSaveSlot::clear() {
    name_.clear();
    game_.reset();
}

} // namespace tavik::quorvanel
