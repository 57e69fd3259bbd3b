/*
 * Drives one DirectSound buffer for a channel: volume, pan, pitch, fades, pausing and release.
 * Setters store their value and then push the combined result to the buffer under the lock. A fade
 * is just a signed step that each Update adds to the volume, so after starting one the channel
 * wakes the manager to get its updates. Once Release has run, buffer_ is null and the buffer calls
 * are skipped.
 */
#include "velk/sound/DSoundChannel.h"

#include <algorithm>
#include <cmath>

#include "velk/sound/SoundManager.h"

namespace Velk {

using Guard = std::lock_guard<std::recursive_mutex>;

DSoundChannel::DSoundChannel(SoundManager* manager, IDirectSoundBuffer* buffer)
    : manager_(manager), buffer_(buffer) {
    if (buffer_) {
        WAVEFORMATEX format{};
        // If the format cannot be read the defaults stay, and a byte rate of 0 makes GetLength
        // answer 0.
        if (buffer_->GetFormat(&format, sizeof format, nullptr) >= 0) {
            base_frequency_ = format.nSamplesPerSec;
            bytes_per_second_ = format.nAvgBytesPerSec;
        }
    }
}

DSoundChannel::~DSoundChannel() {
    Guard hold(lock_);
    released_ = true;
    // Null after an earlier Release, so the buffer is not given back twice.
    if (buffer_) {
        buffer_->Stop();
        buffer_->Release();
        buffer_ = nullptr;
    }
}

void DSoundChannel::Release() {
    Guard hold(lock_);
    released_ = true;
    if (buffer_) {
        buffer_->Stop();
        buffer_->Release();
        buffer_ = nullptr;
    }
}

void DSoundChannel::SetBaseVolume(double volume) {
    base_volume_ = volume;
    ApplyVolume();
}

void DSoundChannel::SetVolume(double volume) {
    volume_ = volume;
    ApplyVolume();
}

double DSoundChannel::GetVolume() {
    return volume_;
}

void DSoundChannel::SetBasePan(int pan) {
    base_pan_ = pan;
    ApplyPan();
}

void DSoundChannel::SetPan(int pan) {
    pan_ = pan;
    ApplyPan();
}

void DSoundChannel::ApplyPan() {
    Guard hold(lock_);
    if (buffer_)
        buffer_->SetPan(base_pan_ + pan_);
}

void DSoundChannel::ApplyVolume() {
    Guard hold(lock_);
    // Returning here also keeps a released channel away from manager_, which it may outlive.
    if (!buffer_)
        return;
    const double type_volume = manager_ ? manager_->GetVolume(sound_type_) : 1.0;
    // The three factors multiply: volume 0.5, base 0.8 and type volume 0.5 pass 0.2 to VolumeToDB.
    buffer_->SetVolume(VolumeToDB(volume_ * base_volume_ * type_volume));
}

void DSoundChannel::FadeOut(bool stop_when_silent, double speed, bool auto_release) {
    // The speed is the amount taken off per Update, not per second: 0.25 brings a volume of 1.0 to
    // 0 in four steps, and the fifth ends the fade.
    fade_step_ = -speed;
    stop_when_silent_ = stop_when_silent;
    auto_release_ = auto_release;
    WakeUpdates();
}

void DSoundChannel::FadeIn(double speed) {
    volume_ = 0.0;
    fade_step_ = speed;
    ApplyVolume();
    WakeUpdates();
}

void DSoundChannel::WakeUpdates() {
    // A released channel may outlive its manager; it has nothing to update.
    if (manager_ && !released_)
        manager_->ChannelActivity();
}

bool DSoundChannel::NeedsUpdates() {
    return IsFading();
}

void DSoundChannel::SetAutoRelease(bool auto_release) {
    auto_release_ = auto_release;
}

void DSoundChannel::SetPosition(float seconds) {
    Guard hold(lock_);
    // The cap at the largest 32-bit value keeps the conversion to DWORD in range for very long
    // times.
    if (buffer_ && seconds >= 0.0f)
        buffer_->SetCurrentPosition(static_cast<DWORD>(std::min<double>(
            double(seconds) * bytes_per_second_, 4294967295.0)));
}

float DSoundChannel::GetLength() {
    Guard hold(lock_);
    if (!buffer_ || bytes_per_second_ == 0)
        return 0.0f;
    return static_cast<float>(byte_length_) / static_cast<float>(bytes_per_second_);
}

unsigned DSoundChannel::GetByteLength() {
    return byte_length_;
}

void DSoundChannel::AdjustPitch(double steps) {
    // Twelve steps double the rate, so 22050 Hz becomes 44100. It starts from the sound's own rate
    // each time, so repeated calls do not add up.
    double hz = base_frequency_ * std::pow(1.0594630943592953, steps);
    hz = std::clamp(hz, 100.0, 100000.0);
    Guard hold(lock_);
    if (buffer_)
        buffer_->SetFrequency(static_cast<DWORD>(hz));
}

uint32_t DSoundChannel::GetFrequency() {
    Guard hold(lock_);
    if (!buffer_)
        return 0;
    DWORD hz = 0;
    return buffer_->GetFrequency(&hz) >= 0 ? hz : 0;
}

void DSoundChannel::Pause() {
    Guard hold(lock_);
    if (buffer_)
        buffer_->Stop();
}

bool DSoundChannel::Resume() {
    // A channel that has never played goes through Play first, which sets up its state; otherwise
    // the buffer carries on where Pause left it.
    if (!played_)
        Play(false, false);
    Guard hold(lock_);
    if (!buffer_ || buffer_->Play(0, 0, PlayFlags()) < 0)
        return false;
    OnResumed();
    WakeUpdates();
    return true;
}

void DSoundChannel::Stop() {
    Guard hold(lock_);
    if (buffer_) {
        buffer_->Stop();
        buffer_->SetCurrentPosition(0);
    }
    // A Play that wants auto-release must therefore set it after calling Stop.
    auto_release_ = false;
}

bool DSoundChannel::IsPlaying() {
    if (!played_)
        return false;
    Guard hold(lock_);
    DWORD status = 0;
    return buffer_ && buffer_->GetStatus(&status) >= 0 && (status & DSBSTATUS_PLAYING);
}

// This query also does the release: an auto-release channel that has played and is now silent
// gives up its buffer here.
bool DSoundChannel::IsReleased() {
    if (!released_ && auto_release_ && played_ && !IsPlaying())
        Release();
    return released_;
}

void DSoundChannel::Update() {
    // Read once, so a fade started by another thread cannot change the step halfway through this
    // one.
    const double step = fade_step_;
    if (step == 0.0)
        return;
    double volume = volume_ + step;
    const double base = base_volume_;
    // Only a fade in stops at the base: a fade out from above the base goes
    // on down to silence.
    if (step > 0.0 && volume > base) {
        // With base 1.0, a volume of 0.95 and a step of 0.1 gives 1.05, which is cut to 1.0 and
        // ends the fade.
        volume = base;
        fade_step_ = 0.0;
    } else if (volume < 0.0) {
        volume = 0.0;
        fade_step_ = 0.0;
        volume_ = volume;
        if (stop_when_silent_)
            Stop();
    }
    volume_ = volume;
    ApplyVolume();
}

} // namespace Velk
