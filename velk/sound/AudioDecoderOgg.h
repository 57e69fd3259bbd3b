// Ogg Vorbis reader over the pak layer, through vorbisfile: 16-bit signed
// little-endian samples. Refused at Open: files vorbisfile cannot open,
// chained links that differ in channels or rate, no samples, or more than
// 2^32 - 1 decoded bytes. A decode error ends the current decode call early.
#pragma once
#include <memory>
#include <string>

#include "velk/sound/AudioDecoder.h"

struct OggVorbis_File;

namespace Velk {

class AudioDecoderOgg : public AudioDecoder {
public:
    AudioDecoderOgg() = default;
    ~AudioDecoderOgg() override;

    AudioDecoder* Clone() override;
    void restart() override;
    bool Open(const std::string& path) override;
    // Moves to the sample frame of the byte offset; answers 0.
    int seek(uint32_t offset) override;
    uint32_t GetDataLength() override { return data_length_; }
    int decode(void* buffer, uint32_t length) override;

    // The vorbisfile state, or null (for tests of the position).
    OggVorbis_File* GetVorbisFile() const { return vf_.get(); }
    uint32_t GetStart() const { return start_; }

private:
    AudioDecoderOgg(const AudioDecoderOgg& other);
    // Opens the path into a new vorbisfile state; false (nothing held) when
    // it cannot.
    bool OpenStream();
    void Clear();

    struct VorbisFileDeleter {
        void operator()(OggVorbis_File* vf) const;
    };
    std::unique_ptr<OggVorbis_File, VorbisFileDeleter> vf_;
    uint32_t start_ = 0;
    uint32_t data_length_ = 0;
    std::string path_;
};

} // namespace Velk
