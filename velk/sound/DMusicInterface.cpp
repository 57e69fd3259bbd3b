/*
 * Plays music by mapping song ids to channels that the sound manager creates. LoadMusic must come
 * first for an id; the other per-song calls look the channel up through Song and pass the request
 * on, or do nothing when the entry is null. The channels are shared pointers, so unloading
 * releases the channel explicitly instead of relying on the last reference going away.
 */
#include "velk/sound/DMusicInterface.h"

#include "t/Raise.h"
#include "velk/sound/DSoundChannel.h"
#include "velk/sound/SoundManager.h"

namespace Velk {

DMusicInterface::DMusicInterface(SoundManager* manager) : manager_(manager) {}

DMusicInterface::~DMusicInterface() {
    songs_.clear();
}

// An unknown id gets a null entry here, which is why callers test the pointer. Map references stay
// valid when other ids are added.
std::shared_ptr<DSoundChannel>& DMusicInterface::Song(int song_id) {
    return songs_[song_id];
}

bool DMusicInterface::LoadMusic(int song_id, const std::string& file_name) {
    if (!manager_)
        return false;
    // A negative id means failure and returns before songs_ is touched.
    const int id = manager_->LoadSound(file_name);
    if (id < 0)
        return false;
    auto channel = std::dynamic_pointer_cast<DSoundChannel>(manager_->GetSoundInstance(id));
    Song(song_id) = channel;
    if (channel)
        channel->SetSoundType(1);
    return channel != nullptr;
}

void DMusicInterface::PlayMusic(int song_id, int, bool no_loop) {
    // Auto-release is off, so a song that has ended stays loaded and can be played again.
    if (auto& channel = Song(song_id))
        channel->Play(!no_loop, false);
}

void DMusicInterface::StopMusic(int song_id) {
    if (auto& channel = Song(song_id))
        channel->Stop();
}

void DMusicInterface::PauseMusic(int song_id) {
    if (auto& channel = Song(song_id))
        channel->Pause();
}

void DMusicInterface::ResumeMusic(int song_id) {
    if (auto& channel = Song(song_id))
        channel->Resume();
}

void DMusicInterface::StopAllMusic() {
    for (auto& [id, channel] : songs_)
        if (channel)
            channel->Stop();
}

void DMusicInterface::PauseAllMusic() {
    for (auto& [id, channel] : songs_)
        if (channel)
            channel->Pause();
}

void DMusicInterface::ResumeAllMusic() {
    for (auto& [id, channel] : songs_)
        if (channel)
            channel->Resume();
}

void DMusicInterface::UnloadMusic(int song_id) {
    auto& channel = Song(song_id);
    if (!channel)
        return;
    // Release drops the buffer, so another holder of the pointer is left with a released, silent
    // channel. The map entry itself stays, as null.
    channel->Stop();
    channel->Release();
    channel.reset();
}

void DMusicInterface::UnloadAllMusic() {
    // Iterating here is sound only because UnloadMusic empties an entry without erasing it.
    for (auto& [id, channel] : songs_)
        UnloadMusic(id);
}

void DMusicInterface::FadeIn(int song_id, int, double speed, bool no_loop) {
    if (auto& channel = Song(song_id)) {
        // The fade is set up before Play because it drops the volume to 0; the other order could
        // let the song be heard at its old level.
        channel->FadeIn(speed);
        channel->Play(!no_loop, false);
    }
}

void DMusicInterface::FadeOut(int song_id, bool stop_when_faded, double speed) {
    if (auto& channel = Song(song_id))
        channel->FadeOut(stop_when_faded, speed, false);
}

void DMusicInterface::FadeOutAll(bool stop_when_faded, double speed) {
    for (auto& [id, channel] : songs_)
        if (channel)
            channel->FadeOut(stop_when_faded, speed, false);
}

void DMusicInterface::SetSongVolume(int song_id, double volume) {
    if (auto& channel = Song(song_id))
        channel->SetBaseVolume(volume);
}

void DMusicInterface::SetSongMaxVolume(int, double) {
    tavik::throw_exception("NOT IMPLEMENTED");
}

double DMusicInterface::GetMusicVolume(int song_id) {
    auto& channel = Song(song_id);
    // The channel's own volume, without the base volume or the volume of the music type.
    return channel ? channel->GetVolume() : 0.0;
}

bool DMusicInterface::IsPlaying(int song_id) {
    auto& channel = Song(song_id);
    return channel && channel->IsPlaying();
}

void DMusicInterface::SetVolume(double volume) {
    if (manager_)
        manager_->SetVolume(1, volume);
}

} // namespace Velk
