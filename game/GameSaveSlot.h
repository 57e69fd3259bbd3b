// Where one user's game lives: the Game being played and the folder of its
// saved file folder + "/" + mode + ".game". A save never destroys the last
// good file (it is written to "<file>.tmp" and renamed over it); a file that
// fails to load is renamed to "<file>.bad" so that it is not offered again
// while its bytes survive.
#pragma once
#include <memory>
#include <string>

namespace tavik::quorvanel {

class Game;

// folder + "/" + mode + ".game".
std::string game_file_path(const std::string& folder, const std::string& mode);

class GameSaveSlot {
public:
    explicit GameSaveSlot(std::string folder);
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
    // Reads the mode's saved file into a new Game. On any failure the file is
    // set aside as "<file>.bad" (with a warning in the log), the name is
    // cleared and no Game is held; a file that could not be set aside is
    // never written over by this slot. True when a Game is held afterwards.
    bool load(const std::string& mode);
    // Writes the held Game (nothing without one), creating missing folders.
    // A failure keeps the previous file and the Game and logs a warning;
    // false then.
    bool save();
    // Drops the Game and the name; the file stays.
    void clear();

private:
    std::string folder_;
    std::unique_ptr<Game> game_;
    std::string name_;
    std::string kept_path_; // a damaged file that could not be set aside
};

} // namespace tavik::quorvanel
