/*
 * Reads PCM samples from a RIFF WAVE file in the pak layer and hands them out as 16-bit data. Open
 * walks the chunks once and records where the samples lie, how many bytes they take and how they
 * must be converted; restart, seek and decode then work from those fields. The read position is
 * the pak file's own, so decode carries on from wherever the last call left it. A clone opens the
 * path again and so keeps its own position.
 */
#include "velk/sound/AudioDecoderWav.h"

#include <algorithm>
#include <climits>
#include <concepts>
#include <cstdio>
#include <cstring>

#include "paklib/PakInterface.h"
#include "t/ByteReader.h"
#include "t/File.h"
#include "t/Profiler.h"

namespace Velk {
namespace {

// The item size is 1, so pak_fread's answer counts bytes and a short read at the end of the file
// comes out as false.
bool read_bytes(paklib::PakFileHandle* f, void* out, std::size_t n) {
    return paklib::pak_fread(out, 1, n, f) == n;
}

// A little-endian field of the file, read whole.
template <std::unsigned_integral T> bool read_le(paklib::PakFileHandle* f, T& v) {
    uint8_t b[sizeof(T)];
    if (!read_bytes(f, b, sizeof b))
        return false;
    v = tavik::load_le<T>(b);
    return true;
}

} // namespace

// Leaves file_ null: two decoders on one handle would move each other's position and close it
// twice. Clone opens the copy's own.
AudioDecoderWav::AudioDecoderWav(const AudioDecoderWav& other)
    : AudioDecoder(other), data_start_(other.data_start_), data_length_(other.data_length_),
      stored_length_(other.stored_length_), scramble_(other.scramble_), widen_(other.widen_),
      path_(other.path_) {}

AudioDecoderWav::~AudioDecoderWav() {
    Close();
}

void AudioDecoderWav::Close() {
    if (file_)
        paklib::pak_fclose(file_);
    file_ = nullptr;
}

// If the path cannot be opened again, the copy still comes back with this decoder's format and
// lengths, but its decode answers 0.
AudioDecoder* AudioDecoderWav::Clone() {
    auto* copy = new AudioDecoderWav(*this);
    copy->file_ = paklib::pak_fopen(path_.c_str(), "rb");
    if (copy->file_)
        paklib::pak_fseek(copy->file_, static_cast<long>(data_start_), SEEK_SET);
    return copy;
}

bool AudioDecoderWav::Open(const std::string& path) {
    Close();
    data_start_ = data_length_ = stored_length_ = 0;
    // ReadChunks sets this only when it meets an "xor " chunk, so without the reset the value of
    // an earlier file would carry over.
    scramble_ = 0;
    widen_ = false;
    path_ = path;
    file_ = paklib::pak_fopen(path.c_str(), "rb");
    if (!file_)
        return false;
    int64_t file_size = -1;
    if (paklib::pak_fseek(file_, 0, SEEK_END) == 0)
        file_size = paklib::pak_ftell(file_);
    if (file_size < 0 || paklib::pak_fseek(file_, 0, SEEK_SET) != 0 || !ReadChunks(file_size)) {
        Close();
        return false;
    }
    return true;
}

bool AudioDecoderWav::ReadChunks(int64_t file_size) {
    char tag[4];
    uint32_t riff_size = 0;
    if (!read_bytes(file_, tag, 4) || std::memcmp(tag, "RIFF", 4) != 0 ||
        !read_le(file_, riff_size) || !read_bytes(file_, tag, 4) ||
        std::memcmp(tag, "WAVE", 4) != 0)
        return false;

    // These stand when no "fmt " chunk comes before "data".
    uint16_t channels = 1, bits = 16;
    uint32_t rate = 22050;
    for (;;) {
        char id[4];
        uint32_t size = 0;
        if (!read_bytes(file_, id, 4) || !read_le(file_, size))
            return false;
        const int64_t p = paklib::pak_ftell(file_);
        if (p < 0)
            return false;
        const int64_t left = file_size - p;
        if (std::memcmp(id, "data", 4) == 0) {
            // The block is 1, 2 or 4 bytes and never zero, because "fmt " admits only 1 or 2
            // channels and 8 or 16 bits. Stereo 16-bit gives 4, so 1003 bytes present are cut to
            // 1000.
            const uint32_t block = channels * bits / 8u;
            uint32_t length = static_cast<uint32_t>(std::min<int64_t>(size, left));
            length -= length % block;
            data_start_ = static_cast<uint32_t>(p);
            stored_length_ = length;
            widen_ = bits == 8;
            data_length_ = widen_ ? length * 2 : length;
            SetPcm16Format(channels, rate);
            return true;
        }
        // Only "data" may claim more bytes than the file still holds; another chunk that does so
        // fails the open.
        if (int64_t(size) > left)
            return false;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            uint16_t format_tag = 0, block_align = 0;
            uint32_t bytes_per_second = 0;
            if (size < 16 || !read_le(file_, format_tag) || !read_le(file_, channels) ||
                !read_le(file_, rate) || !read_le(file_, bytes_per_second) ||
                !read_le(file_, block_align) || !read_le(file_, bits))
                return false;
            if (format_tag != WAVE_FORMAT_PCM || (channels != 1 && channels != 2) || rate == 0 ||
                (bits != 8 && bits != 16))
                return false;
        } else if (std::memcmp(id, "dep ", 4) == 0) {
            uint16_t name_length = 0;
            if (read_le(file_, name_length)) {
                char name[255];
                // n is the count really read, so a name cut short by the end of the file brings in
                // no unset bytes of the buffer.
                const std::size_t n = paklib::pak_fread(name, 1, std::min<uint16_t>(name_length, 255), file_);
                char skipped[8];
                paklib::pak_fread(skipped, 1, 8, file_);
                if (tavik::is_older_than(path_, std::string(name, n)))
                    return false;
            }
        } else if (std::memcmp(id, "xor ", 4) == 0) {
            if (size >= 1 && !read_bytes(file_, &scramble_, 1))
                return false;
        }
        // The jump is measured from the start of the chunk's body, whatever the branches above
        // consumed: after an 18-byte "fmt " the 2 unread bytes are passed over. The limit is
        // checked first because pak_fseek takes a long, which may have 32 bits.
        if (p + int64_t(size) > LONG_MAX ||
            paklib::pak_fseek(file_, static_cast<long>(p + size), SEEK_SET) != 0)
            return false;
    }
}

