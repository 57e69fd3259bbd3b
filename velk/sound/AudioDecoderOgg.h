// Ogg Vorbis reader over the pak layer, through vorbisfile: 16-bit signed
// little-endian samples. Refused at Open: files vorbisfile cannot open,
// chained links that differ in channels or rate, no samples, or more than
// 2^32 - 1 decoded bytes. A hole in the data ends the current decode call
// early; any other decode error ends the data. vorbisfile's seeks are never
// used (on crafted pages they crash libvorbis and libogg).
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
    bool Open(const std::string& path) override;
    // Back to the start by opening the file afresh.
    void restart() override;
    // Moves to the sample frame of the byte offset by decoding forward, from
    // a fresh open when the frame lies behind; answers 0. The stream's end
    // or a decode error stops it early.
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
    // One ov_read into `out`; the decoder stays at its end once vorbisfile
    // reached it or met a fault other than a hole, until a fresh open.
    long Read(char* out, int length);

    struct VorbisFileDeleter {
        void operator()(OggVorbis_File* vf) const;
    };
    std::unique_ptr<OggVorbis_File, VorbisFileDeleter> vf_;
    uint32_t start_ = 0;
    uint32_t data_length_ = 0;
    std::string path_;
    bool ended_ = false;
};

} // namespace Velk
