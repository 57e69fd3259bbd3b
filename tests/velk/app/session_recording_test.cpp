// The session recording without a window: the bits of every record, the
// playback pass and its update gate against a double of the widget manager,
// the recording file and its checks, value synchronisation and the
// playback controls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/system/random.h"
#include "support/named_pipe.h"
#include "t/SafeWrite.h"
#include "velk/app/SessionRecording.h"
#include "velk/common/Common.h"

namespace fs = std::filesystem;
using Velk::SessionRecording;

namespace {

// Copies only the first GetDataSize() bytes, so comparisons cover the recorded stream and nothing
// else that `data` may hold.
std::vector<uint8_t> bytes_of(const Velk::Buffer& b) {
    return std::vector<uint8_t>(b.data.begin(), b.data.begin() + b.GetDataSize());
}

// Collects what the playback pass hands on, with the update it came at.
struct WidgetsDouble : Velk::RecordingPlayer {
    // Calls in arrival order, each as "update:text". One list for every kind of call lets a test
    // check the order across mouse, keyboard and window events as well as the update.
    std::vector<std::string> calls;
    // Points at the player's own counter, so the prefix is the update current at the moment of the
    // call. It must be set before the first playback pass because add() dereferences it unchecked;
    // play() sets it, and tests with their own loop do so themselves.
    int* update = nullptr;
    void add(const std::string& text) { calls.push_back(std::to_string(*update) + ":" + text); }
    void ReplayMouseMove(int x, int y) override { add("move " + xy(x, y)); }
    void ReplayMouseDown(int x, int y, int b) override { add("down " + xy(x, y) + " " + std::to_string(b)); }
    void ReplayMouseUp(int x, int y, int b) override { add("up " + xy(x, y) + " " + std::to_string(b)); }
    void ReplayActivation(bool a) override { add(a ? "active" : "inactive"); }
    void ReplayMinimised(bool m) override { add(m ? "minimised" : "restored"); }
    void ReplayKeyDown(int k) override { add("keydown " + std::to_string(k)); }
    void ReplayKeyUp(int k) override { add("keyup " + std::to_string(k)); }
    void ReplayCharacter(wchar_t c) override { add("char " + std::to_string(int(c))); }
    void ReplayClose() override { add("close"); }
    void ReplayMouseEntered() override { add("entered"); }
    void ReplayMouseLeft(int x, int y) override { add("left " + xy(x, y)); }
    void ReplayWheel(int c) override { add("wheel " + std::to_string(c)); }
    void ReplayScreenState(const Velk::RecordedScreenState& s) override {
        add("screen " + std::to_string(s.width) + "x" + std::to_string(s.height));
    }
    void ReplayHover(int x, int y) override { add("hover " + xy(x, y)); }
    void ReplayMouseLeave() override { add("leave"); }
    static std::string xy(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
};

// A recorder at update `at` (the previous record at update `last`).
struct Recorder {
    // The counter and the last recorded update are set directly, so a test can choose the gap its
    // first record has to encode without running any updates: Recorder(40, 0) starts with a gap of
    // 40.
    SessionRecording rec;
    Recorder(int at = 0, int last = 0) {
        rec.recording = true;
        rec.UpdateCount() = at;
        rec.lastRecordUpdate = last;
    }
};

// Runs the loop as the application does: the pass, then an update unless
// the gate holds it. Returns the updates performed.
int play(SessionRecording& rec, WidgetsDouble& widgets, int maxUpdates) {
    // Binds the double to this player's counter; the reference stays valid because the caller owns
    // both for the whole run.
    widgets.update = &rec.UpdateCount();
    int updates = 0;
    // A pass that finds another record due performs no update, so passes can outnumber updates.
    // The factor of 4 leaves room for that while still ending the loop if the gate never opens.
    for (int i = 0; i < maxUpdates * 4 && updates < maxUpdates; ++i) {
        rec.ReplayRecordedInput(widgets);
        // While the next record is due at the current update the counter must stand still, or that
        // record would be replayed one update late.
        if (!rec.IsNextRecordDue()) {
            ++rec.UpdateCount();
            ++updates;
        }
    }
    return updates;
}

// A player holding the recorder's stream (through the file bytes).
void load_into(SessionRecording& player, const SessionRecording& recorder) {
    std::vector<uint8_t> file = recorder.FileBytes("1.0");
    std::string error;
    // The player is marked as playing by hand, as the tests drive the passes themselves.
    player.playing = true;
    ASSERT_TRUE(player.LoadBytes(file.data(), file.size(), "1.0", "x.dmo", &error)) << error;
}

// Gives an empty vector when the file cannot be opened, the same result as for an empty file.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Lowest byte first, whatever the host's byte order: 0x42BEEF78 is appended as 78 EF BE 42.
void put_u32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

} // namespace

TEST(SessionRecordingRecords, BitsOfEachRecord) {
    struct Case {
        const char* what;
        // The current update and that of the previous record; their difference is the gap the
        // record must carry.
        int at, last;
        std::function<void(SessionRecording&)> write;
        std::vector<uint8_t> bytes;
        // The exact length in bits. The byte comparison alone would not show how many bits of the
        // last byte belong to the record.
        int bits;
    };
    const std::vector<Case> cases = {
        {"gap 40: two fillers, then gap 10 and an update mark", 40, 0,
         [](SessionRecording& r) { r.RecordUpdateMark(); }, {0xEF, 0xBF, 0xAF, 0x12}, 30},
        {"a move by (31, -31) is relative", 0, 0,
         [](SessionRecording& r) {
             // Relative moves are measured from the last recorded position: 131 - 100 = 31 and 69
             // - 100 = -31. After the gap and the kind bit comes one clear bit, then two signed
             // 6-bit offsets: 4 + 1 + 1 + 6 + 6 = 18 bits. -31 is stored as 33, its 6-bit two's
             // complement.
             r.lastMouseX = 100;
             r.lastMouseY = 100;
             r.RecordMouse(131, 69);
         },
         {0xD0, 0x17, 0x02}, 18},
        {"a left press at the last position is the button record alone", 0, 0,
         [](SessionRecording& r) {
             // With the pointer already at (5, 6), no move has to precede the press. The bit after
             // the kind bit is set here, where the relative move has it clear.
             r.lastMouseX = 5;
             r.lastMouseY = 6;
             r.RecordMouse(5, 6, 1, true);
         },
         {0xF0, 0x00}, 10},
        {"a 16 ms step at gap 3", 3, 0, [](SessionRecording& r) { r.RecordStep(16); },
         {0xE3, 0x42, 0x00, 0x00, 0x00, 0x00}, 42},
    };
    for (const Case& c : cases) {
        Recorder r(c.at, c.last);
        c.write(r.rec);
        EXPECT_EQ(bytes_of(r.rec.buffer), c.bytes) << c.what;
        EXPECT_EQ(r.rec.buffer.maxBitPos, c.bits) << c.what;
        // The recorder must move its reference update forward with each record, or the next gap
        // would count the same updates twice.
        EXPECT_EQ(r.rec.lastRecordUpdate, c.at) << c.what;
    }
}

TEST(SessionRecordingRecords, LargeMovesAndWheelNotches) {
    Recorder r;
    // An offset of 32 no longer takes the short form that 31 still fits, so the position is
    // written as absolute 12-bit coordinates: 10 + 12 + 12 = 34 bits.
    r.rec.RecordMouse(32, 0); // 34 bits: header, kind 0, type 0, x and y
    EXPECT_EQ(r.rec.buffer.maxBitPos, 34);
    // The fields have to be read in the order and widths they were written, starting from the
    // first bit.
    r.rec.buffer.RewindRead();
    EXPECT_EQ(r.rec.buffer.ReadBits(4), 0u);
    EXPECT_EQ(r.rec.buffer.ReadBits(1), 0u);
    EXPECT_EQ(r.rec.buffer.ReadBits(5), 0u);
    EXPECT_EQ(r.rec.buffer.ReadBits(12), 32u);
    EXPECT_EQ(r.rec.buffer.ReadBits(12), 0u);

    // 120 units make one notch, and the division drops the remainder towards zero: -240 gives -2
    // and 360 gives 3, while 100 and -119 give 0.
    for (auto [delta, clicks] : {std::pair{-240, -2}, {100, 0}, {360, 3}, {-119, 0}}) {
        Recorder w;
        w.rec.RecordWheel(delta);
        w.rec.buffer.RewindRead();
        // Skips the 10-bit header to reach the notch count.
        w.rec.buffer.ReadBits(10);
        // The count is a signed 8-bit value, so the read must extend its sign; otherwise -2 would
        // come back as 254.
        EXPECT_EQ(int32_t(w.rec.buffer.ReadBits(8, true)), clicks) << delta;
    }
    // Nothing is written while suspended or idle.
    Recorder s;
    s.rec.suspended = true;
    s.rec.RecordMouse(300, 300, 1, true);
    s.rec.RecordStep(5);
    SessionRecording idle;
    idle.RecordUpdateMark();
    EXPECT_EQ(s.rec.buffer.maxBitPos + idle.buffer.maxBitPos, 0);
}

TEST(SessionRecordingPlayback, ReplaysEveryRecordAtItsUpdate) {
    Recorder r;
    Velk::RecordedScreenState screen;
    screen.width = 800;
    screen.height = 600;
    // Written ahead of everything else because the player fetches it with ReadInitialScreenState
    // before its first pass. That is also why no "screen" call appears in the expected list.
    r.rec.RecordScreenState(screen);
    // What each update's messages record before the update mark.
    std::map<int, std::function<void(SessionRecording&)>> input = {
        {2, [](SessionRecording& s) { s.RecordMouse(10, 12); }},
        {3, [](SessionRecording& s) { s.RecordMouse(40, 12, 1, true); }},
        {4, [](SessionRecording& s) { s.RecordMouse(40, 12, 1, false); }},
        {7, [](SessionRecording& s) {
             s.RecordKeyDown(65);
             s.RecordCharacter(U'a');
             // A character outside the basic plane is recorded as two UTF-16 units. U+1F600
             // becomes 0xD83D and 0xDE00, which replay as the characters 55357 and 56832.
             s.RecordCharacter(U'\U0001F600');
             s.RecordKeyUp(65);
         }},
        {30, [](SessionRecording& s) {
             s.RecordWheel(-240);
             // From (40, 12) to (39, 44) the vertical offset is 32, so this move takes the
             // absolute form in the middle of a stream of relative ones. The button -1 must keep
             // its sign through the recording.
             s.RecordMouse(39, 44, -1, true);
             s.RecordActivation(false);
             s.RecordMinimised(true);
             s.RecordHover(7, 8);
             s.RecordMouseLeave();
             // No position is passed here; on playback the call receives the last replayed one,
             // hence "left 39,44".
             s.RecordMouseLeft();
             s.RecordMouseEntered();
         }},
        {41, [](SessionRecording& s) { s.RecordClose(); }},
    };
    // Each update records its messages, then its step, then its mark. The step has to come before
    // the mark, since playback needs it before performing that update.
    for (int u = 0; u <= 41; ++u) {
        r.rec.UpdateCount() = u;
        if (input.count(u))
            input[u](r.rec);
        // A different step for each update (10 at update 0, 51 at update 41) makes any shift by
        // one update show up in the comparison.
        r.rec.RecordStep(uint32_t(10 + u));
        r.rec.RecordUpdateMark();
    }

    SessionRecording p;
    load_into(p, r.rec);
    WidgetsDouble widgets;
    Velk::RecordedScreenState first;
    // Consumes the first record, so the loop below starts at the records that belong to the
    // updates.
    ASSERT_TRUE(p.ReadInitialScreenState(&first));
    EXPECT_EQ(first, screen);
    std::vector<int> steps;
    widgets.update = &p.UpdateCount();
    // The limit of 200 passes only guards against a playback that never ends; the loop is expected
    // to leave when `playing` becomes false.
    for (int i = 0; i < 200 && p.playing; ++i) {
        p.ReplayRecordedInput(widgets);
        // `playing` is tested again because the pass itself can reach the end of the stream, and
        // that last pass must not count as an update.
        if (p.playing && !p.IsNextRecordDue()) {
            // The step is taken after the pass that read it and before the counter moves on, so
            // steps[u] belongs to update u.
            steps.push_back(p.replayedStep);
            ++p.UpdateCount();
        }
    }
    const std::vector<std::string> expected = {
        "2:move 10,12", "3:move 40,12", "3:down 40,12 1", "4:up 40,12 1", "7:keydown 65",
        "7:char 97", "7:char 55357", "7:char 56832", "7:keyup 65", "30:wheel -2",
        "30:move 39,44", "30:down 39,44 -1", "30:inactive", "30:minimised", "30:hover 7,8",
        "30:leave", "30:left 39,44", "30:entered", "41:close"};
    EXPECT_EQ(widgets.calls, expected);
    // Every update ran with the step recorded before it, and the gate held
    // the updates where the recording had its marks.
    ASSERT_GE(steps.size(), 42u);
    for (int u = 0; u < 42; ++u)
        EXPECT_EQ(steps[size_t(u)], 10 + u) << u;
    EXPECT_FALSE(p.playing); // the end of the stream ends playback
}

TEST(SessionRecordingPlayback, PaddingAndCutStreamsEndAtTheLastWholeRecord) {
    // A move by (1, 1) is 18 bits: the last byte holds 6 padding bits.
    Recorder r;
    // The file stores the stream length in bytes, so the player gets 24 bits and cannot tell from
    // the length that only 18 were written. The 6 left over are too few for a 10-bit header and
    // must end playback without a call.
    r.rec.RecordMouse(1, 1);
    SessionRecording p;
    load_into(p, r.rec);
    WidgetsDouble widgets;
    play(p, widgets, 5);
    EXPECT_EQ(widgets.calls, std::vector<std::string>{"0:move 1,1"});
    EXPECT_FALSE(p.playing);

    struct Cut {
        const char* what;
        std::function<void(SessionRecording&)> write;
        // Counted from the start of the stream. The leading 28 bits are the whole first record
        // pair: a relative move of 18 bits and a press of 10.
        int keepBits; // the stream is cut to this many bits
    };
    const std::vector<Cut> cuts = {
        {"inside a move-to", [](SessionRecording& s) { s.RecordMouse(200, 200); }, 28 + 20},
        {"inside a step", [](SessionRecording& s) { s.RecordStep(9); }, 28 + 30},
        {"a registry read longer than the stream",
         [](SessionRecording& s) { s.RecordRegistryRead(true, 4, std::string(40, 'x')); }, 28 + 200},
        {"a value longer than the stream",
         [](SessionRecording& s) {
             Velk::Buffer b;
             b.WriteBytes("0123456789", 10);
             s.SyncBufferValue(b);
         },
         28 + 60},
    };
    for (const Cut& c : cuts) {
        Recorder w;
        w.rec.RecordMouse(3, 4, 1, true); // a whole record first
        c.write(w.rec);
        // The bit count and the bytes are shortened together so the buffer stays consistent when
        // the file is built from it. Rounding up keeps a partly used last byte.
        w.rec.buffer.maxBitPos = c.keepBits;
        w.rec.buffer.data.resize(size_t((c.keepBits + 7) / 8));
        SessionRecording q;
        load_into(q, w.rec);
        WidgetsDouble seen;
        play(q, seen, 5);
        // The whole records before the cut are still replayed, and nothing of the damaged one is
        // handed on.
        EXPECT_EQ(seen.calls, (std::vector<std::string>{"0:move 3,4", "0:down 3,4 1"})) << c.what;
        EXPECT_FALSE(q.playing) << c.what;
        // Once playback has ended, a caller asking for its own record gets no value, even where
        // the cut record was a registry read.
        EXPECT_EQ(q.ReplayRegistryRead(), std::nullopt) << c.what;
    }
}

TEST(SessionRecordingPlayback, ADamagedStepIsReadWithinTheLiveBounds) {
    // A live step lies between 1 ms and 1000 ms; whatever a damaged file
    // holds, every reader of the step sees a value a live run could have.
    const struct {
        // The raw 32 bits put in the file; RecordStep stores them without applying the limits.
        uint32_t written;
        int read;
    } cases[] = {{32, 32}, {1, 1}, {1000, 1000}, {1001, 1000}, {0x7FFFFFFF, 1000},
                 {0, 1}, {0xFFFFFFFF, 1}, {0x80000000, 1}};
    Recorder r;
    for (int u = 0; u < int(std::size(cases)); ++u) {
        // One case per update, so the step replayed at update u can be matched with cases[u].
        r.rec.UpdateCount() = u;
        r.rec.RecordStep(cases[u].written);
        r.rec.RecordUpdateMark();
    }
    r.rec.UpdateCount() = int(std::size(cases));
    SessionRecording p;
    load_into(p, r.rec);
    WidgetsDouble widgets;
    widgets.update = &p.UpdateCount();
    std::vector<int> steps;
    for (int i = 0; i < 100 && p.playing; ++i) {
        p.ReplayRecordedInput(widgets);
        if (p.playing && !p.IsNextRecordDue()) {
            steps.push_back(p.replayedStep);
            ++p.UpdateCount();
        }
    }
    ASSERT_EQ(steps.size(), std::size(cases));
    for (std::size_t u = 0; u < steps.size(); ++u)
        EXPECT_EQ(steps[u], cases[u].read) << "written " << cases[u].written;
}

TEST(SessionRecordingPlayback, CallersConsumeTheirOwnRecords) {
    // Everything is recorded at update 0. The player can therefore consume the records one after
    // another without its counter moving.
    Recorder r;
    // The explicit length keeps the zero bytes; built from the literal alone, the string would end
    // after the first byte.
    r.rec.RecordRegistryRead(true, 4, std::string("\x05\0\0\0", 4));
    r.rec.RecordRegistryRead(false, 0, "");
    r.rec.RecordRegistryWrite(true);
    std::string long_text(40000, 'y');
    r.rec.RecordTransfer(9, 1, long_text);
    // The recorded text is limited to 32767 bytes and the caller's string is shortened to match,
    // so the recording run goes on with the same content that a replay will return.
    EXPECT_EQ(long_text.size(), 32767u); // the caller keeps what was recorded
    std::string pasted = "from the clipboard";
    r.rec.SyncStringValue(pasted);
    std::string huge(40000, 'z');
    r.rec.SyncStringValue(huge);
    EXPECT_EQ(huge.size(), 32767u); // the run keeps what its replay will see
    std::string idle(40000, 'z');
    SessionRecording().SyncStringValue(idle);
    EXPECT_EQ(idle.size(), 40000u); // neither recording nor playing: left whole
    r.rec.RecordMouse(2, 2);

    SessionRecording p;
    load_into(p, r.rec);
    // The reads below must follow the order in which the records were written, as each successful
    // one consumes the record at the front.
    auto read = p.ReplayRegistryRead();
    ASSERT_TRUE(read && read->found);
    EXPECT_EQ(read->type, 4u);
    EXPECT_EQ(read->bytes, std::string("\x05\0\0\0", 4));
    read = p.ReplayRegistryRead();
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->found);
    // A request that does not match the due record returns no value and leaves that record in
    // place, which is why the registry write can still be read next.
    EXPECT_EQ(p.ReplayRegistryRead(), std::nullopt); // the due record is a write
    EXPECT_EQ(p.ReplayRegistryWrite(), std::optional<bool>(true));
    // The same holds for the identifier: asking for 8 must not use up the result recorded for 9.
    EXPECT_EQ(p.ReplayTransfer(8), std::nullopt); // another transfer's result
    auto transfer = p.ReplayTransfer(9);
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->result, 1);
    EXPECT_EQ(transfer->content, std::string(32767, 'y'));
    std::string now = "whatever the clipboard holds now";
    // During playback the recorded text replaces whatever the caller passes in, so the run does
    // not depend on the present clipboard.
    p.SyncStringValue(now);
    EXPECT_EQ(now, "from the clipboard");
    std::string later;
    p.SyncStringValue(later);
    EXPECT_EQ(later, std::string(32767, 'z'));
    WidgetsDouble widgets;
    // The move is handed on only if the callers above consumed exactly their own records and left
    // the stream at its start.
    play(p, widgets, 2);
    EXPECT_EQ(widgets.calls, std::vector<std::string>{"0:move 2,2"});
}

