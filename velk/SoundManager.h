// The interface through which the program loads and plays sounds. Sounds are
// addressed by an id from 0 to 511; channels carry a sound type (0 effects,
// 1 music) with one volume per type. DSoundManager is the implementation.
#pragma once
#include <memory>
#include <string>

namespace Velk {

class SoundInstance;

class SoundManager {
public:
    static constexpr int kMaxSounds = 512;

    virtual ~SoundManager() = default;
    virtual bool Initialized() = 0;
    // Loads the file into a free id; the id, or -1.
    virtual int LoadSound(const std::string& fileName) = 0;
    virtual bool LoadSound(int id, const std::string& fileName) = 0;
    virtual void ReleaseSound(int id) = 0;
    virtual double GetSoundLength(int id) = 0;
    virtual unsigned GetSoundDataLength(int id) = 0;
    virtual unsigned GetSoundMemorySize(int id) = 0;
    virtual void SetVolume(int soundType, double volume) = 0;
    virtual double GetVolume(int soundType) = 0;
    virtual bool SetBaseVolume(int id, double volume) = 0;
    virtual bool SetBasePan(int id, int pan) = 0;
    virtual std::shared_ptr<SoundInstance> GetSoundInstance(int id) = 0;
    virtual void ReleaseSounds() = 0;
    virtual void ReleaseChannels() = 0;
    virtual double GetMasterVolume() = 0;
    virtual void SetMasterVolume(double volume) = 0;
    virtual void Update() = 0;
    virtual void Flush() = 0;
    virtual void SetCooperativeWindow(void* window, bool windowed) = 0;
    virtual void StopAllSounds() = 0;
    virtual int GetFreeSoundId() = 0;
    virtual int GetNumSounds() = 0;
    virtual void GetChannelStats(int& total, int& free, int& playing) = 0;
    // Picks the lowest free id and loads the file into it under one lock, so
    // two threads never take the same id. id is -1 (and the answer false)
    // when every id is taken.
    virtual bool LoadSoundInFreeId(const std::string& fileName, int& id) = 0;
};

} // namespace Velk
