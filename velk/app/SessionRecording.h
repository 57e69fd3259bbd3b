// The application's session recording: every run appends its input, step
// lengths and outside values to one bit stream of records (velk/app/Buffer.h),
// saved as a ".dmo" file; a run started with "-play" reads such a file and
// replays it, update by update, so that the game takes the same course.
//
// The application base owns one of these and forwards its operations here, so
// the record layer works without a window. The recorded settings read the
// flags and the settings map through session_recording().
//
// A record is a header (gap: 4 bits, updates since the previous record; kind:
// 1 bit, 1 mouse, 0 command; type: 1 bit for a mouse record, 5 bits for a
// command) and the payload of its type. Gaps above 15 are written as filler
// records (gap 15, command 31) first.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velk/app/Buffer.h"

namespace Velk {

// Command record types.
enum RecordType : int {
    RECORD_MOVE_TO = 0,
    RECORD_ACTIVATION = 1,
    RECORD_MINIMISED = 2,
    RECORD_KEY_DOWN = 3,
    RECORD_KEY_UP = 4,
    RECORD_CHARACTER = 5,
    RECORD_CLOSE = 6,
    RECORD_MOUSE_ENTERED = 7,
    RECORD_MOUSE_LEFT = 8,
    RECORD_UPDATE_MARK = 9,
    RECORD_REGISTRY_READ = 11,
    RECORD_REGISTRY_WRITE = 12,
    RECORD_TRANSFER = 14,
    RECORD_BUFFER_VALUE = 15,
    RECORD_WHEEL = 18,
    RECORD_SCREEN_STATE = 20,
    RECORD_HOVER = 21,
    RECORD_MOUSE_LEAVE = 22,
    RECORD_STEP = 23,
    RECORD_FILLER = 31,
};
// Mouse record types.
enum MouseRecordType : int { MOUSE_RECORD_MOVE = 0, MOUSE_RECORD_BUTTON = 1 };

// The nine window fields of a screen-state record.
struct RecordedScreenState {
    bool windowed = true;
    uint8_t refreshRate = 0;
    int32_t savedWidth = 0;
    int32_t savedHeight = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    bool reducedSize = false;
    bool operator==(const RecordedScreenState&) const = default;
};

// What the playback pass does with the records it replays. The application
// base hands them to its widget manager and window state.
class RecordingPlayer {
public:
    virtual ~RecordingPlayer() = default;
    virtual bool ShuttingDown() { return false; }
    virtual void ReplayMouseMove(int x, int y) = 0;
    virtual void ReplayMouseDown(int x, int y, int button) = 0;
    virtual void ReplayMouseUp(int x, int y, int button) = 0;
    virtual void ReplayActivation(bool active) = 0;
    virtual void ReplayMinimised(bool minimised) = 0;
    virtual void ReplayKeyDown(int key) = 0;
    virtual void ReplayKeyUp(int key) = 0;
    virtual void ReplayCharacter(wchar_t c) = 0;
    virtual void ReplayClose() = 0;
    virtual void ReplayMouseEntered() = 0;
    virtual void ReplayMouseLeft(int x, int y) = 0;
    virtual void ReplayWheel(int clicks) = 0;
    virtual void ReplayScreenState(const RecordedScreenState& state) = 0;
    virtual void ReplayHover(int x, int y) = 0;
    virtual void ReplayMouseLeave() = 0;
};

class SessionRecording {
public:
    // Recording file errors.
    static constexpr const char* kNotFound = "Demo file not found: ";
    static constexpr const char* kInvalid = "Invalid demo file.";
    static constexpr const char* kBadVersion = "Invalid demo file version.";
    // A demo file name that names a folder, or a file that is not a
    // recording: neither is read as one, nor replaced by one.
    static constexpr const char* kIsFolder = "Demo file is a folder: ";
    static constexpr const char* kNotRecording = "Not a demo file, left as it is: ";
    // A demo file name that names a named pipe, a device or a socket, and
    // one that is there but cannot be opened (followed by the reason).
    static constexpr const char* kNotRegular = "Demo file is not a regular file: ";
    static constexpr const char* kNotOpened = "Demo file cannot be opened: ";
    static constexpr uint32_t kMagic = 0x42BEEF78;
    static constexpr uint32_t kVersion = 3;
    // The smallest record (a command header, or a mouse header with a button).
    static constexpr int kSmallestRecordBits = 10;
    // The largest demo file read: the longest stream a recording holds and
    // room for its header. A larger file is invalid, refused unread.
    static constexpr uint64_t kMaxFileBytes = (uint64_t(1) << 28) + (uint64_t(1) << 20) - 1;

