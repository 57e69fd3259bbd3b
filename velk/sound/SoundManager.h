// The interface through which the program loads and plays sounds. Sounds are
// addressed by ids 0..511; every channel has a sound type (0 effects, 1
// music, 2 unused) whose volume the manager keeps. DSoundManager is the one
// implementation.
#pragma once
#include <memory>
#include <string>

#include "platform/types.h"

namespace Velk {

class SoundInstance;

inline constexpr int kMaxSounds = 512;
inline constexpr int kMaxChannels = 32;
inline constexpr int kSoundTypeCount = 3;

// A volume 0.0..1.0 as DirectSound attenuation in hundredths of a decibel:
// (log10(9 v + 1) - 1) x 2333 truncated toward zero; anything below -2000
// is silence (-10000).
int VolumeToDB(double volume);

class SoundManager {
public:
    virtual ~SoundManager() = default;
    virtual bool Initialized() = 0;
    // The id of the sound of this name (loaded now when new), or -1.
    virtual int LoadSound(const std::string& file_name) = 0;
    virtual bool LoadSound(int id, const std::string& file_name) = 0;
    virtual void ReleaseSound(int id) = 0;
    virtual double GetSoundLength(int id) = 0;
    virtual unsigned GetSoundDataLength(int id) = 0;
    virtual unsigned GetSoundMemorySize(int id) = 0;
    virtual void SetVolume(int sound_type, double volume) = 0;
    virtual double GetVolume(int sound_type) = 0;
    virtual bool SetBaseVolume(int id, double volume) = 0;
    virtual bool SetBasePan(int id, int pan) = 0;
    virtual std::shared_ptr<SoundInstance> GetSoundInstance(int id) = 0;
    virtual void ReleaseSounds() = 0;
    virtual void ReleaseChannels() = 0;
    virtual double GetMasterVolume() = 0;
    virtual void SetMasterVolume(double volume) = 0;
    virtual void Update() = 0;
    virtual void Flush() = 0;
    virtual void SetCooperativeWindow(HWND window, bool windowed) = 0;
    virtual void StopAllSounds() = 0;
    virtual int GetFreeSoundId() = 0;
    virtual int GetNumSounds() = 0;
    virtual void GetChannelStats(int& total, int& free, int& playing) = 0;
    // Loads into the lowest free id in one step, so that loader threads never
    // share an id: `id` gets the id (-1 when none is free) and the answer is
    // the load's result.
    virtual bool LoadSoundInFreeId(const std::string& file_name, int& id) = 0;
    // A channel of this manager started playing or fading: a manager whose
    // channel updates sleep while nothing plays wakes them.
    virtual void ChannelActivity() {}
};

} // namespace Velk