TEST(SessionRecordingFile, LayoutSaveRotationAndFailedSave) {
    // The process id keeps test processes running side by side out of each other's folder, and the
    // removal clears what an earlier run may have left.
    const std::string dir = ::testing::TempDir() + "qv_rec_" + std::to_string(::getpid()) + "/";
    fs::remove_all(dir);
    Recorder r;
    r.rec.randomSeed = 1;
    r.rec.RecordMouse(1, 1);
    r.rec.markers.emplace_back("boss", 3);
    r.rec.settings["app/@dt"] = "0.5";
    r.rec.UpdateCount() = 77;
    // The folder "sub" does not exist yet; Save has to create it.
    const std::string path = dir + "sub/velkapp.dmo";
    ASSERT_TRUE(r.rec.Save(path, "1.030"));
    std::vector<uint8_t> first = read_file(path);
    // The expected file is put together by hand rather than with FileBytes, so a change that
    // alters writer and reader alike still fails here.
    std::vector<uint8_t> expected;
    for (char c : std::string("tavik::io::Stream"))
        expected.push_back(uint8_t(c));
    // The last three values are version 3, the seed 1 and the length 5 of the product version that
    // follows. Texts are stored as a length and their bytes, with no terminator.
    for (uint32_t v : {2u, 0x42BEEF78u, 3u, 1u, 5u})
        put_u32(expected, v);
    for (char c : std::string("1.030"))
        expected.push_back(uint8_t(c));
    // Each map starts with its number of entries. The one marker is the length of its name, the
    // name and its update, 3.
    put_u32(expected, 1);
    put_u32(expected, 4);
    for (char c : std::string("boss"))
        expected.push_back(uint8_t(c));
    put_u32(expected, 3);
    put_u32(expected, 0); // data map
    put_u32(expected, 1);
    put_u32(expected, 7);
    for (char c : std::string("app/@dt"))
        expected.push_back(uint8_t(c));
    put_u32(expected, 3);
    for (char c : std::string("0.5"))
        expected.push_back(uint8_t(c));
    // The update count, then the stream length in bytes: the 18-bit move occupies 3.
    put_u32(expected, 77);
    put_u32(expected, 3);
    for (uint8_t b : bytes_of(r.rec.buffer))
        expected.push_back(b);
    EXPECT_EQ(first, expected);

    // A second save keeps the first as "prev_"; a save that cannot be
    // written leaves the file as it was.
    r.rec.RecordMouse(9, 9);
    ASSERT_TRUE(r.rec.Save(path, "1.030"));
    EXPECT_EQ(read_file(dir + "sub/prev_velkapp.dmo"), first);
    std::vector<uint8_t> second = read_file(path);
    // Returning true makes the named step fail. The hook is shared by later saves too, so it stays
    // in force until it is replaced or cleared.
    tavik::set_safe_write_hook([](tavik::SafeWriteStep step, const std::string&) {
        return step == tavik::SafeWriteStep::write_temporary;
    });
    // Changes the recording before the failing save; if the file were written after all, its bytes
    // would no longer equal `second`.
    r.rec.RecordMouse(20, 20);
    EXPECT_FALSE(r.rec.Save(path, "1.030"));
    EXPECT_EQ(read_file(path), second);
    EXPECT_EQ(read_file(dir + "sub/prev_velkapp.dmo"), first);

    // Nor does one whose rename fails: the earlier recording stays "prev_".
    tavik::set_safe_write_hook([](tavik::SafeWriteStep step, const std::string&) {
        return step == tavik::SafeWriteStep::rename;
    });
    EXPECT_FALSE(r.rec.Save(path, "1.030"));
    // The hook has to be cleared before any later save, including those of other tests in the same
    // process. The checks made while it is set are EXPECTs, which do not leave the test early.
    tavik::set_safe_write_hook(nullptr);
    EXPECT_EQ(read_file(path), second);
    EXPECT_EQ(read_file(dir + "sub/prev_velkapp.dmo"), first);
    // A failed rename comes after the temporary file was written, so the save must also remove
    // that file.
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    // Not recording: nothing is written.
    r.rec.recording = false;
    EXPECT_FALSE(r.rec.Save(path, "1.030"));
    EXPECT_EQ(read_file(path), second);

    std::string error;
    SessionRecording p;
    ASSERT_TRUE(p.Load(path, "1.030", &error)) << error;
    // The update count comes from the file; this player has performed no updates of its own.
    EXPECT_EQ(p.recordedUpdates, 77);
    EXPECT_EQ(p.markers, r.rec.markers);
    EXPECT_EQ(p.settings, r.rec.settings);
    EXPECT_FALSE(p.Load(dir + "missing.dmo", "1.030", &error));
    EXPECT_EQ(error, "Demo file not found: " + dir + "missing.dmo");
    fs::remove_all(dir);
}

