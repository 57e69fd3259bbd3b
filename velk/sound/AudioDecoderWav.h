// RIFF WAVE reader over the pak layer. Besides "fmt " and "data" it reads
// the two chunks of cached copies: "dep " names the file the copy was made
// from (a copy older than its source is refused) and "xor " gives a byte
// every stored sample byte is combined with. Chunks follow each other with
// no pad byte, and only chunks before "data" count.
//
// Only PCM with 1 or 2 channels, a rate above 0 and 8 or 16 bits opens;
// 8-bit samples are widened to 16-bit, so the format always reports 16 bits
// and lengths and offsets count the widened bytes. A "data" chunk longer than
// the file is cut to the whole blocks present. Open never reads outside the
// file and closes it on every failure.
#pragma once
#include <string>

#include "velk/sound/AudioDecoder.h"

namespace paklib {
struct PakFileHandle;
}

namespace Velk {

class AudioDecoderWav : public AudioDecoder {
public:
    AudioDecoderWav() = default;
    ~AudioDecoderWav() override;

    AudioDecoder* Clone() override;
    void restart() override;
    bool Open(const std::string& path) override;
    int seek(uint32_t offset) override;
    uint32_t GetDataLength() override { return data_length_; }
    int decode(void* buffer, uint32_t length) override;

private:
    AudioDecoderWav(const AudioDecoderWav& other);
    bool ReadChunks(int64_t file_size);
    void Close();

    paklib::PakFileHandle* file_ = nullptr;
    uint32_t data_start_ = 0;
    uint32_t data_length_ = 0;   // bytes delivered (widened for 8-bit data)
    uint32_t stored_length_ = 0; // bytes in the file
    uint8_t scramble_ = 0;
    bool widen_ = false;
    std::string path_;
};

} // namespace Velk