    SessionRecording();
    SessionRecording(const SessionRecording&) = delete;
    SessionRecording& operator=(const SessionRecording&) = delete;

    // Back to the state of a new process (idle, nothing recorded).
    void Reset();

    // ---- state
    bool recording = false;
    // Read by the cursor thread as well.
    std::atomic<bool> playing{false};
    std::atomic<bool> suspended{false};
    Buffer buffer;
    uint32_t randomSeed = 1;
    // While playing: the length of the recording in updates.
    int recordedUpdates = 0;
    std::atomic<int> lastMouseX{0};
    std::atomic<int> lastMouseY{0};
    // The update of the last written record; while playing, the update at
    // which the pending record is due.
    int lastRecordUpdate = 0;
    bool headerPending = true;
    bool nextIsMouse = false;
    int nextType = 0;
    std::vector<std::pair<std::string, int>> markers;
    // Adds a marker at the current update (test harnesses only).
    void AddMarker(const std::string& name) { markers.emplace_back(name, *updateCount); }
    // Kept so that files keep their layout; nothing fills it.
    std::map<std::string, std::string> dataMap;
    std::map<std::string, std::string> settings;
    // A close was replayed or handled live: value synchronisation stops.
    bool closeHandled = false;
    // The step length of the last replayed step record (ms), -1 before one;
    // a recorded value outside the live steps' bounds reads as the nearest.
    static constexpr int kShortestStep = 1;
    static constexpr int kLongestStep = 1000;
    int replayedStep = -1;
    // Playback control.
    int jumpTarget = 0;
    bool runToEnd = false;
    // Fast playback is wanted: below the jump target, or running to the end.
    bool Jumping() const { return Replaying() && (*updateCount < jumpTarget || runToEnd); }

    // The update count the records are measured against; the application
    // points it at its own counter.
    void BindUpdateCount(int* counter) { updateCount = counter ? counter : &ownUpdateCount; }
    int& UpdateCount() { return *updateCount; }

    // Records are written while recording and not suspended.
    bool Writing() const { return recording && !suspended; }
    bool Replaying() const { return playing && !suspended; }

    // ---- record layer
    // Fillers and the gap of a new record; the caller writes kind, type and
    // payload.
    void WriteRecordHeader();
    // While playing, reads the pending header (when one is pending) and
    // answers whether the record is due at this update. A header that does
    // not fit in the bits left is not read: the stream counts as ended and
    // no record is due.
    bool ReadRecordHeader();
    // The gate of an update: a record is due at this update (while playing).
    bool IsNextRecordDue();
    // The stream holds no further whole record.
    bool StreamEnded() const { return ended_ || BitsLeft() < kSmallestRecordBits; }

    // A mouse message at (x, y) in game coordinates: a relative move or a
    // move-to when the position changed, then the button record when
    // `button` is not 0 (codes 1, 2, 3, -1, -2).
    void RecordMouse(int x, int y, int button = 0, bool down = false);
    void RecordActivation(bool active);
    void RecordMinimised(bool minimised);
    void RecordKeyDown(int key);
    void RecordKeyUp(int key);
    // A character: one record per UTF-16 code unit.
    void RecordCharacter(char32_t c);
    void RecordClose();
    void RecordMouseEntered();
    void RecordMouseLeft();
    void RecordUpdateMark();
    // The signed 16-bit wheel delta; records delta / 120.
    void RecordWheel(int delta);
    void RecordScreenState(const RecordedScreenState& state);
    void RecordHover(int x, int y);
    void RecordMouseLeave();
    void RecordStep(uint32_t ms);
    void RecordFiller();

    // Registry read (11) and write (12). The read functions answer the
    // recorded result when the record is due, none otherwise.
    void RecordRegistryRead(bool found, uint32_t type, const std::string& bytes);
    struct RegistryRead {
        bool found = false;
        uint32_t type = 0;
        std::string bytes;
    };
    std::optional<RegistryRead> ReplayRegistryRead();
    void RecordRegistryWrite(bool succeeded);
    std::optional<bool> ReplayRegistryWrite();
    // Transfer result (14). The content is cut to what a record holds, in
    // place, so that a run and its replay see the same text.
    void RecordTransfer(uint32_t id, uint8_t result, std::string& content);
    struct Transfer {
        uint8_t result = 0;
        std::string content;
    };
    std::optional<Transfer> ReplayTransfer(uint32_t id);

