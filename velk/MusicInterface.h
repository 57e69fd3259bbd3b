// Music addressed by song id: load a file under an id, play, pause, fade and
// set volumes. This base class does nothing (LoadMusic answers false); the
// application's instance plays songs as channels of the sound manager.
#pragma once
#include <string>

namespace Velk {

class MusicInterface {
public:
    virtual ~MusicInterface() = default;
    virtual bool LoadMusic(int /*songId*/, const std::string& /*fileName*/) { return false; }
    virtual void PlayMusic(int /*songId*/, int /*offset*/, bool /*noLoop*/) {}
    virtual void StopMusic(int /*songId*/) {}
    virtual void PauseMusic(int /*songId*/) {}
    virtual void ResumeMusic(int /*songId*/) {}
    virtual void StopAllMusic() {}
    virtual void UnloadMusic(int /*songId*/) {}
    virtual void UnloadAllMusic() {}
    virtual void PauseAllMusic() {}
    virtual void ResumeAllMusic() {}
    virtual void FadeIn(int /*songId*/, int /*offset*/, double /*speed*/, bool /*noLoop*/) {}
    virtual void FadeOut(int /*songId*/, bool /*stopWhenFaded*/, double /*speed*/) {}
    virtual void FadeOutAll(bool /*stopWhenFaded*/, double /*speed*/) {}
    virtual void SetSongVolume(int /*songId*/, double /*volume*/) {}
    virtual void SetSongMaxVolume(int /*songId*/, double /*volume*/) {}
    virtual double GetMusicVolume(int /*songId*/) { return 0.0; }
    virtual bool IsPlaying(int /*songId*/) { return false; }
    virtual void SetVolume(double /*volume*/) {}
    virtual void SetMusicAmplify(int /*songId*/, double /*amplification*/) {}
    virtual void Update() {}
};

} // namespace Velk