TEST(SessionRecordingFile, OnlyARecordingIsReplacedOrMovedAside) {
    const std::string dir = ::testing::TempDir() + "qv_rec_own_" + std::to_string(::getpid()) + "/";
    fs::remove_all(dir);
    fs::create_directories(dir + "folder.dmo/inside");
    // The temporary streams are closed at the end of each statement, so the contents are on disk
    // before Save looks at them.
    std::ofstream(dir + "folder.dmo/inside/keep.txt") << "the player's";
    std::ofstream(dir + "notes.txt") << "my notes";
    std::ofstream(dir + "empty.dmo");
    // Opening a named pipe would wait for a writer for ever.
    qv_test::NamedPipe pipe(dir + "pipe.dmo");
    ASSERT_TRUE(pipe.made());
    Recorder r;
    r.rec.RecordMouse(1, 1);
    struct Case {
        const char* name;
        // The start of the message; SaveRefusal appends the path to it.
        const char* refusal;
    };
    for (const Case& c : {Case{"notes.txt", SessionRecording::kNotRecording},
                          Case{"empty.dmo", SessionRecording::kNotRecording},
                          Case{"pipe.dmo", SessionRecording::kNotRecording},
                          Case{"folder.dmo", SessionRecording::kIsFolder}}) {
        SCOPED_TRACE(c.name);
        // The refusal can be asked for beforehand, and Save must come to the same decision by
        // itself, leaving neither a "prev_" copy nor a temporary file.
        EXPECT_EQ(SessionRecording::SaveRefusal(dir + c.name), c.refusal + dir + c.name);
        EXPECT_FALSE(r.rec.Save(dir + c.name, "1.030"));
        EXPECT_FALSE(fs::exists(dir + "prev_" + c.name));
        EXPECT_FALSE(fs::exists(dir + c.name + ".tmp"));
    }
    EXPECT_EQ(read_file(dir + "notes.txt"), (std::vector<uint8_t>{'m', 'y', ' ', 'n', 'o', 't', 'e', 's'}));
    EXPECT_EQ(read_file(dir + "empty.dmo").size(), 0u);
    EXPECT_EQ(read_file(dir + "folder.dmo/inside/keep.txt").size(), 12u);
    EXPECT_TRUE(pipe.still_there());

    // A recording, or nothing, may be replaced.
    EXPECT_EQ(SessionRecording::SaveRefusal(dir + "none.dmo"), "");
    ASSERT_TRUE(r.rec.Save(dir + "run.dmo", "1.030"));
    EXPECT_EQ(SessionRecording::SaveRefusal(dir + "run.dmo"), "");
    const std::vector<uint8_t> first = read_file(dir + "run.dmo");
    // Nothing was recorded in between, yet the existing file must still be moved aside, so
    // "prev_run.dmo" now holds the first save.
    ASSERT_TRUE(r.rec.Save(dir + "run.dmo", "1.030"));
    EXPECT_EQ(read_file(dir + "prev_run.dmo"), first);

    // A file of the player's under the "prev_" name stays; the old
    // recording is then replaced.
    fs::remove(dir + "prev_run.dmo");
    std::ofstream(dir + "prev_run.dmo") << "mine";
    // A new record is needed for the last check here: without it the replaced file would have the
    // same bytes as `first`.
    r.rec.RecordMouse(5, 5);
    ASSERT_TRUE(r.rec.Save(dir + "run.dmo", "1.030"));
    EXPECT_EQ(read_file(dir + "prev_run.dmo"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    EXPECT_NE(read_file(dir + "run.dmo"), first);

    // Reading a folder says so.
    std::string error;
    SessionRecording p;
    EXPECT_FALSE(p.Load(dir + "folder.dmo", "1.030", &error));
    EXPECT_EQ(error, "Demo file is a folder: " + dir + "folder.dmo");
    // A named pipe to play is named as what it is, not as missing.
    EXPECT_FALSE(p.Load(dir + "pipe.dmo", "1.030", &error));
    EXPECT_EQ(error, "Demo file is not a regular file: " + dir + "pipe.dmo");
    // A file past the largest recording is refused by its size, unread
    // (sparse: the test writes next to nothing of it).
    ASSERT_TRUE(r.rec.Save(dir + "huge.dmo", "1.030"));
    // One byte over the limit is enough for refusal, although the start of the file is a valid
    // recording.
    fs::resize_file(dir + "huge.dmo", SessionRecording::kMaxFileBytes + 1);
    EXPECT_FALSE(p.Load(dir + "huge.dmo", "1.030", &error));
    EXPECT_EQ(error, "Invalid demo file.");
    fs::remove_all(dir);
}

TEST(SessionRecordingFile, BadFilesAreRefusedWithTheirMessage) {
    Recorder r;
    r.rec.RecordMouse(1, 1);
    const std::vector<uint8_t> good = r.rec.FileBytes("1.030");
    // Returns a copy of the good file with one 32-bit field overwritten, lowest byte first, so
    // each case differs from a loadable file in that field alone.
    auto with = [&](std::size_t offset, uint32_t value) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; ++i)
            b[offset + size_t(i)] = uint8_t(value >> (8 * i));
        return b;
    };
    // Offsets: 21 magic, 25 version, 29 seed, 33 product length, 42 marker
    // count, 46 data count, 50 settings count, 54 update count, 58 stream length.
    std::vector<uint8_t> huge_count(good.begin(), good.begin() + 42);
    put_u32(huge_count, 0xFFFFFFFE);
    put_u32(huge_count, 0x7FFFFFFF);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"empty", {}, "Invalid demo file."},
        {"cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 19), "Invalid demo file."},
        {"wrong magic", with(21, 0x42BEEF79), "Invalid demo file."},
        {"version 4", with(25, 4), "Invalid demo file version."},
        {"foreign product", with(33, 4), "This demo file appears to be for '1.03'"},
        {"a 4 GB product text", with(33, 0xFFFFFFF0), "Invalid demo file."},
        {"cut inside the maps", std::vector<uint8_t>(good.begin(), good.begin() + 48), "Invalid demo file."},
        {"a long marker count", huge_count, "Invalid demo file."},
        {"a huge settings count", with(50, 0x10000000), "Invalid demo file."},
        {"a stream length beyond the file", with(58, 4), "Invalid demo file."},
    };
    for (const Case& c : cases) {
        SessionRecording p;
        p.playing = true;
        std::string error;
        EXPECT_FALSE(p.LoadBytes(c.bytes.data(), c.bytes.size(), "1.030", "x", &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // A refused file must leave no part of its stream in the player.
        EXPECT_EQ(p.buffer.maxBitPos, 0) << c.what;
    }
    SessionRecording p;
    std::string error;
    // The unchanged file loads, which shows that the refusals above come from the altered bytes
    // and not from the common base.
    EXPECT_TRUE(p.LoadBytes(good.data(), good.size(), "1.030", "x", &error)) << error;
}

TEST(SessionRecordingFile, TheSeedSeedsBothGenerators) {
    Recorder r;
    r.rec.randomSeed = 7;
    const std::vector<uint8_t> file = r.rec.FileBytes("v");
    // Both generators are first given other seeds, so the sequences below can only come from the
    // seed 7 stored in the file.
    platform::srand(12345);
    Velk::SeedRand(999);
    SessionRecording p;
    std::string error;
    ASSERT_TRUE(p.LoadBytes(file.data(), file.size(), "v", "x", &error)) << error;
    std::vector<int> first;
    for (int i = 0; i < 5; ++i)
        first.push_back(platform::rand());
    // Fixed values for seed 7: old recordings replay correctly only while this generator keeps
    // producing the same sequence.
    EXPECT_EQ(first, (std::vector<int>{61, 17422, 15215, 7040, 15521}));
    Velk::SeededRandomScope(false);
    // An independent generator with the same seed, drawn in step with Velk::Rand(), so a
    // difference is reported with the index of the draw.
    Velk::MersenneTwister reference(7);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(uint32_t(Velk::Rand()), reference.Next()) << i;
    Velk::SeededRandomScope(true);
}

TEST(SessionRecordingControl, PlaybackKeysJumpTimesAndMarkers) {
    SessionRecording p;
    // With the 10 ms per update passed below, 100 updates make a second and the recording lasts
    // 1000 seconds.
    p.recordedUpdates = 100000;
    SessionRecording::KeyEffects effects;
    EXPECT_TRUE(p.HandlePlaybackKey(L'9', 10, &effects));
    // Digits jump to a time before the end: 500 updates of 10 ms are 5 seconds.
    EXPECT_EQ(p.jumpTarget, 99500);
    EXPECT_TRUE(p.HandlePlaybackKey(L'4', 10, &effects));
    // 12000 updates before the end, which is 2 minutes.
    EXPECT_EQ(p.jumpTarget, 88000);
    EXPECT_TRUE(p.HandlePlaybackKey(L'0', 10, &effects));
    EXPECT_EQ(p.jumpTarget, 100000);
    p.UpdateCount() = 41;
    EXPECT_TRUE(p.HandlePlaybackKey(L'n', 10, &effects));
    // One update beyond the current one, a single step forward.
    EXPECT_EQ(p.jumpTarget, 42);
    EXPECT_TRUE(p.HandlePlaybackKey(L'M', 10, &effects));
    EXPECT_TRUE(p.runToEnd);
    EXPECT_TRUE(p.HandlePlaybackKey(L'+', 10, &effects));
    EXPECT_DOUBLE_EQ(effects.speedFactor, 1.5);
    EXPECT_TRUE(p.HandlePlaybackKey(L'j', 10, &effects));
    EXPECT_TRUE(effects.jumpDialog);
    // An unknown key is reported as not handled.
    EXPECT_FALSE(p.HandlePlaybackKey(L'x', 10, &effects));

    // Calculated in 64 bits because the result lies far below the int32_t range; the expected
    // target is then the lowest int32_t value.
    const int64_t big = int64_t(100000) - (int64_t(99999999999) + 1) * 100;
    for (auto [text, target] :
         {std::pair<const char*, int64_t>{"1:30", 90900}, {"45", 95400}, {"0:1:30", 90900},
          {"", 99900}, {"abc", 99900}, {"1::", 100000 - 3601 * 100}, {"-5", 100400},
          {"99999999999", big < INT32_MIN ? INT32_MIN : big}}) {
        EXPECT_EQ(p.JumpTargetForTime(text, 10), target) << text;
    }
    // The largest 64-bit number: adding the extra second or multiplying by 100 would overflow, so
    // the limit must take effect before the arithmetic does.
    EXPECT_EQ(p.JumpTargetForTime("9223372036854775807", 10), INT32_MIN);

    p.markers = {{"start", 10}, {"boss", 96400}};
    p.UpdateCount() = 500;
    const auto entries = p.MarkerEntries(10);
    ASSERT_EQ(entries.size(), 1u); // markers behind the current update are not listed
    // The time shown is what remains from the marker to the end: (100000 - 96400) / 100 = 36
    // seconds. The extra second of JumpTargetForTime is not added here.
    EXPECT_EQ(entries[0].first, "boss (00:00:36)");
    EXPECT_EQ(entries[0].second, 96400);
}
