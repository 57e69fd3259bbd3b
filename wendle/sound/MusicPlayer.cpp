/*
 * Runs a play list as a chain of fades, with at most one current track and a list of outgoing
 * ones. play and next go straight to play_next, and update goes there when the current track has
 * ended. A track that is faded out or stopped moves from current_id to releasing, and
 * release_finished unloads it once it is silent. While playing, update has to be called regularly,
 * both to move on and to unload.
 */
#include "wendle/sound/MusicPlayer.h"

#include <cstring>
#include <list>
#include <vector>

#include "paklib/PakInterface.h"
#include "platform/system/random.h"
#include "t/Profiler.h"
#include "velk/app/VelkAppBase.h"
#include "velk/sound/SoundManager.h"
#include "wendle/sound/SoundService.h"

namespace tavik::wendle {

struct MusicPlayer::Impl {
    bool playing = false;
    bool paused = false;
    int32_t mode = 0;
    std::vector<std::string> tracks;
    int32_t current_id = -1;
    int32_t current_index = -1;
    // Ids that were faded out or stopped but are still loaded.
    std::list<int32_t> releasing;
    double fade_in_speed = 0.002;
    double fade_out_speed = 0.002;
    std::string file;
    // The player's own generator, of the game's kind.
    uint32_t seed = 1;

    // From seed 1 the step gives 2745024, whose bits 16 to 30 are 41. Results lie in 0 to 32767,
    // so the remainder by the track count is a valid index.
    int next_random() {
        seed = seed * 214013u + 2531011u;
        return int((seed >> 16) & 0x7fff);
    }
};

MusicPlayer::MusicPlayer() : impl_(std::make_unique<Impl>()) {}

MusicPlayer::~MusicPlayer() {
    // Stopping comes first, so that the current track can count as finished in the release pass
    // that follows.
    stop_current();
    release_finished();
}

bool MusicPlayer::load_playlist(const std::string& file) {
    paklib::PakFileHandle* f = paklib::pak_fopen(file.c_str(), "r");
    if (!f)
        return false;
    impl_->file = file;
    // current_index is kept, so list order goes on from the old position in the new list, or from
    // 0 when no track follows it there.
    impl_->tracks.clear();
    char line[1024];
    while (paklib::pak_fgets(line, sizeof line, f)) {
        size_t n = std::strlen(line);
        if (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = 0;
        impl_->tracks.emplace_back(line, n);
    }
    paklib::pak_fclose(f);
    return true;
}

void MusicPlayer::play() {
    impl_->playing = true;
    play_next();
}

void MusicPlayer::stop() {
    ProfileScope scope("MusicPlayer::stop()");
    impl_->playing = false;
    fade_out_current();
    // List order starts again at the first track on the next play.
    impl_->current_index = -1;
}

void MusicPlayer::update() {
    ProfileScope scope("MusicPlayer::update()");
    if (!impl_->playing || impl_->current_id == -1 || impl_->paused)
        return;
    release_finished();
    if (!is_music_playing(impl_->current_id))
        play_next();
}

void MusicPlayer::next() {
    play_next();
}

void MusicPlayer::pause() {
    impl_->paused = true;
    pause_all_music();
}

void MusicPlayer::resume() {
    impl_->paused = false;
    resume_all_music();
}

bool MusicPlayer::is_playing() const {
    return impl_->playing;
}

bool MusicPlayer::is_paused() const {
    return impl_->paused;
}

int32_t MusicPlayer::mode() const {
    return impl_->mode;
}

void MusicPlayer::set_mode(int32_t mode) {
    impl_->mode = mode;
    if (mode == 1)
        impl_->seed = uint32_t(platform::rand());
}

const std::string& MusicPlayer::play_list_file() const {
    return impl_->file;
}

void MusicPlayer::set_fade_in_speed(double speed) {
    impl_->fade_in_speed = speed;
}

void MusicPlayer::set_fade_out_speed(double speed) {
    impl_->fade_out_speed = speed;
}

void MusicPlayer::play_next() {
    Velk::SoundManager* sounds = Velk::gVelkApp ? Velk::gVelkApp->soundManager.get() : nullptr;
    if (!sounds || !sounds->Initialized())
        return;
    fade_out_current();
    const int32_t count = int32_t(impl_->tracks.size());
    if (count == 0)
        return;
    int32_t index;
    // With three tracks the index runs -1, 0, 1, 2, 0.
    if (impl_->mode == 0)
        index = impl_->current_index == -1 || impl_->current_index >= count - 1
                    ? 0
                    : impl_->current_index + 1;
    else if (impl_->mode == 1)
        index = impl_->next_random() % count;
    else
        return;
    impl_->current_index = index;
    impl_->current_id = load_music(impl_->tracks[size_t(index)]);
    // The track must not loop: update moves on only when it has ended by itself.
    fade_in_music(impl_->current_id, 0, impl_->fade_in_speed, true);
}

void MusicPlayer::fade_out_current() {
    if (impl_->current_id == -1)
        return;
    fade_out_music(impl_->current_id, true, impl_->fade_out_speed);
    impl_->releasing.push_back(impl_->current_id);
    impl_->current_id = -1;
}

void MusicPlayer::release_finished() {
    for (auto it = impl_->releasing.begin(); it != impl_->releasing.end();) {
        if (!is_music_playing(*it)) {
            unload_music(*it);
            it = impl_->releasing.erase(it);
        } else {
            ++it;
        }
    }
}

void MusicPlayer::stop_current() {
    if (impl_->current_id == -1)
        return;
    stop_music(impl_->current_id);
    impl_->releasing.push_back(impl_->current_id);
    impl_->current_id = -1;
}

} // namespace tavik::wendle
