// A source of 16-bit PCM: a sound file opened through the pak layer and
// decoded on request. Every decoder delivers 16-bit samples, so a buffer
// made from its format is always 16-bit. A decoder is used by one thread at
// a time.
#pragma once
#include <cstdint>
#include <string>

#include "platform/dsound/dsound.h"

namespace Velk {

class AudioDecoder {
public:
    AudioDecoder();
    AudioDecoder(const AudioDecoder& other) = default;
    AudioDecoder& operator=(const AudioDecoder&) = delete;
    virtual ~AudioDecoder() = default;

    // A new decoder of the same kind on the same file, at the start of the
    // data; owned by the caller.
    virtual AudioDecoder* Clone() = 0;
    // Back to the start of the data.
    virtual void restart() = 0;
    virtual bool Open(const std::string& path) = 0;
    // Moves to a byte offset into the PCM data.
    virtual int seek(uint32_t offset) = 0;
    virtual uint32_t GetDataLength() = 0;
    // Writes up to `length` bytes; answers how many were written (0 at the
    // end of the data).
    virtual int decode(void* buffer, uint32_t length) = 0;

    const WAVEFORMATEX& GetFormat() const { return format_; }
    uint32_t GetBytesPerSecond() const;
    uint8_t GetSilenceByte() const { return format_.wBitsPerSample == 8 ? 128 : 0; }

protected:
    // Fills the format record for 16-bit PCM of the given layout.
    void SetPcm16Format(uint16_t channels, uint32_t rate);

    WAVEFORMATEX format_;
};

} // namespace Velk
