// High-score tables: ordering, the 10-record cut, the file layout, the
// default scores and damaged files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/session/game_fixture.h"
#include "game/session/profile_env.h"
#include "game/session/profiles/HighScores.h"
#include "t/Exception.h"
#include "t/SafeWrite.h"

namespace {

using tavik::quorvanel::HighScoreRecord;
using tavik::quorvanel::HighScoreTable;

// Runs HighScoreTable against real files: the helpers build a file's bytes by hand, a table loads
// them, and the tests compare the resulting order, the returned places and what is left on disk.
// Fewer days rank first, and for equal days more money does. A loaded table saves on add and again
// at its end, so scopes and the moment a file is read matter. Tests pick "adventure" when default
// scores should step in and "survival" when an empty table should stay empty.
HighScoreRecord rec(const std::string& name, int days, int money, bool in_progress = false) {
    HighScoreRecord r;
    r.name = name;
    r.days = days;
    r.money = money;
    r.in_progress = in_progress;
    return r;
}

// The stream header of a written file, taken from an empty stream.
std::string header() {
    game_test::Written w;
    return w.bytes();
}

// The record bytes: version 0, name, days, money, flag.
std::string record_bytes(const std::string& name, int days, int money, bool in_progress) {
    // Each Written begins with its own stream header, which is cut off here so that several
    // records can follow a single header.
    game_test::Written w;
    tavik::quorvanel::write_high_score_record(w.stream, rec(name, days, money, in_progress));
    return w.bytes().substr(header().size());
}

// Lowest byte first, whatever the machine's own order: 3400 is 0x0D48 and gives 48 0D 00 00. The
// unsigned cast lets negative markers such as -2 be split the same way.
std::string int32(int32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[static_cast<std::size_t>(i)] =
            static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
    return out;
}

class HighScoresTest : public qv_test::ProfilesTest {
protected:
    static std::string table_file(const std::string& mode = "adventure") {
        return profiles(mode + ".hs");
    }
    static std::vector<std::pair<int, int>> scores(const HighScoreTable& t) {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < t.size(); ++i)
            out.emplace_back(t.at(i).days, t.at(i).money);
        return out;
    }
    // A table over a file holding the given records ("survival" has no
    // default scores).
    static void write_table(const std::vector<HighScoreRecord>& records,
                            const std::string& mode = "survival") {
        // The count goes before the records, which are written in the order given; callers pass
        // them already ranked.
        std::string bytes = header() + int32(static_cast<int32_t>(records.size()));
        for (const HighScoreRecord& r : records)
            bytes += record_bytes(r.name, r.days, r.money, r.in_progress);
        qv_test::write_file(table_file(mode), bytes);
    }
};

TEST_F(HighScoresTest, AddPlacesAfterEveryRecordItDoesNotBeat) {
    write_table({rec("a", 20, 100), rec("b", 30, 600), rec("c", 30, 400), rec("d", 40, 0)});
    HighScoreTable t;
    t.load("survival");
    // 30 days with 500 loses to 20 days and to 30 days with 600 but beats 30 days with 400, hence
    // index 2.
    EXPECT_EQ(t.add(rec("new", 30, 500)), 2);
    EXPECT_EQ(scores(t), (std::vector<std::pair<int, int>>{
                             {20, 100}, {30, 600}, {30, 500}, {30, 400}, {40, 0}}));
    // An equal record goes after the one it equals.
    EXPECT_EQ(t.add(rec("same", 30, 500)), 3);
    EXPECT_EQ(t.at(2).name, "new");
    EXPECT_EQ(t.at(3).name, "same");
}

TEST_F(HighScoresTest, FullTableDropsTheWorstAndStillWrites) {
    std::vector<HighScoreRecord> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(rec("p" + std::to_string(i), 10 + i, 0));
    write_table(ten);
    HighScoreTable t;
    t.load("survival");
    // With the file gone, its return below shows that even a rejected add saves the table.
    std::filesystem::remove(table_file("survival"));
    // 50 days is behind all ten records (10 to 19 days), so the new one would be eleventh; it is
    // cut and -1 reported.
    EXPECT_EQ(t.add(rec("worse", 50, 0)), -1);
    EXPECT_EQ(t.size(), 10);
    EXPECT_TRUE(std::filesystem::exists(table_file("survival")));
    // 18 days with 5 money beats p8's 18 days with 0, so it takes index 8, p8 moves to 9 and p9
    // drops out.
    EXPECT_EQ(t.add(rec("better", 18, 5)), 8);
    EXPECT_EQ(t.size(), 10);
    EXPECT_EQ(t.at(8).name, "better");
    EXPECT_EQ(t.at(9).name, "p8");
}

