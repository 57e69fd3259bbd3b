// Music as channels of the sound manager, of the music sound type (1), so a
// song streams from ".ogg" or ".wav" like any long sound and its fades run in
// the sound thread. A song id that was never loaded, or whose load failed,
// does nothing. Runs on the main thread; deleted before its manager.
#pragma once
#include <map>
#include <memory>

#include "velk/sound/MusicInterface.h"

namespace Velk {

class DSoundChannel;
class SoundManager;

class DMusicInterface : public MusicInterface {
public:
    explicit DMusicInterface(SoundManager* manager);
    ~DMusicInterface() override;

    bool LoadMusic(int song_id, const std::string& file_name) override;
    // The offset is not used: a song starts at its beginning.
    void PlayMusic(int song_id, int offset, bool no_loop) override;
    void StopMusic(int song_id) override;
    void PauseMusic(int song_id) override;
    void ResumeMusic(int song_id) override;
    void StopAllMusic() override;
    void UnloadMusic(int song_id) override;
    void UnloadAllMusic() override;
    void PauseAllMusic() override;
    void ResumeAllMusic() override;
    void FadeIn(int song_id, int offset, double speed, bool no_loop) override;
    void FadeOut(int song_id, bool stop_when_faded, double speed) override;
    void FadeOutAll(bool stop_when_faded, double speed) override;
    // The song's base volume: a fade in rises to it.
    void SetSongVolume(int song_id, double volume) override;
    // Throws tavik::Exception "NOT IMPLEMENTED".
    void SetSongMaxVolume(int song_id, double volume) override;
    double GetMusicVolume(int song_id) override;
    bool IsPlaying(int song_id) override;
    // The manager's music volume.
    void SetVolume(double volume) override;

private:
    std::shared_ptr<DSoundChannel>& Song(int song_id);

    SoundManager* manager_;
    std::map<int, std::shared_ptr<DSoundChannel>> songs_;
};

} // namespace Velk
