// A long sound decoded while it plays: the source keeps the decoder and each
// channel decodes its own clone.
#pragma once
#include "platform/dsound/dsound.h"
#include "velk/sound/DSoundSource.h"

namespace Velk {

class AudioDecoder;
class SoundManager;

class DSoundSourceStream : public DSoundSource {
public:
    DSoundSourceStream(SoundManager* manager, IDirectSound* direct_sound, std::string file_name,
                       std::shared_ptr<AudioDecoder> decoder);

    std::shared_ptr<DSoundChannel> CreateChannel() override;
    unsigned GetMemorySize() override { return 44; }
    unsigned GetDataLength() override;
    float GetLengthSeconds() override;

private:
    SoundManager* manager_;
    IDirectSound* direct_sound_;
    std::shared_ptr<AudioDecoder> decoder_;
};

} // namespace Velk