TEST_F(HighScoresTest, TwelveRecordsLoadAndTheNextAddCutsToTen) {
    std::vector<HighScoreRecord> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(rec("p", 10 + i, 0));
    write_table(twelve);
    HighScoreTable t;
    t.load("survival");
    // Loading does not apply the limit; the add below makes thirteen and then drops three.
    EXPECT_EQ(t.size(), 12);
    t.add(rec("q", 1, 0));
    EXPECT_EQ(t.size(), 10);
}

TEST_F(HighScoresTest, OneRecordIsTheFortyFiveByteFile) {
    {
        HighScoreTable t;
        t.load("survival");
        ASSERT_EQ(t.size(), 0);
        EXPECT_FALSE(std::filesystem::exists(table_file("survival")));
        EXPECT_EQ(t.add(rec("abc", 12, 3400)), 0);
    }
    const std::string bytes = qv_test::read_file(table_file("survival"));
    ASSERT_EQ(bytes.size(), 45u);
    // After the 21 header bytes come count 1, version 0, name length 3, "abc", 12 days, 3400 money
    // and the flag: 4+4+4+3+4+4+1 = 24 bytes, 45 in all.
    EXPECT_EQ(bytes.substr(21),
              game_test::hex("01000000 00000000 03000000 616263 0C000000 480D0000 00"));
    EXPECT_FALSE(std::filesystem::exists(table_file("survival") + ".tmp"));
}

TEST_F(HighScoresTest, ReadsTheMinusTwoMarkerAndEmptyTables) {
    // -2 is not a count but a marker that the real count, here 3, comes next.
    qv_test::write_file(table_file("survival"),
                        header() + int32(-2) + int32(3) + record_bytes("x", 1, 2, false) +
                            record_bytes("y", 3, 4, true) + record_bytes("z", 5, 6, false));
    HighScoreTable t;
    t.load("survival");
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(t.at(1).name, "y");
    EXPECT_TRUE(t.at(1).in_progress);

    // An empty table in a file of the mode with default scores stays empty.
    qv_test::write_file(table_file(), header() + int32(0));
    HighScoreTable empty;
    // A count of 0 is a valid table, so the defaults do not replace it; they are for a missing or
    // damaged file.
    empty.load("adventure");
    EXPECT_EQ(empty.size(), 0);
}

TEST_F(HighScoresTest, InProgressRecordOfTheSameNameIsReplaced) {
    write_table({rec("ann", 5, 10, true), rec("bob", 6, 10, true), rec("ann", 7, 10, false)});
    HighScoreTable t;
    t.load("survival");
    // Only the record that matches both the name and the in-progress flag goes: Ann's finished 7
    // days and Bob's unfinished game stay, so the size is 3 again.
    t.add(rec("ann", 9, 0));
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(t.at(0).name, "bob");
    EXPECT_EQ(t.at(1).days, 7);
    EXPECT_EQ(t.at(2).days, 9);
}

TEST_F(HighScoresTest, MissingFileStartsFromTheDefaultScores) {
    HighScoreTable t;
    t.load("adventure");
    ASSERT_EQ(t.size(), 5);
    EXPECT_EQ(scores(t), (std::vector<std::pair<int, int>>{
                             {25, 700}, {25, 300}, {31, -5}, {40, 1200}, {40, 900}}));
    EXPECT_EQ(t.at(1).name, "Zo\xc3\xab");
    HighScoreTable again;
    again.load("adventure");
    EXPECT_EQ(scores(again), scores(t));
}

TEST_F(HighScoresTest, DamagedFileIsKeptAsideAndTheDefaultsUsed) {
    // In turn: a negative count that is not the -2 marker, fewer records than counted, a record
    // cut short, and a cut stream header.
    const std::vector<std::string> damaged = {
        header() + int32(-1),
        header() + int32(2) + record_bytes("x", 1, 2, false),
        header() + int32(1) + record_bytes("x", 1, 2, false).substr(0, 10),
        header().substr(0, 10),
    };
    for (const std::string& bytes : damaged) {
        qv_test::write_file(table_file(), bytes);
        HighScoreTable t;
        t.load("adventure");
        EXPECT_EQ(t.size(), 5);
        EXPECT_EQ(qv_test::read_file(table_file() + ".bad"), bytes);
        // Frees the name, so that the next round's copy is again found under plain ".bad".
        std::filesystem::remove(table_file() + ".bad");
    }
}

