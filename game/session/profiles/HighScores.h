// The high-score tables: per game mode at most 10 finished games (name, days,
// money) of every profile of the account, best first (fewer days, then more
// money), kept in profiles folder + "/" + mode + ".hs" and started from the
// language's default scores when that file is missing or unreadable.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::quorvanel {

class User;

// The largest table file read: the game writes a few hundred bytes, a larger
// file is damage (set aside unread).
inline constexpr std::uint64_t kHighScoreFileSizeLimit = 1 << 20;

struct HighScoreRecord {
    std::string name;
    int32_t days = -1;
    int32_t money = 0;
    // Stands for a game not finished yet; only ever read from a file.
    bool in_progress = false;
};

// int32 version 0, the name, days, money and the in-progress byte.
void write_high_score_record(io::OStream& stream, const HighScoreRecord& record);
void read_high_score_record(io::IStream& stream, HighScoreRecord& record);
// A table file's records: the count (after a -2 marker in newer files), then
// the records. A count beyond the bytes left fails the stream.
void read_high_score_records(io::IStream& stream, std::vector<HighScoreRecord>& records);

class HighScoreTable {
public:
    HighScoreTable();
    // Writes the file once more.
    ~HighScoreTable();
    HighScoreTable(const HighScoreTable&) = delete;
    HighScoreTable& operator=(const HighScoreTable&) = delete;

    // Reads the table file of the mode (copying an old-folder file first).
    // A missing file, or one that fails to load (a damaged one kept as
    // "<mode>.hs.bad", one that cannot be opened left as it is and the table
    // then without a file), gives the default scores, each added and so
    // written. The player is told of a file that failed.
    void load(const std::string& mode);
    // Writes the records through a temporary file; nothing without a file
    // name; a failure is told to the player once.
    void save() const;
    // Drops in-progress records of the same name, inserts the record after
    // every record it does not beat, cuts the table to max_count and saves.
    // The record's position, or -1 when it did not make the table.
    int32_t add(const HighScoreRecord& record);
    // Starting a new game writes the table.
    void on_new_game(const User* user);

    int32_t size() const { return static_cast<int32_t>(records_.size()); }
    // Raises "invalid vector<T> subscript" outside the table.
    const HighScoreRecord& at(int32_t index) const;
    int32_t max_count() const { return max_count_; }
    const std::string& file() const { return file_; }

private:
    void load_defaults(const std::string& mode);

    std::vector<HighScoreRecord> records_;
    int32_t max_count_ = 10;
    std::string file_;
};

// The table of the mode, made and loaded at the first call.
HighScoreTable& high_score_table(const std::string& mode);
// Shutdown: every table loaded during the run is written once more and freed.
void close_high_score_tables();

} // namespace tavik::quorvanel
