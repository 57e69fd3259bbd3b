// The sound manager of the application. So far it stores its volumes and has
// no free channel, so nothing plays; mixing comes with the sound issue.
#pragma once
#include <map>

#include "platform/types.h"

namespace Velk {

class SoundInstance;

class DSoundManager {
public:
    explicit DSoundManager(HWND window);
    virtual ~DSoundManager() = default;

    // The window and screen mode the sound follows.
    void SetWindow(HWND window, bool windowed);
    // Base volume of a sound type (0..1).
    void SetBaseVolume(int type, double volume);
    double GetBaseVolume(int type) const;
    // The system mixer's wave output volume (0..65535).
    void SetSystemWaveVolume(int volume) { mWaveVolume = volume; }
    int GetSystemWaveVolume() const { return mWaveVolume; }
    // A free channel for the sound id; none while every channel is busy.
    SoundInstance* GetSoundInstance(int id);
    void Update() {}
    void StopAllSounds() {}

private:
    HWND mWindow;
    std::map<int, double> mBaseVolumes;
    int mWaveVolume = 65535;
};

class DMusicInterface {
public:
    explicit DMusicInterface(DSoundManager* soundManager) : mSoundManager(soundManager) {}
    virtual ~DMusicInterface() = default;
    void SetVolume(double volume) { mVolume = volume; }
    double GetVolume() const { return mVolume; }
    void Update() {}
    void StopAllMusic() {}

private:
    DSoundManager* mSoundManager;
    double mVolume = 1.0;
};

} // namespace Velk
