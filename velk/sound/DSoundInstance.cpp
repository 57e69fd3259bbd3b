/*
 * A play stops the channel first, then stores the loop and auto-release settings, and only then
 * resumes, so the restart sees the new values.
 */
#include "velk/sound/DSoundInstance.h"

namespace Velk {

DSoundInstance::DSoundInstance(SoundManager* manager, IDirectSoundBuffer* duplicate,
                               uint32_t byte_length)
    : DSoundChannel(manager, duplicate) {
    byte_length_ = byte_length;
    ApplyVolume();
}

bool DSoundInstance::Play(bool looping, bool auto_release) {
    Stop();
    looping_ = looping;
    auto_release_ = auto_release;
    played_ = true;
    Resume();
    return true;
}

} // namespace Velk
