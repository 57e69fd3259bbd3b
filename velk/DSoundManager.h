// The application's sound manager. Here it works without a sound device:
// Initialized is false, loads succeed without loading anything (each file
// load takes the lowest id not handed out; none after 512), base volumes and
// pans are stored, and there are no sound instances.
#pragma once
#include <bitset>
#include <mutex>

#include "velk/SoundManager.h"

namespace Velk {

class DSoundManager : public SoundManager {
public:
    DSoundManager();

    bool Initialized() override { return false; }
    int LoadSound(const std::string& fileName) override;
    bool LoadSound(int id, const std::string& fileName) override;
    void ReleaseSound(int id) override;
    double GetSoundLength(int) override { return 0.0; }
    unsigned GetSoundDataLength(int) override { return 0; }
    unsigned GetSoundMemorySize(int) override { return 0; }
    void SetVolume(int soundType, double volume) override;
    double GetVolume(int soundType) override;
    bool SetBaseVolume(int id, double volume) override;
    bool SetBasePan(int id, int pan) override;
    std::shared_ptr<SoundInstance> GetSoundInstance(int) override { return nullptr; }
    void ReleaseSounds() override;
    void ReleaseChannels() override {}
    double GetMasterVolume() override { return masterVolume; }
    void SetMasterVolume(double volume) override { masterVolume = volume; }
    void Update() override {}
    void Flush() override {}
    void SetCooperativeWindow(void*, bool) override {}
    void StopAllSounds() override {}
    int GetFreeSoundId() override;
    int GetNumSounds() override;
    void GetChannelStats(int& total, int& free, int& playing) override;
    bool LoadSoundInFreeId(const std::string& fileName, int& id) override;

    double GetBaseVolume(int id) const;
    int GetBasePan(int id) const;

private:
    mutable std::recursive_mutex lock;
    std::bitset<kMaxSounds> handedOut;
    double baseVolume[kMaxSounds];
    int basePan[kMaxSounds];
    double typeVolume[3] = {1.0, 1.0, 1.0};
    double masterVolume = 1.0;
};

} // namespace Velk