void AudioDecoderWav::restart() {
    tavik::ProfileScope scope("AudioDecoderWav::restart");
    if (file_)
        paklib::pak_fseek(file_, static_cast<long>(data_start_), SEEK_SET);
}

int AudioDecoderWav::seek(uint32_t offset) {
    tavik::ProfileScope scope("AudioDecoderWav::seek");
    offset = std::min(offset, data_length_);
    // One stored byte of 8-bit data makes two delivered ones, so offset 1000 lands 500 bytes into
    // the chunk.
    const uint32_t stored = widen_ ? offset / 2 : offset;
    if (file_)
        paklib::pak_fseek(file_, static_cast<long>(data_start_ + stored), SEEK_SET);
    return static_cast<int>(offset);
}

int AudioDecoderWav::decode(void* buffer, uint32_t length) {
    tavik::ProfileScope scope("AudioDecoderWav::decode");
    if (!file_ || !buffer)
        return 0;
    length = std::min<uint32_t>(length, INT_MAX);
    const int64_t at = paklib::pak_ftell(file_);
    // Counted in stored bytes; it keeps chunks that follow the samples from being delivered as
    // sound.
    const int64_t end = int64_t(data_start_) + stored_length_;
    if (at < int64_t(data_start_) || at >= end)
        return 0;
    const uint32_t remaining = static_cast<uint32_t>(end - at);
    auto* bytes = static_cast<uint8_t*>(buffer);
    // For 8-bit data at most half the request is read, which leaves room to double it within the
    // same buffer.
    const uint32_t want = std::min(widen_ ? length / 2 : length, remaining);
    const std::size_t got = paklib::pak_fread(bytes, 1, want, file_);
    if (!widen_) {
        for (std::size_t i = 0; i < got; ++i)
            bytes[i] ^= scramble_;
        return static_cast<int>(got);
    }
    // Widened from the back, so no byte is overwritten before it is read.
    for (std::size_t i = got; i-- > 0;) {
        // The xor is undone before the bias of 128 is taken off: a plain byte of 128 becomes 0,
        // 255 becomes 32512 and 0 becomes -32768.
        const int16_t sample = static_cast<int16_t>((int(bytes[i] ^ scramble_) - 128) * 256);
        bytes[2 * i] = static_cast<uint8_t>(sample & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>((sample >> 8) & 0xFF);
    }
    return static_cast<int>(got * 2);
}

} // namespace Velk
