// One play of a loaded sound: a channel handed out by the sound manager's
// GetSoundInstance. Volumes are 0.0..1.0, pans DirectSound units
// (-10000 left .. 10000 right). A released channel does nothing any more.
#pragma once

namespace Velk {

class SoundInstance {
public:
    virtual ~SoundInstance() = default;
    virtual void Release() = 0;
    virtual void SetBaseVolume(double volume) = 0;
    virtual void SetBasePan(int pan) = 0;
    // Fades to silence by `speed` per sound-thread pass; at silence stops
    // when `stop_when_silent`.
    virtual void FadeOut(bool stop_when_silent, double speed, bool auto_release) = 0;
    // Starts from silence and rises by `speed` per pass up to the base volume.
    virtual void FadeIn(double speed) = 0;
    virtual void SetAutoRelease(bool auto_release) = 0;
    virtual void SetPosition(float seconds) = 0;
    virtual float GetLength() = 0;
    virtual unsigned GetByteLength() = 0;
    // Semitones above (or below) the sound's own rate.
    virtual void AdjustPitch(double steps) = 0;
    virtual void SetVolume(double volume) = 0;
    virtual void SetPan(int pan) = 0;
    virtual bool Play(bool looping, bool auto_release) = 0;
    virtual void Pause() = 0;
    virtual bool Resume() = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() = 0;
    virtual bool IsReleased() = 0;
    virtual double GetVolume() = 0;
    virtual void Update() = 0;
};

} // namespace Velk