TEST_F(HighScoresTest, ADamagedFileIsKeptBesideAnEarlierKeptOne) {
    const std::string damaged = header() + int32(-1);
    qv_test::write_file(table_file(), damaged);
    // Writing a file inside makes ".bad" a folder that is not empty, so the damaged file has to
    // take the next name, ".bad.1".
    qv_test::write_file(table_file() + ".bad/inside", "a folder takes the name");
    {
        HighScoreTable t;
        t.load("adventure");
        EXPECT_EQ(t.size(), 5); // the default scores
    }
    EXPECT_EQ(qv_test::read_file(table_file() + ".bad.1"), damaged);
    EXPECT_EQ(qv_test::read_file(table_file() + ".bad/inside"), "a folder takes the name");
}

TEST_F(HighScoresTest, WithoutDefaultsTheTableStaysEmptyAndNothingIsWritten) {
    auto written = [] {
        const std::string folder = tavik::quorvanel::profiles_folder();
        // The folder may not exist yet, and is_empty would throw on a missing path, so existence
        // is tested first.
        return std::filesystem::exists(folder) && !std::filesystem::is_empty(folder);
    };
    {
        HighScoreTable t;
        t.load("survival");
        EXPECT_EQ(t.size(), 0);
        EXPECT_FALSE(written()) << "a load without defaults wrote a file";
    }
    // The table's end saves it, as any table's end does.
    std::filesystem::remove(table_file("survival"));
    // Without a load the table has no file name, so add works in memory only.
    HighScoreTable unloaded;
    unloaded.add(rec("x", 1, 1));
    EXPECT_EQ(unloaded.file(), "");
    EXPECT_FALSE(std::filesystem::exists(table_file("survival")));
}

TEST_F(HighScoresTest, OldFolderFileIsCopiedOnce) {
    qv_test::write_file(legacy("adventure.hs"),
                        header() + int32(1) + record_bytes("old", 3, 3, false));
    HighScoreTable t;
    t.load("adventure");
    ASSERT_EQ(t.size(), 1);
    EXPECT_EQ(t.at(0).name, "old");
    // The table is still alive, so this file comes from the load and not from the save at the
    // table's end.
    EXPECT_TRUE(std::filesystem::exists(table_file()));
}

TEST_F(HighScoresTest, AtOutsideTheTableRaises) {
    HighScoreTable t;
    // The table is empty, so 0 is already past its end.
    for (int index : {-1, 0}) {
        try {
            t.at(index);
            FAIL() << index;
        } catch (const tavik::Exception& e) {
            EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
        }
    }
}

TEST_F(HighScoresTest, FailedWriteKeepsThePreviousFile) {
    write_table({rec("a", 1, 1)});
    const std::string before = qv_test::read_file(table_file("survival"));
    HighScoreTable t;
    t.load("survival");
    // Returning true makes that step fail. It comes before the new bytes replace the old file,
    // which therefore stays whole.
    tavik::set_safe_write_hook([](tavik::SafeWriteStep step, const std::string&) {
        return step == tavik::SafeWriteStep::sync_temporary;
    });
    t.add(rec("b", 2, 2));
    // The hook is not tied to this table; left in place it would also fail later saves.
    tavik::set_safe_write_hook(nullptr);
    EXPECT_EQ(qv_test::read_file(table_file("survival")), before);
    EXPECT_FALSE(std::filesystem::exists(table_file("survival") + ".tmp"));
}

TEST_F(HighScoresTest, ASaveKilledAtAnyPointLeavesALoadableFile) {
    write_table({rec("first", 1, 1)});
    std::mt19937 random(23);
    std::uniform_int_distribution<int> delay_us(0, 4000);
    for (int round = 0; round < 300; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child never leaves this loop, so it cannot return into the test runner; only the
        // kill ends it.
        if (child == 0) {
            // Saves without end: every added record rewrites the file.
            HighScoreTable t;
            t.load("survival");
            for (int32_t i = 0;; ++i)
                t.add(rec("p" + std::to_string(i), i % 50, i));
        }
        // The varying wait lets the kill land at different moments, from before the child's load
        // to the middle of a save.
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;

        HighScoreTable back;
        back.load("survival");
        // "survival" has no defaults to hide a loss, so an empty table would mean that the records
        // were gone. Each round goes on from the file the last one left.
        ASSERT_GE(back.size(), 1) << "round " << round;
        ASSERT_FALSE(std::filesystem::exists(table_file("survival") + ".bad")) << "round " << round;
    }
}

} // namespace
