// A play of a static sound: a DirectSound duplicate of the source's buffer,
// sharing its samples.
#pragma once
#include "velk/sound/DSoundChannel.h"

namespace Velk {

class DSoundInstance : public DSoundChannel {
public:
    // Takes over the duplicate (may be null: a silent channel).
    DSoundInstance(SoundManager* manager, IDirectSoundBuffer* duplicate, uint32_t byte_length);

    // Stops, then plays from the start; always true.
    bool Play(bool looping, bool auto_release) override;

protected:
    DWORD PlayFlags() override { return looping_ ? DSBPLAY_LOOPING : 0; }

private:
    std::atomic<bool> looping_{false};
};

} // namespace Velk
