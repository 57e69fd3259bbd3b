/*
 * Turns user input and other outside results into a stream of bits tagged with update numbers, and
 * plays that stream back at the same updates. While recording, the Record functions append a
 * header and a payload to buffer; during playback ReadRecordHeader decodes one header ahead, and
 * its record is consumed either by ReplayRecordedInput, which passes input to the player, or by
 * the function that asks for a value. Both directions share the mouse position and
 * lastRecordUpdate, so each payload must be read as it was written. Save and Load move the stream
 * to and from a file.
 */
#include "velk/app/SessionRecording.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/files/file.h"
#include "platform/system/random.h"
#include "t/ByteReader.h"
#include "t/ByteWriter.h"
#include "t/File.h"
#include "t/Log.h"
#include "t/SafeWrite.h"
#include "t/Stream.h"
#include "velk/common/Common.h"

namespace Velk {
namespace {

tavik::Logger recording_log("SessionRecording", tavik::kLogInfo, 0);

// Bytes a record's buffer may hold (the buffer refuses 2^28 and more).
constexpr uint32_t kMaxStreamBytes = (1u << 28) - 1;

// ---- file fields, little-endian, one by one

using FileWriter = tavik::ByteWriter<std::vector<uint8_t>>;

void put_text(FileWriter& out, const std::string& text) {
    out.le(uint32_t(text.size()));
    out.bytes(text.data(), text.size());
}

// The file's fields read with its own conventions; a value past the bytes
// left fails the reader, which then reads zeros and empty texts.
uint32_t read_u32(tavik::ByteReader& in) {
    uint32_t v = 0;
    in.le(v);
    return v;
}

// A length or count that may be written long (0xFFFFFFFE, then the value);
// each counted item takes at least `units` bytes.
uint32_t read_count(tavik::ByteReader& in, std::size_t units, bool extended) {
    uint32_t n = read_u32(in);
    if (extended && n == 0xFFFFFFFEu)
        n = read_u32(in);
    // A count that cannot fit in the bytes left becomes 0, so the caller's loop does not run on a
    // damaged number.
    return in.fits(n, units) ? n : 0;
}

std::string read_bytes(tavik::ByteReader& in, uint32_t n) {
    std::string s;
    in.text(s, n);
    return s;
}

// A text: its length (0xFFFFFFFF for none), then its bytes.
std::string read_text(tavik::ByteReader& in, bool extended = false) {
    uint32_t n = read_u32(in);
    if (n == 0xFFFFFFFFu)
        return {};
    if (extended && n == 0xFFFFFFFEu)
        n = read_u32(in);
    return read_bytes(in, n);
}

int64_t saturate_add(int64_t a, int64_t b) {
    int64_t r;
    // Addition overflows only when both numbers have the same sign, so the sign of b alone tells
    // which end was passed.
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

int64_t saturate_mul(int64_t a, int64_t b) {
    int64_t r;
    // Neither factor can be 0 after an overflow, so differing signs mean a result below the range
    // and equal signs one above it.
    if (__builtin_mul_overflow(a, b, &r))
        return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min()
                                  : std::numeric_limits<int64_t>::max();
    return r;
}

// The integer at the start of a part, as strtol reads it in the C locale
// (blanks, a sign, digits; 0 when there are none), saturating.
int64_t part_value(const std::string& part) {
    std::size_t i = 0;
    while (i < part.size() && (part[i] == ' ' || (part[i] >= '\t' && part[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < part.size() && (part[i] == '+' || part[i] == '-'))
        negative = part[i++] == '-';
    int64_t v = 0;
    // The sign goes on each digit rather than on the finished number, so the lowest int64_t can be
    // reached without negating it. "-12" runs 0, -1, -12.
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i)
        v = saturate_add(saturate_mul(v, 10), negative ? -(part[i] - '0') : part[i] - '0');
    return v;
}

// Not owned: whoever installs a recording keeps it alive and installs null before destroying it.
// Null selects the process's own recording.
std::atomic<SessionRecording*> g_installed{nullptr};

// A recording's file read whole: everything but its stream's records, which
// playback reads one by one.
struct ParsedRecording {
    uint32_t seed = 0;
    std::string product;
    std::vector<std::pair<std::string, int>> markers;
    std::map<std::string, std::string> data;
    std::map<std::string, std::string> settings;
    uint32_t updates = 0;
    std::string stream;
};

// False with the reason in `error` (SessionRecording::kInvalid, or
// kBadVersion for a recording of another format version) when the bytes do
// not hold a whole recording, or, given a product version, when the
// recording names another.
bool parse_recording(const uint8_t* data, std::size_t size, const std::string* productVersion,
                     ParsedRecording* out, std::string* error) {
    using tavik::io::Stream;
    *error = SessionRecording::kInvalid;
    // The size is tested before the tag is compared, so a short input is not read past its end.
    if (size < Stream::tag_size + 4 || !std::equal(Stream::tag, Stream::tag + Stream::tag_size, data))
        return false;
    tavik::ByteReader in(data + Stream::tag_size, size - Stream::tag_size);
    read_u32(in); // stream flags
    if (read_u32(in) != SessionRecording::kMagic || !in.ok())
        return false;
    const uint32_t version = read_u32(in);
    if (!in.ok())
        return false;
    // Tested before the other fields, whose layout belongs to this version; found_at relies on the
    // separate error to know a recording of another version.
    if (version != SessionRecording::kVersion) {
        *error = SessionRecording::kBadVersion;
        return false;
    }
    out->seed = read_u32(in);
    out->product = read_text(in);
    if (!in.ok())
        return false;
    if (productVersion && out->product != *productVersion) {
        *error = "This demo file appears to be for '" + out->product + "'";
        return false;
    }
    // 8 is the smallest marker: the 4-byte length of an empty name and a 4-byte update number.
    const uint32_t markerCount = read_count(in, 8, true);
    for (uint32_t i = 0; i < markerCount && in.ok(); ++i) {
        std::string name = read_text(in);
        const int update = int(read_u32(in));
        out->markers.emplace_back(std::move(name), update);
    }
    const uint32_t dataCount = read_count(in, 8, false);
    for (uint32_t i = 0; i < dataCount && in.ok(); ++i) {
        std::string key = read_text(in);
        // A key that occurs twice keeps its last value. Here, unlike in settings, the value's
        // length may be in the long form.
        out->data[key] = read_text(in, true);
    }
    const uint32_t settingCount = read_count(in, 8, false);
    for (uint32_t i = 0; i < settingCount && in.ok(); ++i) {
        std::string key = read_text(in);
        out->settings[key] = read_text(in);
    }
    out->updates = read_u32(in);
    const uint32_t streamLength = read_count(in, 1, false);
    // A longer stream is refused here, since Buffer::SetData would throw on it.
    if (!in.ok() || streamLength > kMaxStreamBytes)
        return false;
    out->stream = read_bytes(in, streamLength);
    if (!in.ok())
        return false;
    error->clear();
    return true;
}

enum class Found { kNothing, kRecording, kFolder, kOther };

// What lies at a path: a recording is a file that holds a whole recording
// (or one of another format version); a file cut short or damaged, or one
// that cannot be read to tell, is some other file.
Found found_at(const std::string& path) {
    platform::FileHandle f = platform::file_open(path, true, false, false);
    if (f == platform::kInvalidFile) {
        if (errno == EISDIR)
            return Found::kFolder;
        return platform::path_exists(path) ? Found::kOther : Found::kNothing;
    }
    using tavik::io::Stream;
    // Room for the tag, 4 bytes of flags and the 4-byte magic number: enough to turn down a
    // foreign file without reading it whole.
    uint8_t head[Stream::tag_size + 8] = {};
    const int64_t n = platform::file_read(f, head, sizeof head);
    platform::file_close(f);
    if (n != int64_t(sizeof head) || !std::equal(Stream::tag, Stream::tag + Stream::tag_size, head))
        return Found::kOther;
    tavik::ByteReader in(head + Stream::tag_size, 8);
    read_u32(in); // stream flags
    if (read_u32(in) != SessionRecording::kMagic)
        return Found::kOther;
    std::string bytes;
    if (platform::file_read_at_most(path, SessionRecording::kMaxFileBytes, bytes) != platform::FileRead::whole)
        return Found::kOther;
    ParsedRecording parsed;
    std::string error;
    // Another format version still counts as a recording, so Save may replace it and does not set
    // it aside as bad.
    return parse_recording(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr, &parsed,
                           &error) ||
                   error == SessionRecording::kBadVersion
               ? Found::kRecording
               : Found::kOther;
}

// An empty result means that the path may be written: nothing is there, or a recording is.
std::string refusal_for(Found found, const std::string& path) {
    switch (found) {
    case Found::kFolder:
        return SessionRecording::kIsFolder + path;
    case Found::kOther:
        return SessionRecording::kNotRecording + path;
    default:
        return {};
    }
}

// What lies at a path once a file there that is not a recording has been set
// aside (when `setAside`): such a file is kept as a numbered ".bad" copy so
// that the recording can be written, and the log names the copy.
Found found_after_setting_aside(const std::string& path, bool setAside) {
    const Found found = found_at(path);
    if (found != Found::kOther || !setAside)
        return found;
    std::string kept;
    // When no copy could be made the file still counts as foreign, and Save leaves it in place.
    if (!tavik::set_aside_bad_file(path, &kept) || kept.empty())
        return found;
    tavik::warning_log.open_unfiltered_entry()
        << "Recording: " << path << ": Not a recording, set aside as " << kept << std::endl;
    return Found::kNothing;
}

} // namespace

SessionRecording& session_recording() {
    // Built on the first call and kept until the process ends; an installed recording takes its
    // place without changing it.
    static SessionRecording process;
    SessionRecording* installed = g_installed.load();
    return installed ? *installed : process;
}

void set_session_recording(SessionRecording* recording) { g_installed = recording; }

SessionRecording::SessionRecording() = default;

// Returns to the state before any recording or playback. updateCount keeps pointing at the counter
// it had; only ownUpdateCount is set back to 0.
void SessionRecording::Reset() {
    recording = false;
    playing = false;
    suspended = false;
    buffer.Clear();
    randomSeed = 1;
    recordedUpdates = 0;
    lastMouseX = 0;
    lastMouseY = 0;
    lastRecordUpdate = 0;
    headerPending = true;
    nextIsMouse = false;
    nextType = 0;
    markers.clear();
    dataMap.clear();
    settings.clear();
    closeHandled = false;
    replayedStep = -1;
    jumpTarget = 0;
    runToEnd = false;
    ownUpdateCount = 0;
    ended_ = false;
    headerBit_ = -1;
    waitingAt_ = -1;
}

// ------------------------------------------------------------------ headers

void SessionRecording::WriteRecordHeader() {
    const int count = *updateCount;
    // The gap field has 4 bits, so longer gaps are bridged by fillers of 15 updates each: a gap of
    // 40 is written as 15 and 15 with fillers, then 10 for the record itself.
    while (count - lastRecordUpdate > 15) {
        buffer.WriteBits(15, 4);
        lastRecordUpdate += 15;
        buffer.WriteBits(0, 1);
        buffer.WriteBits(RECORD_FILLER, 5);
    }
    // A counter that has gone back gives a gap of 0, because the field cannot hold a negative one.
    buffer.WriteBits(uint32_t(std::max(0, count - lastRecordUpdate)), 4);
    lastRecordUpdate = count;
}

// The flag bit 0 marks a command, and 5 bits leave room for types 0 to 31. The caller must append
// the payload at once, since nothing in the header gives its length.
void SessionRecording::WriteCommand(int type) {
    WriteRecordHeader();
    buffer.WriteBits(0, 1);
    buffer.WriteBits(uint32_t(type), 5);
}

// A mouse record's header takes 6 bits, against 10 for a command, because its type needs a single
// bit.
void SessionRecording::WriteMouseRecord(int type) {
    WriteRecordHeader();
    buffer.WriteBits(1, 1);
    buffer.WriteBits(uint32_t(type), 1);
}

bool SessionRecording::ReadRecordHeader() {
    // Each header is decoded once. With headerPending false it is held in nextIsMouse and
    // nextType, and repeated calls only compare its update again until a consumer sets
    // headerPending back to true.
    if (playing && headerPending && !ended_) {
        if (!Fits(5)) {
            ended_ = true;
        } else {
            const int32_t start = buffer.readBitPos;
            // The start bit serves as the record's identity: ReplayRecordedInput compares it with
            // waitingAt_ to know a record it has already held back.
            headerBit_ = start;
            const int gap = int(buffer.ReadBits(4));
            const bool mouse = buffer.ReadBits(1) != 0;
            if (!Fits(mouse ? 1 : 5)) {
                buffer.readBitPos = start;
                ended_ = true;
            } else {
                nextIsMouse = mouse;
                nextType = int(buffer.ReadBits(mouse ? 1 : 5));
                lastRecordUpdate += gap;
                headerPending = false;
            }
        }
    }
    if (playing && ended_ && headerPending)
        return false;
    // Equality, not less-or-equal: a record is due during its own update alone, so playback must
    // stop at each update that has records.
    return lastRecordUpdate == *updateCount;
}

bool SessionRecording::IsNextRecordDue() { return Replaying() && ReadRecordHeader(); }

// ------------------------------------------------------------------ writers

void SessionRecording::RecordMouse(int x, int y, int button, bool down) {
    if (!Writing())
        return;
    // Commands hold a coordinate in 12 bits, 0 to 4095. Clamping first keeps the stored position
    // equal to the one playback computes.
    x = std::clamp(x, 0, 4095);
    y = std::clamp(y, 0, 4095);
    const int dx = x - lastMouseX, dy = y - lastMouseY;
    // Six signed bits hold -32 to 31. A step from (100, 100) to (110, 95) is stored as 10 and -5
    // in 18 bits with its header; the absolute form takes 34.
    if (std::abs(dx) < 32 && std::abs(dy) < 32) {
        if (dx != 0 || dy != 0) {
            WriteMouseRecord(MOUSE_RECORD_MOVE);
            buffer.WriteBits(uint32_t(dx), 6);
            buffer.WriteBits(uint32_t(dy), 6);
        }
    } else {
        WriteCommand(RECORD_MOVE_TO);
        buffer.WriteBits(uint32_t(x), 12);
        buffer.WriteBits(uint32_t(y), 12);
    }
    // Written after the move, so that playback already has the new position when it replays the
    // press or release. A button of 0 means that only the position is recorded.
    if (button != 0) {
        WriteMouseRecord(MOUSE_RECORD_BUTTON);
        buffer.WriteBits(down ? 1 : 0, 1);
        buffer.WriteBits(uint32_t(button), 3);
    }
    lastMouseX = x;
    lastMouseY = y;
}

void SessionRecording::RecordActivation(bool active) {
    if (!Writing())
        return;
    WriteCommand(RECORD_ACTIVATION);
    buffer.WriteBits(active ? 1 : 0, 1);
}

void SessionRecording::RecordMinimised(bool minimised) {
    if (!Writing())
        return;
    WriteCommand(RECORD_MINIMISED);
    // A whole byte, unlike the single bit of RecordActivation; ReplayRecord checks for 8 bits
    // accordingly.
    buffer.WriteBool(minimised);
}

void SessionRecording::RecordKeyDown(int key) {
    if (!Writing())
        return;
    WriteCommand(RECORD_KEY_DOWN);
    buffer.WriteBits(uint32_t(key), 8);
}

void SessionRecording::RecordKeyUp(int key) {
    if (!Writing())
        return;
    WriteCommand(RECORD_KEY_UP);
    buffer.WriteBits(uint32_t(key), 8);
}

void SessionRecording::RecordCharacter(char32_t c) {
    if (!Writing())
        return;
    auto unit = [this](uint32_t u) {
        WriteCommand(RECORD_CHARACTER);
        // The leading 1 announces a 16-bit unit; ReplayRecord also accepts 0 followed by 8 bits.
        buffer.WriteBits(1, 1);
        buffer.WriteBits(u, 16);
    };
    if (c > 0xFFFF && c <= 0x10FFFF) {
        // Splits the character into a UTF-16 surrogate pair, each half a record of its own:
        // U+1F600 gives v = 0xF600 and the units 0xD83D and 0xDE00.
        const uint32_t v = uint32_t(c) - 0x10000;
        unit(0xD800 + (v >> 10));
        unit(0xDC00 + (v & 0x3FF));
    } else {
        unit(uint32_t(c) & 0xFFFF);
    }
}

void SessionRecording::RecordClose() {
    if (Writing())
        WriteCommand(RECORD_CLOSE);
}

void SessionRecording::RecordMouseEntered() {
    if (Writing())
        WriteCommand(RECORD_MOUSE_ENTERED);
}

void SessionRecording::RecordMouseLeft() {
    if (Writing())
        WriteCommand(RECORD_MOUSE_LEFT);
}

void SessionRecording::RecordUpdateMark() {
    if (Writing())
        WriteCommand(RECORD_UPDATE_MARK);
}

void SessionRecording::RecordWheel(int delta) {
    if (!Writing())
        return;
    WriteCommand(RECORD_WHEEL);
    // Stored in steps of 120 as a signed byte: -240 becomes -2, and a remainder below 120 is
    // dropped. Playback hands the player the steps, not the original delta.
    buffer.WriteBits(uint32_t(int16_t(delta) / 120), 8);
}

void SessionRecording::RecordScreenState(const RecordedScreenState& s) {
    if (!Writing())
        return;
    WriteCommand(RECORD_SCREEN_STATE);
    buffer.WriteBool(s.windowed);
    buffer.WriteByte(s.refreshRate);
    for (int32_t v : {s.savedWidth, s.savedHeight, s.width, s.height, s.offsetX, s.offsetY})
        buffer.WriteInt32(v);
    buffer.WriteBool(s.reducedSize);
}

void SessionRecording::RecordHover(int x, int y) {
    if (!Writing())
        return;
    WriteCommand(RECORD_HOVER);
    // The hover position is absolute and leaves lastMouseX and lastMouseY alone, so later move
    // records stay relative to the last recorded mouse position.
    buffer.WriteBits(uint32_t(std::clamp(x, 0, 4095)), 12);
    buffer.WriteBits(uint32_t(std::clamp(y, 0, 4095)), 12);
}

void SessionRecording::RecordMouseLeave() {
    if (Writing())
        WriteCommand(RECORD_MOUSE_LEAVE);
}

void SessionRecording::RecordStep(uint32_t ms) {
    if (!Writing())
        return;
    WriteCommand(RECORD_STEP);
    buffer.WriteInt32(int32_t(ms));
}

void SessionRecording::RecordFiller() {
    if (Writing())
        WriteCommand(RECORD_FILLER);
}

void SessionRecording::RecordRegistryRead(bool found, uint32_t type, const std::string& bytes) {
    if (!Writing())
        return;
    WriteCommand(RECORD_REGISTRY_READ);
    // A value that was not found takes this one bit and has neither type nor bytes.
    buffer.WriteBits(found ? 1 : 0, 1);
    if (found) {
        buffer.WriteInt32(int32_t(type));
        buffer.WriteInt32(int32_t(bytes.size()));
        buffer.WriteBytes(bytes.data(), int(bytes.size()));
    }
}

void SessionRecording::RecordRegistryWrite(bool succeeded) {
    if (!Writing())
        return;
    WriteCommand(RECORD_REGISTRY_WRITE);
    buffer.WriteBits(succeeded ? 1 : 0, 1);
}

void SessionRecording::RecordTransfer(uint32_t id, uint8_t result, std::string& content) {
    // content is the caller's own string. It is cut before the Writing test, so the live run goes
    // on with the same text that playback will deliver, and the same rule holds when nothing is
    // recorded.
    if (content.size() > 32767)
        content.resize(32767);
    if (result == 2)
        content.clear();
    if (!Writing())
        return;
    WriteCommand(RECORD_TRANSFER);
    buffer.WriteInt32(int32_t(id));
    buffer.WriteByte(result);
    buffer.WriteString(content);
}

// ------------------------------------------------------------------ readers

bool SessionRecording::ReadBytesPayload(std::string* out) {
    if (!Fits(32))
        return false;
    const int32_t start = buffer.readBitPos;
    const uint32_t length = uint32_t(buffer.ReadInt32());
    // Widened to 64 bits before multiplying: a damaged length of 536870912 times 8 would wrap to 0
    // in 32 bits and pass. Testing before the resize also avoids a huge allocation.
    if (int64_t(length) * 8 > BitsLeft()) {
        buffer.readBitPos = start;
        return false;
    }
    out->resize(length);
    buffer.ReadBytes(out->data(), int(length));
    return true;
}

bool SessionRecording::ReadRegistryReadPayload(RegistryRead* out) {
    if (!Fits(1))
        return false;
    // On a failure later in the payload the position returns here, so the stream moves past the
    // whole payload or not at all.
    const int32_t start = buffer.readBitPos;
    out->found = buffer.ReadBits(1) != 0;
    if (!out->found)
        return true;
    if (!Fits(32)) {
        buffer.readBitPos = start;
        return false;
    }
    out->type = uint32_t(buffer.ReadInt32());
    if (!ReadBytesPayload(&out->bytes)) {
        buffer.readBitPos = start;
        return false;
    }
    return true;
}

bool SessionRecording::ReadBufferString(std::string* out) {
    if (!Fits(16))
        return false;
    const int32_t start = buffer.readBitPos;
    const int length = int(buffer.ReadBits(16, true));
    // Signed like the length in Buffer::ReadString, but a negative or overlong value is a failure
    // here instead of an empty or zero-filled text.
    if (length < 0 || int64_t(length) * 8 > BitsLeft()) {
        buffer.readBitPos = start;
        return false;
    }
    out->resize(std::size_t(length));
    buffer.ReadBytes(out->data(), length);
    return true;
}

bool SessionRecording::ReadTransferPayload(uint32_t* id, Transfer* out) {
    if (!Fits(40))
        return false;
    const int32_t start = buffer.readBitPos;
    *id = uint32_t(buffer.ReadInt32());
    out->result = buffer.ReadByte();
    if (!ReadBufferString(&out->content)) {
        buffer.readBitPos = start;
        return false;
    }
    return true;
}

bool SessionRecording::ReadScreenStatePayload(RecordedScreenState* s) {
    if (!Fits(8 + 8 + 6 * 32 + 8))
        return false;
    s->windowed = buffer.ReadBool();
    s->refreshRate = buffer.ReadByte();
    for (int32_t* v : {&s->savedWidth, &s->savedHeight, &s->width, &s->height, &s->offsetX,
                       &s->offsetY})
        *v = buffer.ReadInt32();
    s->reducedSize = buffer.ReadBool();
    return true;
}

// Consumes the header of the due record when it has the wanted type; the caller must read the
// payload next. With another type the header stays in hand, for its own consumer or for the next
// pass of ReplayRecordedInput.
bool SessionRecording::TakeDue(int type) {
    if (!Replaying() || !ReadRecordHeader())
        return false;
    if (nextIsMouse || nextType != type) {
        tavik::log_text_entry(tavik::warning_log, "Recording: expected a record of type ")
            << type << ", the due one is " << (nextIsMouse ? "mouse " : "command ") << nextType
            << std::endl;
        return false;
    }
    headerPending = true;
    return true;
}

std::optional<SessionRecording::RegistryRead> SessionRecording::ReplayRegistryRead() {
    if (!TakeDue(RECORD_REGISTRY_READ))
        return std::nullopt;
    RegistryRead r;
    if (!ReadRegistryReadPayload(&r)) {
        // The header is already consumed and the payload cannot be read, so the rest of the stream
        // has no known record boundary and playback stops.
        ended_ = true;
        playing = false;
        return std::nullopt;
    }
    return r;
}

std::optional<bool> SessionRecording::ReplayRegistryWrite() {
    if (!TakeDue(RECORD_REGISTRY_WRITE))
        return std::nullopt;
    if (!Fits(1)) {
        ended_ = true;
        playing = false;
        return std::nullopt;
    }
    return buffer.ReadBits(1) != 0;
}

std::optional<SessionRecording::Transfer> SessionRecording::ReplayTransfer(uint32_t id) {
    // Unlike TakeDue this gives no warning when another record is due, so a caller can ask
    // repeatedly until its transfer comes up.
    if (!Replaying() || !ReadRecordHeader() || nextIsMouse || nextType != RECORD_TRANSFER)
        return std::nullopt;
    const int32_t start = buffer.readBitPos;
    uint32_t recordedId = 0;
    Transfer t;
    if (!ReadTransferPayload(&recordedId, &t)) {
        ended_ = true;
        playing = false;
        return std::nullopt;
    }
    if (recordedId != id) {
        buffer.readBitPos = start; // another transfer's result
        return std::nullopt;
    }
    // Only now is the record used up. After an id mismatch the header stays decoded and the
    // position is back at the payload, so the transfer with the right id can still take it.
    headerPending = true;
    return t;
}

// Works both ways: recording stores the value as it is, and playback replaces it with the stored
// one. When no matching record is due, the caller's value stays.
void SessionRecording::SyncBufferValue(Buffer& value) {
    if (Writing()) {
        WriteCommand(RECORD_BUFFER_VALUE);
        const int size = value.GetDataSize();
        buffer.WriteInt32(size);
        if (size > 0)
            buffer.WriteBytes(value.GetData(), size);
        return;
    }
    if (!Replaying() || closeHandled || !TakeDue(RECORD_BUFFER_VALUE))
        return;
    std::string bytes;
    if (!ReadBytesPayload(&bytes)) {
        ended_ = true;
        playing = false;
        return;
    }
    // SetData keeps the positions, so clearing first makes the new value readable from its first
    // bit.
    value.Clear();
    value.SetData(bytes.data(), int(bytes.size()));
}

void SessionRecording::SyncStringValue(std::string& value) {
    // Outside recording and playback the value is left whole.
    if (!Writing() && !Replaying())
        return;
    // Passing through a Buffer applies WriteString's limit of 32767 bytes in both modes, so
    // recording and playback end with the same text.
    Buffer text;
    text.WriteString(value);
    SyncBufferValue(text);
    text.RewindRead();
    value = text.ReadString();
}

// ------------------------------------------------------------------ playback pass

bool SessionRecording::ReplayRecord(RecordingPlayer& player) {
    // The header has been consumed by the caller; here the payload is checked for size, read and
    // handed on. False means that the stream ends inside this record.
    if (nextIsMouse) {
        if (nextType == MOUSE_RECORD_MOVE) {
            if (!Fits(12))
                return false;
            const int dx = int32_t(buffer.ReadBits(6, true));
            const int dy = int32_t(buffer.ReadBits(6, true));
            lastMouseX = lastMouseX + dx;
            lastMouseY = lastMouseY + dy;
            player.ReplayMouseMove(lastMouseX, lastMouseY);
        } else {
            if (!Fits(4))
                return false;
            const bool down = buffer.ReadBits(1) != 0;
            // Three signed bits give -4 to 3: the pattern 111 is button -1.
            const int button = int32_t(buffer.ReadBits(3, true));
            if (down)
                player.ReplayMouseDown(lastMouseX, lastMouseY, button);
            else
                player.ReplayMouseUp(lastMouseX, lastMouseY, button);
        }
        return true;
    }
    switch (nextType) {
    case RECORD_MOVE_TO:
        if (!Fits(24))
            return false;
        lastMouseX = int(buffer.ReadBits(12));
        lastMouseY = int(buffer.ReadBits(12));
        player.ReplayMouseMove(lastMouseX, lastMouseY);
        break;
    case RECORD_ACTIVATION:
        if (!Fits(1))
            return false;
        player.ReplayActivation(buffer.ReadBits(1) != 0);
        break;
    case RECORD_MINIMISED:
        if (!Fits(8))
            return false;
        player.ReplayMinimised(buffer.ReadBool());
        break;
    case RECORD_KEY_DOWN:
    case RECORD_KEY_UP: {
        if (!Fits(8))
            return false;
        const int key = int(buffer.ReadBits(8));
        if (nextType == RECORD_KEY_DOWN)
            player.ReplayKeyDown(key);
        else
            player.ReplayKeyUp(key);
        break;
    }
    case RECORD_CHARACTER: {
        if (!Fits(1))
            return false;
        const int32_t start = buffer.readBitPos;
        const bool wide = buffer.ReadBits(1) != 0;
        if (!Fits(wide ? 16 : 8)) {
            buffer.readBitPos = start;
            return false;
        }
        // The widget manager pairs surrogate units itself.
        player.ReplayCharacter(wchar_t(buffer.ReadBits(wide ? 16 : 8)));
        break;
    }
    case RECORD_CLOSE:
        // Set before the player is told, so that SyncBufferValue already leaves values alone while
        // the close is being handled.
        closeHandled = true;
        player.ReplayClose();
        break;
    case RECORD_MOUSE_ENTERED:
        player.ReplayMouseEntered();
        break;
    case RECORD_MOUSE_LEFT:
        player.ReplayMouseLeft(lastMouseX, lastMouseY);
        break;
    case RECORD_WHEEL:
        if (!Fits(8))
            return false;
        player.ReplayWheel(int32_t(buffer.ReadBits(8, true)));
        break;
    case RECORD_SCREEN_STATE: {
        RecordedScreenState s;
        if (!ReadScreenStatePayload(&s))
            return false;
        player.ReplayScreenState(s);
        break;
    }
    case RECORD_HOVER: {
        if (!Fits(24))
            return false;
        const int x = int(buffer.ReadBits(12));
        const int y = int(buffer.ReadBits(12));
        player.ReplayHover(x, y);
        break;
    }
    case RECORD_MOUSE_LEAVE:
        player.ReplayMouseLeave();
        break;
    case RECORD_STEP:
        if (!Fits(32))
            return false;
        // Bounded as a live step is, so that a damaged file cannot hand the
        // game an update of days (or of no time, or backwards).
        replayedStep = std::clamp(buffer.ReadInt32(), kShortestStep, kLongestStep);
        break;
    // Values their callers consume; met here they are out of turn and
    // skipped whole, so that the records after them stay in step.
    case RECORD_REGISTRY_READ: {
        RegistryRead r;
        if (!ReadRegistryReadPayload(&r))
            return false;
        tavik::log_text_entry(tavik::warning_log, "Recording: a registry read nobody asked for")
            << std::endl;
        break;
    }
    case RECORD_REGISTRY_WRITE:
        if (!Fits(1))
            return false;
        buffer.ReadBits(1);
        break;
    case RECORD_TRANSFER: {
        uint32_t id = 0;
        Transfer t;
        if (!ReadTransferPayload(&id, &t))
            return false;
        break;
    }
    case RECORD_BUFFER_VALUE: {
        std::string bytes;
        if (!ReadBytesPayload(&bytes))
            return false;
        tavik::log_text_entry(tavik::warning_log, "Recording: a value nobody asked for")
            << std::endl;
        break;
    }
    default: // update marks, fillers and unused types carry nothing
        break;
    }
    return true;
}

void SessionRecording::ReplayRecordedInput(RecordingPlayer& player) {
    if (!Replaying())
        return;
    // No header is in hand and the stream has ended, so nothing is left to replay.
    if (headerPending && StreamEnded()) {
        playing = false;
        runToEnd = false;
        recording_log.open_entry() << "Recording: playback ended at update " << *updateCount
                                   << "\n";
        return;
    }
    while (playing && !player.ShuttingDown()) {
        // The next header is read ahead while the update of the previous record is still running.
        // If a record of update 0 is followed by a gap of 5, lastRecordUpdate becomes 5 at once
        // and the loop ends; at update 5 that header is already in hand.
        if (headerPending && (lastRecordUpdate != *updateCount || StreamEnded()))
            break;
        if (!ReadRecordHeader())
            break;
        // A value its caller consumes is left for the caller once: it may be
        // asked for before this update runs. Still there at the next pass,
        // nobody asked for it, and it is skipped.
        const bool value = !nextIsMouse && (nextType == RECORD_REGISTRY_READ ||
                                            nextType == RECORD_REGISTRY_WRITE ||
                                            nextType == RECORD_TRANSFER ||
                                            nextType == RECORD_BUFFER_VALUE);
        if (value && waitingAt_ != headerBit_) {
            waitingAt_ = headerBit_;
            break;
        }
        // Marked as used before the player is called: a handler may ask for a recorded value, and
        // TakeDue then has to decode the next header instead of finding this one.
        headerPending = true;
        if (!ReplayRecord(player)) {
            ended_ = true;
            break;
        }
    }
    if (ended_) {
        playing = false;
        runToEnd = false;
        recording_log.open_entry() << "Recording: playback ended at update " << *updateCount
                                   << " (the stream ends inside a record)\n";
    }
}

// Must be called while the screen state is the due record. It takes the record itself, so
// ReplayRecordedInput does not meet it again.
bool SessionRecording::ReadInitialScreenState(RecordedScreenState* state) {
    if (!playing || !ReadRecordHeader())
        return false;
    headerPending = true;
    if (!ReadScreenStatePayload(state)) {
        ended_ = true;
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ files

std::vector<uint8_t> SessionRecording::FileBytes(const std::string& productVersion) const {
    // Field order and widths mirror parse_recording, which reads them without names or offsets, so
    // a change in one needs the same change in the other.
    std::vector<uint8_t> bytes(tavik::io::Stream::tag, tavik::io::Stream::tag + tavik::io::Stream::tag_size);
    FileWriter out(bytes);
    out.le(uint32_t(tavik::io::Stream::lengths_recorded));
    out.le(uint32_t(kMagic));
    out.le(uint32_t(kVersion));
    out.le(uint32_t(randomSeed));
    put_text(out, productVersion);
    out.le(uint32_t(markers.size()));
    for (const auto& [name, update] : markers) {
        put_text(out, name);
        out.le(uint32_t(update));
    }
    for (const auto* map : {&dataMap, &settings}) {
        out.le(uint32_t(map->size()));
        for (const auto& [key, value] : *map) {
            put_text(out, key);
            put_text(out, value);
        }
    }
    out.le(uint32_t(*updateCount));
    const int size = buffer.GetDataSize();
    out.le(uint32_t(size));
    if (size > 0) {
        // maxBitPos and the byte vector are separate public members, so the stream is padded with
        // zeros, if need be, to the length already written.
        const std::size_t have = std::min(buffer.data.size(), std::size_t(size));
        bytes.insert(bytes.end(), buffer.data.begin(), buffer.data.begin() + std::ptrdiff_t(have));
        bytes.insert(bytes.end(), std::size_t(size) - have, 0);
    }
    return bytes;
}

bool SessionRecording::Save(const std::string& path, const std::string& productVersion,
                            OtherFile other) {
    if (!recording)
        return false;
    std::vector<uint8_t> bytes;
    try {
        // The whole file is built in memory first, so a failure here leaves what is on the disk
        // untouched.
        bytes = FileBytes(productVersion);
    } catch (const std::exception& e) {
        tavik::warning_log.open_unfiltered_entry()
            << "Recording not saved: " << e.what() << std::endl;
        return false;
    }
    const bool setAside = other == OtherFile::kSetAside;
    const std::string refusal = refusal_for(found_after_setting_aside(path, setAside), path);
    if (!refusal.empty()) {
        tavik::warning_log.open_unfiltered_entry()
            << "Recording not saved: " << refusal << std::endl;
        return false;
    }
    tavik::create_parent_directories(path);
    // For "demos/a.rec" the folder is "demos/", the name "a.rec" and the kept copy
    // "demos/prev_a.rec"; without a slash the folder is empty.
    const std::size_t cut = path.find_last_of('/');
    const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    // The old recording is kept under the "prev_" name, where only an older
    // recording or nothing is; another file there stays, and the old
    // recording is then replaced.
    std::string prev = folder + "prev_" + name;
    if (const Found atPrev = found_after_setting_aside(prev, setAside);
        atPrev != Found::kNothing && atPrev != Found::kRecording) {
        if (platform::path_exists(path))
            tavik::warning_log.open_unfiltered_entry()
                << "Recording: " << kNotRecording << prev << "; the previous recording is replaced"
                << std::endl;
        prev.clear();
    }
    const std::string_view file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!tavik::write_file_safely(path, file, prev)) {
        tavik::warning_log.open_unfiltered_entry() << "Recording not saved: cannot write " << path
                                                   << std::endl;
        return false;
    }
    return true;
}

// Looks without setting anything aside, so a foreign file that Save could move out of the way is
// still reported. Empty when nothing found at the path stands against saving.
std::string SessionRecording::SaveRefusal(const std::string& path) {
    return refusal_for(found_at(path), path);
}

bool SessionRecording::Load(const std::string& path, const std::string& productVersion,
                            std::string* error) {
    std::string bytes;
    const platform::FileRead read = platform::file_read_at_most(path, kMaxFileBytes, bytes);
    if (read == platform::FileRead::not_opened) {
        // Kept in a local because building the message may change errno.
        const int reason = errno;
        if (reason == EISDIR)
            *error = kIsFolder + path;
        else if (reason == EINVAL || reason == ENXIO) // the platform opens regular files only
            *error = kNotRegular + path;
        else if (reason == ENOENT || reason == ENOTDIR)
            *error = kNotFound + path;
        else
            *error = kNotOpened + path + ": " + std::strerror(reason);
        return false;
    }
    // Past what a recording can hold (also when it grew while read), or unreadable.
    if (read != platform::FileRead::whole) {
        *error = kInvalid;
        return false;
    }
    return LoadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), productVersion, path, error);
}

bool SessionRecording::LoadBytes(const uint8_t* data, std::size_t size,
                                 const std::string& productVersion, const std::string&,
                                 std::string* error) {
    // Parsed into a local first, so a refused file leaves the current recording unchanged.
    ParsedRecording parsed;
    if (!parse_recording(data, size, &productVersion, &parsed, error))
        return false;
    randomSeed = parsed.seed;
    // Both random generators get the recorded seed; with another one the replayed input could meet
    // a game that takes a different course.
    SeedRand(parsed.seed);
    platform::srand(parsed.seed);
    markers = std::move(parsed.markers);
    dataMap = std::move(parsed.data);
    settings = std::move(parsed.settings);
    // The file holds an unsigned count; one larger than an int can hold is cut to the largest int
    // instead of turning negative.
    recordedUpdates = int(std::min<uint32_t>(parsed.updates, uint32_t(std::numeric_limits<int>::max())));
    buffer.Clear();
    buffer.SetData(parsed.stream.data(), int(parsed.stream.size()));
    buffer.readBitPos = 0;
    lastRecordUpdate = 0;
    headerPending = true;
    ended_ = false;
    headerBit_ = -1;
    waitingAt_ = -1;
    closeHandled = false;
    return true;
}

// ------------------------------------------------------------------ playback control

bool SessionRecording::HandlePlaybackKey(wchar_t key, int frameTime, KeyEffects* effects) {
    const int64_t ft = std::max(1, frameTime);
    auto before_end = [&](int64_t ms) {
        // With 10 ms frames, 120000 ms are 12000 updates: a recording of 30000 gets the target
        // 18000. One shorter than 12000 gives a negative target.
        jumpTarget = int(std::max<int64_t>(std::numeric_limits<int>::min(), recordedUpdates - ms / ft));
    };
    switch (key) {
    case L'+': effects->speedFactor = 1.5; break;
    case L'-': effects->speedFactor = 1 / 1.5; break;
    case L'=': effects->resetSpeed = true; break;
    case L'0': jumpTarget = recordedUpdates; break;
    case L'4': before_end(120000); break;
    case L'5': before_end(90000); break;
    case L'6': before_end(60000); break;
    case L'7': before_end(30000); break;
    case L'8': before_end(10000); break;
    case L'9': before_end(5000); break;
    case L'J': case L'j': effects->jumpDialog = true; break;
    case L'L': case L'l': effects->markerDialog = true; break;
    case L'M': case L'm': runToEnd = true; break;
    case L'N': case L'n':
        jumpTarget = *updateCount + 1;
        effects->singleStep = true;
        break;
    case L'P': case L'p': effects->pauseToggle = true; break;
    case L'S': case L's': effects->soundToggle = true; break;
    default: return false;
    }
    return true;
}

// The typed time counts back from the end, as in MarkerEntries. "1:30" gives 1 x 60 + 30 = 90
// seconds, and with 10 ms frames the target lies (90 + 1) x 1000 / 10 = 9100 updates before the
// end.
int SessionRecording::JumpTargetForTime(const std::string& text, int frameTime) const {
    int64_t seconds = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = text.find(':', start);
        const std::string part = text.substr(start, colon == std::string::npos ? std::string::npos
                                                                               : colon - start);
        seconds = saturate_add(saturate_mul(seconds, 60), part_value(part));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    // The extra second makes up for MarkerEntries rounding down: a marker 90.5 s before the end is
    // listed as 00:01:30, and 91 s back lands ahead of it.
    const int64_t back = saturate_mul(saturate_add(seconds, 1), 1000) / std::max(1, frameTime);
    // The lowest int64_t has no positive counterpart, so negating it would overflow; it becomes
    // the largest instead.
    const int64_t target = saturate_add(recordedUpdates, back == std::numeric_limits<int64_t>::min()
                                                             ? std::numeric_limits<int64_t>::max()
                                                             : -back);
    return int(std::clamp<int64_t>(target, std::numeric_limits<int>::min(),
                                   std::numeric_limits<int>::max()));
}

std::vector<std::pair<std::string, int>> SessionRecording::MarkerEntries(int frameTime) const {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& [name, update] : markers) {
        if (update <= *updateCount)
            continue;
        // 6000 updates before the end at 10 ms are 60000 ms, listed as (00:01:00). A marker past
        // the recorded end gives a negative time, shown as zero.
        const int64_t ms = (int64_t(recordedUpdates) - update) * std::max(1, frameTime);
        const int64_t s = std::max<int64_t>(0, ms / 1000);
        char time[64];
        std::snprintf(time, sizeof time, " (%02" PRId64 ":%02d:%02d)", s / 3600, int(s / 60 % 60),
                      int(s % 60));
        out.emplace_back(name + time, update);
    }
    return out;
}

} // namespace Velk
