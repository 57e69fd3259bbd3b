// A short sound decoded once into one static DirectSound buffer; every
// channel plays a duplicate that shares its samples.
#pragma once
#include "platform/dsound/dsound.h"
#include "velk/sound/DSoundSource.h"

namespace Velk {

class AudioDecoder;
class SoundManager;

class DSoundSourceInstance : public DSoundSource {
public:
    DSoundSourceInstance(SoundManager* manager, IDirectSound* direct_sound, std::string file_name);
    ~DSoundSourceInstance() override;

    // Decodes the whole sound into a new static buffer; false when the
    // decoder has no data or the buffer cannot be made or locked.
    bool Load(AudioDecoder& decoder);

    std::shared_ptr<DSoundChannel> CreateChannel() override;
    unsigned GetMemorySize() override { return byte_length_; }
    unsigned GetDataLength() override { return byte_length_; }
    float GetLengthSeconds() override;

private:
    SoundManager* manager_;
    IDirectSound* direct_sound_;
    IDirectSoundBuffer* buffer_ = nullptr;
    uint32_t byte_length_ = 0;
};

} // namespace Velk
