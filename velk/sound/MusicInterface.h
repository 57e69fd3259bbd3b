// Music addressed by song id: load a file under an id, play, pause, resume,
// stop, fade, set volumes. This base does nothing (the interface of a run
// without sound); DMusicInterface plays songs as sound-manager channels.
#pragma once
#include <string>

namespace Velk {

class MusicInterface {
public:
    virtual ~MusicInterface() = default;
    virtual bool LoadMusic(int song_id, const std::string& file_name);
    virtual void PlayMusic(int song_id, int offset, bool no_loop);
    virtual void StopMusic(int song_id);
    virtual void PauseMusic(int song_id);
    virtual void ResumeMusic(int song_id);
    virtual void StopAllMusic();
    virtual void UnloadMusic(int song_id);
    virtual void UnloadAllMusic();
    virtual void PauseAllMusic();
    virtual void ResumeAllMusic();
    virtual void FadeIn(int song_id, int offset, double speed, bool no_loop);
    virtual void FadeOut(int song_id, bool stop_when_faded, double speed);
    virtual void FadeOutAll(bool stop_when_faded, double speed);
    virtual void SetSongVolume(int song_id, double volume);
    virtual void SetSongMaxVolume(int song_id, double volume);
    virtual double GetMusicVolume(int song_id);
    virtual bool IsPlaying(int song_id);
    virtual void SetVolume(double volume);
    virtual void SetMusicAmplify(int song_id, double amplification);
    virtual void Update();
};

} // namespace Velk