    // Value synchronisation (15): recorded while recording, replaced by the
    // recorded bytes while playing.
    void SyncBufferValue(Buffer& value);
    // While recording or playing, the string goes through SyncBufferValue
    // as a buffer string (at most 32767 bytes), so both runs see the same
    // shortened text; otherwise it is left whole.
    void SyncStringValue(std::string& value);

    // The playback pass: replays every record due at this update.
    void ReplayRecordedInput(RecordingPlayer& player);
    // Reads the first record of a recording as a screen state (whatever its
    // type); false when it does not fit.
    bool ReadInitialScreenState(RecordedScreenState* state);

    // ---- files
    // What Save does with a file that is not a recording at the path or at
    // "prev_<name>": a file the player named is left as it is; the
    // program's own recording file, once damaged, is set aside (a numbered
    // ".bad" copy, named in the log) and its name taken again.
    enum class OtherFile { kLeave, kSetAside };
    // Writes the recording (when recording) through the safe writer
    // ("<path>.tmp" renamed over the path); once the new file stands, the
    // old one is kept as "prev_<name>". False when nothing was written (both
    // files are then unchanged). Only a recording is
    // replaced or moved aside: a folder, or any other file that `other`
    // leaves, at the path (or at "prev_<name>") stays as it is (see
    // SaveRefusal).
    bool Save(const std::string& path, const std::string& productVersion,
              OtherFile other = OtherFile::kLeave);
    // Why a recording may not be saved at `path`: kIsFolder or kNotRecording
    // followed by the path; empty when nothing is there or a recording is.
    static std::string SaveRefusal(const std::string& path);
    // Reads and checks a recording, seeds both generators with its seed and
    // makes its stream the buffer to replay. On failure `error` holds the
    // message and the state is unchanged.
    bool Load(const std::string& path, const std::string& productVersion, std::string* error);
    // The same from bytes in memory (the whole file).
    bool LoadBytes(const uint8_t* data, std::size_t size, const std::string& productVersion,
                   const std::string& name, std::string* error);
    // The bytes of the file that Save writes.
    std::vector<uint8_t> FileBytes(const std::string& productVersion) const;

    // ---- playback control
    // Frame time: the application's fixed step (ms).
    // A playback key; true when the key is one.
    struct KeyEffects {
        double speedFactor = 1.0; // multiply the speed by it
        bool resetSpeed = false;
        bool pauseToggle = false;
        bool soundToggle = false;
        bool jumpDialog = false;
        bool markerDialog = false;
        bool singleStep = false;
    };
    bool HandlePlaybackKey(wchar_t key, int frameTime, KeyEffects* effects);
    // The jump target of a time typed as "h:m:s", "m:s" or "s".
    int JumpTargetForTime(const std::string& text, int frameTime) const;
    // The Marker List's entries (text, update) for markers still ahead.
    std::vector<std::pair<std::string, int>> MarkerEntries(int frameTime) const;

private:
    int64_t BitsLeft() const { return int64_t(buffer.maxBitPos) - buffer.readBitPos; }
    bool Fits(int64_t bits) const { return BitsLeft() >= bits; }
    void WriteCommand(int type);
    void WriteMouseRecord(int type);
    // Reads the pending record's payload and replays it; false when it
    // does not fit (playback then ends).
    bool ReplayRecord(RecordingPlayer& player);
    // Reads a record that a caller consumes when it is due and of `type`.
    bool TakeDue(int type);
    // Payload readers (false: it does not fit; nothing partial is kept).
    bool ReadBytesPayload(std::string* out);
    bool ReadRegistryReadPayload(RegistryRead* out);
    bool ReadTransferPayload(uint32_t* id, Transfer* out);
    bool ReadScreenStatePayload(RecordedScreenState* state);
    bool ReadBufferString(std::string* out);

    int ownUpdateCount = 0;
    int* updateCount = &ownUpdateCount;
    bool ended_ = false;
    // Where the last header read began, and the value record the pass left
    // for its caller.
    int32_t headerBit_ = -1;
    int32_t waitingAt_ = -1;
};

// The application's recording (the one a running application owns, else one
// for the process).
SessionRecording& session_recording();
// The application installs its own (null: back to the process's).
void set_session_recording(SessionRecording* recording);

} // namespace Velk
