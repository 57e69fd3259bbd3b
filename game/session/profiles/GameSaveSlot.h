// Where one user's game lives: the Game being played and the folder of its
// saved file folder + "/" + mode + ".game". A save never destroys the last
// good file (it is written to "<file>.tmp" and renamed over it); a file read
// and found damaged is renamed to "<file>.bad" (".bad.1", ... beside an
// earlier one) so that it is not offered again while its bytes survive, and a
// file that cannot be opened is left where it is. The player is told of both
// and of a failed save (wendle/files/FileNotices.h).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "game/session/GameMakers.h"

namespace tavik::quorvanel {

class Game;

// The largest saved game read: the game writes tens of kilobytes, a larger
// file is damage (set aside unread, like any other damage).
inline constexpr std::uint64_t kSavedGameSizeLimit = 8 << 20;

// folder + "/" + mode + ".game".
std::string game_file_path(const std::string& folder, const std::string& mode);

class GameSaveSlot {
public:
    // Every Game the slot makes or reads is made with the makers.
    GameSaveSlot(std::string folder, const GameMakers& makers);
    // Frees the Game without saving it.
    ~GameSaveSlot();
    GameSaveSlot(const GameSaveSlot&) = delete;
    GameSaveSlot& operator=(const GameSaveSlot&) = delete;

    Game* game() const { return game_.get(); }
    bool has_game() const { return game_ != nullptr; }
    const std::string& name() const { return name_; }
    const std::string& folder() const { return folder_; }

    // True when the saved file of the mode exists.
    bool exists(const std::string& mode) const;
    // A new Game of the mode replaces the held one; nothing is written.
    void new_game(const std::string& mode);
    // Reads the mode's saved file into a new Game. A file read and found
    // damaged is set aside as "<file>.bad"; one that cannot be opened
    // (permission, a folder in its place, an input/output error) stays where
    // it is. Either way the name is cleared, no Game is held, and a file that
    // was not set aside is never written over by this slot. True when a Game
    // is held afterwards.
    bool load(const std::string& mode);
    // Reads the mode's saved file, if there is one, as load does (setting a
    // damaged one aside), keeping the held Game and the random state. True
    // when there is no file or it reads whole.
    bool check(const std::string& mode);
    // Writes the held Game (nothing without one), creating missing folders.
    // A failure keeps the previous file and the Game and is told to the
    // player; false then.
    bool save();
    // Drops the Game and the name; the file stays.
    void clear();

private:
    std::string folder_;
    GameMakers makers_;
    std::unique_ptr<Game> game_;
    std::string name_;
    std::string kept_path_; // a damaged file that could not be set aside
};

} // namespace tavik::quorvanel
