#include "velk/sound/AudioDecoderOgg.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "paklib/PakInterface.h"
#include "t/Profiler.h"

namespace Velk {
namespace {

size_t pak_read(void* buffer, size_t size, size_t count, void* source) {
    return paklib::pak_fread(buffer, size, count, static_cast<paklib::PakFileHandle*>(source));
}

int pak_seek(void* source, ogg_int64_t offset, int origin) {
    if (!source)
        return -1;
    // The pak layer takes 32-bit offsets.
    return paklib::pak_fseek(static_cast<paklib::PakFileHandle*>(source),
                             static_cast<long>(static_cast<int32_t>(offset)), origin);
}

int pak_close(void* source) {
    return paklib::pak_fclose(static_cast<paklib::PakFileHandle*>(source));
}

long pak_tell(void* source) {
    return paklib::pak_ftell(static_cast<paklib::PakFileHandle*>(source));
}

const ov_callbacks kPakCallbacks = {pak_read, pak_seek, pak_close, pak_tell};

} // namespace

void AudioDecoderOgg::VorbisFileDeleter::operator()(OggVorbis_File* vf) const {
    ov_clear(vf);
    delete vf;
}

AudioDecoderOgg::AudioDecoderOgg(const AudioDecoderOgg& other)
    : AudioDecoder(other), start_(other.start_), data_length_(other.data_length_),
      path_(other.path_) {}

AudioDecoderOgg::~AudioDecoderOgg() = default;

void AudioDecoderOgg::Clear() {
    vf_.reset();
}

bool AudioDecoderOgg::OpenStream() {
    Clear();
    paklib::PakFileHandle* file = paklib::pak_fopen(path_.c_str(), "rb");
    if (!file)
        return false;
    auto* vf = new OggVorbis_File{};
    if (ov_open_callbacks(file, vf, nullptr, 0, kPakCallbacks) != 0) {
        // vorbisfile has cleared its state without closing the file.
        delete vf;
        paklib::pak_fclose(file);
        return false;
    }
    vf_.reset(vf);
    ended_ = false;
    return true;
}

bool AudioDecoderOgg::Open(const std::string& path) {
    start_ = data_length_ = 0;
    path_ = path;
    if (!OpenStream())
        return false;
    OggVorbis_File* vf = vf_.get();
    const vorbis_info* info = ov_info(vf, -1);
    bool ok = info && (info->channels == 1 || info->channels == 2) && info->rate > 0 &&
              info->rate <= 0x7FFFFFFF;
    for (long link = 1; ok && link < ov_streams(vf); ++link) {
        const vorbis_info* other = ov_info(vf, static_cast<int>(link));
        ok = other && other->channels == info->channels && other->rate == info->rate;
    }
    const ogg_int64_t frames = ok ? ov_pcm_total(vf, -1) : 0;
    const ogg_int64_t bytes = ok ? frames * info->channels * 2 : 0;
    if (!ok || frames <= 0 || bytes > ogg_int64_t(UINT32_MAX)) {
        Clear();
        return false;
    }
    SetPcm16Format(static_cast<uint16_t>(info->channels), static_cast<uint32_t>(info->rate));
    data_length_ = static_cast<uint32_t>(bytes);
    start_ = static_cast<uint32_t>(ov_pcm_tell(vf));
    return true;
}

AudioDecoder* AudioDecoderOgg::Clone() {
    auto* copy = new AudioDecoderOgg(*this);
    copy->OpenStream();
    return copy;
}

// vorbisfile's own seeks are never used: on crafted streams they leave the
// decoder set up for another link, or hand libogg pages that move a negative
// number of bytes. A fresh open stands at the start, and decoding moves
// forward from there.
void AudioDecoderOgg::restart() {
    tavik::ProfileScope scope("AudioDecoderOgg::restart");
    if (vf_)
        OpenStream();
}

int AudioDecoderOgg::seek(uint32_t offset) {
    tavik::ProfileScope scope("AudioDecoderOgg::seek");
    if (!vf_ || !format_.nBlockAlign)
        return 0;
    const ogg_int64_t target = ogg_int64_t(start_) + offset / format_.nBlockAlign;
    if (ov_pcm_tell(vf_.get()) > target && !OpenStream())
        return 0;
    char scratch[4096];
    for (ogg_int64_t at = ov_pcm_tell(vf_.get()); at < target; at = ov_pcm_tell(vf_.get())) {
        const ogg_int64_t bytes =
            std::min<ogg_int64_t>((target - at) * format_.nBlockAlign, sizeof scratch);
        if (Read(scratch, static_cast<int>(bytes)) <= 0)
            break;
    }
    return 0;
}

long AudioDecoderOgg::Read(char* out, int length) {
    if (ended_)
        return 0;
    int section = 0;
    const long got = ov_read(vf_.get(), out, length, 0, 2, 1, &section);
    // Past a link that vorbisfile cannot follow (OV_EBADLINK, and any error
    // but a hole) its decoder is set up for another link, and libvorbis
    // divides by zero on the next packet.
    if (got == 0 || (got < 0 && got != OV_HOLE))
        ended_ = true;
    return got;
}

int AudioDecoderOgg::decode(void* buffer, uint32_t length) {
    tavik::ProfileScope scope("AudioDecoderOgg::decode");
    if (!vf_ || !buffer)
        return 0;
    length = std::min<uint32_t>(length, INT_MAX);
    auto* out = static_cast<char*>(buffer);
    uint32_t done = 0;
    while (done < length) {
        const long got = Read(out + done, static_cast<int>(length - done));
        if (got <= 0)
            break;
        done += static_cast<uint32_t>(got);
    }
    return static_cast<int>(done);
}

} // namespace Velk
