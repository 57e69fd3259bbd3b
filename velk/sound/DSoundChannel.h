// A channel over one DirectSound buffer: the per-play state (volume and pan
// with their bases, fades, pitch, auto-release) shared by the static and the
// stream channel. The buffer is touched only under the channel lock; the
// fields the sound thread reads while the main thread writes them are
// atomic. A released channel has no buffer and does nothing.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/dsound/dsound.h"
#include "velk/sound/SoundInstance.h"

namespace Velk {

class SoundManager;

class DSoundChannel : public SoundInstance {
public:
    // Takes over the buffer (may be null: the channel stays silent).
    DSoundChannel(SoundManager* manager, IDirectSoundBuffer* buffer);
    ~DSoundChannel() override;
    DSoundChannel(const DSoundChannel&) = delete;
    DSoundChannel& operator=(const DSoundChannel&) = delete;

    void Release() override;
    void SetBaseVolume(double volume) override;
    void SetBasePan(int pan) override;
    void FadeOut(bool stop_when_silent, double speed, bool auto_release) override;
    void FadeIn(double speed) override;
    void SetAutoRelease(bool auto_release) override;
    void SetPosition(float seconds) override;
    float GetLength() override;
    unsigned GetByteLength() override;
    void AdjustPitch(double steps) override;
    void SetVolume(double volume) override;
    void SetPan(int pan) override;
    void Pause() override;
    bool Resume() override;
    void Stop() override;
    bool IsPlaying() override;
    bool IsReleased() override;
    double GetVolume() override;
    // One fade step.
    void Update() override;
    // Whether the sound thread still has something to do for this channel:
    // a fade (a stream also while it plays).
    virtual bool NeedsUpdates();
    // A fade steps once a pass, so its speed needs the thread's fast pace;
    // a stream's refill alone does not.
    bool IsFading() const { return fade_step_ != 0.0; }

    // Sets the buffer's attenuation from volume x base volume x the volume
    // of the channel's sound type.
    void ApplyVolume();
    void SetSoundType(int type) { sound_type_ = type; }
    int GetSoundType() const { return sound_type_; }
    bool GetAutoRelease() const { return auto_release_; }
    double GetBaseVolume() const { return base_volume_; }
    // The buffer's frequency now, 0 without a buffer.
    uint32_t GetFrequency();

protected:
    // Play flags for Resume.
    virtual DWORD PlayFlags() = 0;
    // Called by Resume after the buffer started.
    virtual void OnResumed() {}
    void ApplyPan();
    // Tells the manager that this channel needs its updates again.
    void WakeUpdates();

    std::atomic<int> sound_type_{0};
    std::atomic<bool> auto_release_{false};
    std::atomic<bool> played_{false};
    std::atomic<bool> released_{false};
    std::atomic<bool> stop_when_silent_{false};
    std::atomic<double> fade_step_{0.0};
    std::atomic<int> base_pan_{0};
    std::atomic<int> pan_{0};
    std::atomic<double> base_volume_{1.0};
    std::atomic<double> volume_{1.0};
    // The sound's own sample rate: pitch 0.
    uint32_t base_frequency_ = 44100;
    uint32_t bytes_per_second_ = 0;
    uint32_t byte_length_ = 0;
    SoundManager* manager_;
    IDirectSoundBuffer* buffer_;
    std::recursive_mutex lock_;
};

} // namespace Velk
