/*
 * Decodes a whole sound into one DirectSound buffer, then serves each play with a duplicate of it.
 * Load has to succeed before channels can be heard; the buffer is released with the source.
 */
#include "velk/sound/DSoundSourceInstance.h"

#include "velk/sound/AudioDecoder.h"
#include "velk/sound/DSoundInstance.h"

namespace Velk {

namespace {
// Global focus keeps the sound audible when the window loses focus. The control flags are what
// permit frequency, pan and volume changes.
constexpr DWORD kStaticFlags = DSBCAPS_STATIC | DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLFREQUENCY |
                               DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;
}

DSoundSourceInstance::DSoundSourceInstance(SoundManager* manager, IDirectSound* direct_sound,
                                           std::string file_name)
    : DSoundSource(std::move(file_name)), manager_(manager), direct_sound_(direct_sound) {}

DSoundSourceInstance::~DSoundSourceInstance() {
    if (buffer_)
        buffer_->Release();
}

bool DSoundSourceInstance::Load(AudioDecoder& decoder) {
    WAVEFORMATEX format = decoder.GetFormat();
    byte_length_ = decoder.GetDataLength();
    if (!direct_sound_ || byte_length_ == 0)
        return false;
    DSBUFFERDESC desc{20, kStaticFlags, byte_length_, 0, &format};
    if (direct_sound_->CreateSoundBuffer(&desc, &buffer_, nullptr) < 0) {
        buffer_ = nullptr;
        return false;
    }
    // Locking the whole buffer from offset 0 cannot wrap, so the first part covers it all and only
    // that is decoded into.
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (buffer_->Lock(0, byte_length_, &p1, &n1, &p2, &n2, 0) < 0)
        return false;
    // What the decoder leaves unwritten stays silent: new buffers hold zeros.
    decoder.decode(p1, n1);
    buffer_->Unlock(p1, n1, p2, n2);
    return true;
}

std::shared_ptr<DSoundChannel> DSoundSourceInstance::CreateChannel() {
    IDirectSoundBuffer* duplicate = nullptr;
    // A failed duplication still yields a channel, a silent one, so callers need no null check.
    if (!buffer_ || direct_sound_->DuplicateSoundBuffer(buffer_, &duplicate) < 0)
        duplicate = nullptr;
    return std::make_shared<DSoundInstance>(manager_, duplicate, byte_length_);
}

float DSoundSourceInstance::GetLengthSeconds() {
    if (!buffer_)
        return 0.0f;
    WAVEFORMATEX format{};
    if (buffer_->GetFormat(&format, sizeof format, nullptr) < 0 || format.nAvgBytesPerSec == 0)
        return 0.0f;
    // For example, 88200 bytes at 176400 bytes a second last 0.5 seconds.
    return static_cast<float>(byte_length_) / static_cast<float>(format.nAvgBytesPerSec);
}

} // namespace Velk
