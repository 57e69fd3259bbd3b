/*
 * Plays sounds and music by number on top of the engine's sound manager and music interface.
 * Sounds take two steps: load_sound turns a path into a counted sound id, and play_loaded_sound
 * turns that id into a play id, which the stop, fade and position functions take. Music ids are a
 * separate series and go straight to the music interface. The load table is used under its lock,
 * while the play table has none and relies on the main thread. Without an application the engine
 * calls are skipped, new loads give -1 and plays give 0.
 */
#include "wendle/sound/SoundService.h"

#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "paklib/PakInterface.h"
#include "platform/files/file.h"
#include "t/File.h"
#include "t/Log.h"
#include "velk/app/VelkAppBase.h"
#include "velk/sound/MusicInterface.h"
#include "velk/sound/SoundInstance.h"
#include "velk/sound/SoundManager.h"

namespace tavik::wendle {

namespace {

struct SoundTable {
    std::recursive_mutex lock;
    // Normalised path -> sound id of the sounds loaded through the service.
    std::map<std::string, int32_t> ids;
    // Outstanding loads of each sound id.
    std::map<int32_t, int32_t> uses;
    // Normalised paths whose last load failed. Loads without create skip them, so a missing file
    // is not looked for again on each request; a load with create still tries, and success removes
    // the path.
    std::set<std::string> failed;
};

SoundTable& sounds() {
    static SoundTable table;
    return table;
}

// Main thread only.
struct PlayTable {
    std::map<int32_t, std::shared_ptr<Velk::SoundInstance>> playing;
    // Play ids start at 1, because 0 is the answer for a sound that did not play.
    int32_t next_play_id = 1;
    int32_t next_music_id = 0;
};

PlayTable& plays() {
    static PlayTable table;
    return table;
}

Velk::SoundManager* sound_manager() {
    return Velk::gVelkApp ? Velk::gVelkApp->soundManager.get() : nullptr;
}

Velk::MusicInterface* music() {
    return Velk::gVelkApp ? Velk::gVelkApp->musicInterface.get() : nullptr;
}

// Makes both spellings of a path one key: "sfx\a.ogg" becomes "sfx/a.ogg". Letter case is kept, so
// paths that differ in case are separate entries.
std::string normalised(const std::string& path) {
    std::string key = path;
    for (char& c : key)
        if (c == '\\')
            c = '/';
    return key;
}

// The folder and the name without its extension, "/" between them, since
// the stem goes to the disk (the pak layer takes either separator).
std::string sound_file_stem(const std::string& key) {
    // The dot counts only behind the last slash: "snd/click.ogg" gives "snd/click", but
    // "snd/v1.2/click" stays whole, as its dot belongs to a folder.
    const std::size_t slash = key.rfind('/');
    const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = key.rfind('.');
    // A name that begins with its only dot keeps it.
    const std::size_t end = dot != std::string::npos && dot > name_at ? dot : key.size();
    return key.substr(0, end);
}

// Writes the low byte first whatever the machine's byte order, as WAV needs, and moves the cursor
// on: 42 becomes 2A 00 00 00.
void put_u32(uint8_t*& at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        *at++ = uint8_t(v >> (8 * i));
}

void put_u16(uint8_t*& at, uint16_t v) {
    *at++ = uint8_t(v);
    *at++ = uint8_t(v >> 8);
}

void put_tag(uint8_t*& at, const char* tag) {
    std::memcpy(at, tag, 4);
    at += 4;
}

std::shared_ptr<Velk::SoundInstance> instance(int32_t play_id) {
    auto it = plays().playing.find(play_id);
    return it == plays().playing.end() ? nullptr : it->second;
}

} // namespace

// Each call that returns an id counts one use, which one unload_sound gives back. The table is
// keyed by the full path, extension included, while the engine gets the stem without it.
int32_t load_sound(const std::string& path, bool create) {
    SoundTable& t = sounds();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    const std::string key = normalised(path);
    // A loaded sound answers its id even when an earlier load of it failed.
    if (auto known = t.ids.find(key); known != t.ids.end()) {
        ++t.uses[known->second];
        return known->second;
    }
    if (!create && t.failed.count(key))
        return -1;
    Velk::SoundManager* manager = sound_manager();
    // A missing manager is not recorded as a failure, so the same path can load once there is one.
    if (!manager)
        return -1;
    const std::string stem = sound_file_stem(key);
    int id = -1;
    bool loaded = manager->LoadSoundInFreeId(stem, id);
    if ((!loaded || id < 0) && create) {
        // The second attempt uses the same stem, so it can find the .wav just written.
        write_placeholder_wav(key);
        loaded = manager->LoadSoundInFreeId(stem, id);
    }
    if (!loaded || id < 0) {
        t.failed.insert(key);
        if (create)
            if (LogEntry e = log_text_entry(error_log, "can't load sound: "))
                e << key << " num loaded sources: " << manager->GetNumSounds() << std::endl;
        return -1;
    }
    t.failed.erase(key);
    t.ids[key] = id;
    ++t.uses[id];
    return id;
}

void unload_sound(int32_t id) {
    if (id == -1)
        return;
    SoundTable& t = sounds();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    // With three uses the count drops to 2 and the sound stays. The last use goes on to release
    // it, and so does an id that has no count here.
    auto use = t.uses.find(id);
    if (use != t.uses.end() && --use->second > 0)
        return;
    t.uses.erase(id);
    // The map runs from path to id, so the whole of it is searched. A path left behind would make
    // load_sound answer with a released id.
    for (auto it = t.ids.begin(); it != t.ids.end();)
        it = it->second == id ? t.ids.erase(it) : std::next(it);
    if (Velk::SoundManager* manager = sound_manager())
        manager->ReleaseSound(id);
}

int32_t play_loaded_sound(int32_t id, bool looping) {
    PlayTable& p = plays();
    // Finished instances are released here, on the next play, and not when they end. Their play
    // ids are then unknown, and calls with them do nothing.
    for (auto it = p.playing.begin(); it != p.playing.end();) {
        if (it->second->IsPlaying()) {
            ++it;
            continue;
        }
        it->second->Release();
        it = p.playing.erase(it);
    }
    if (id == -1)
        return 0;
    Velk::SoundManager* manager = sound_manager();
    std::shared_ptr<Velk::SoundInstance> sound = manager ? manager->GetSoundInstance(id) : nullptr;
    if (!sound)
        return 0;
    const int32_t play_id = p.next_play_id > 0 ? p.next_play_id : 1;
    // After 2147483647 the numbering returns to 1, which avoids signed overflow and keeps 0 free.
    p.next_play_id = play_id == std::numeric_limits<int32_t>::max() ? 1 : play_id + 1;
    sound->Play(looping, false);
    p.playing[play_id] = std::move(sound);
    return play_id;
}

int32_t play_sound(const std::string& path, bool looping, bool create) {
    // A trace of what the game asked for, whether or not anything plays.
    if (LogEntry e = log_text_entry(info_log, "play_sound: "))
        e << path << " (looping: " << (looping ? 1 : 0) << ", create: " << (create ? 1 : 0) << ")"
          << std::endl;
    const int32_t id = load_sound(path, create);
    return id == -1 ? 0 : play_loaded_sound(id, looping);
}

void stop_sound(int32_t play_id) {
    if (LogEntry e = log_text_entry(info_log, "stop_sound: "))
        e << play_id << std::endl;
    PlayTable& p = plays();
    auto it = p.playing.find(play_id);
    if (it == p.playing.end())
        return;
    // The local pointer keeps the instance alive after its entry is erased, so it can still be
    // stopped and released.
    const std::shared_ptr<Velk::SoundInstance> sound = std::move(it->second);
    p.playing.erase(it);
    sound->Stop();
    sound->Release();
}

bool is_sound_playing(int32_t play_id) {
    const auto sound = instance(play_id);
    return sound && sound->IsPlaying();
}

void set_sound_position(int32_t play_id, float fraction) {
    if (const auto sound = instance(play_id))
        sound->SetPosition(fraction);
}

// The entry stays in the play table after the fade, until stop_sound or a later play removes it.
void fade_out_sound(int32_t play_id, bool stop_when_silent, double speed) {
    if (const auto sound = instance(play_id))
        sound->FadeOut(stop_when_silent, speed, false);
}

void fade_in_sound(int32_t play_id, double speed) {
    if (const auto sound = instance(play_id))
        sound->FadeIn(speed);
}

double sound_length(int32_t id) {
    Velk::SoundManager* manager = sound_manager();
    return manager && id != -1 ? manager->GetSoundLength(id) : 0.0;
}

int32_t sound_data_size(int32_t id) {
    if (id == -1)
        return 0;
    Velk::SoundManager* manager = sound_manager();
    return manager ? int32_t(manager->GetSoundMemorySize(id)) : 0;
}

void write_placeholder_wav(const std::string& path) {
    // The extension is replaced, so "sfx/click.ogg" gives "sfx/click.wav". Backslashes are turned
    // first, because the test below looks only for "/"; the "/" it puts in front lets it catch a
    // leading "../" too.
    const std::string file = sound_file_stem(normalised(path)) + ".wav";
    // Placeholders stay below the working folder.
    if (file.empty() || file.front() == '/' || ("/" + file).find("/../") != std::string::npos)
        return;
    // An existing file, in a pak or on disk, is never replaced by silence.
    if (paklib::pak_file_exists(file.c_str()))
        return;
    create_parent_directories(file);
    const platform::FileHandle out = platform::file_create_new(file);
    if (out == platform::kInvalidFile)
        return;
    // The three parts are written one after another: 20 + 18 + 12 = 50 bytes, hence the 42 in the
    // header. A change to any part has to be carried into these sizes and the length fields.
    uint8_t riff[20], format[18], data[12];
    uint8_t* at = riff;
    put_tag(at, "RIFF");
    put_u32(at, 42); // file length - 8
    put_tag(at, "WAVE");
    put_tag(at, "fmt ");
    put_u32(at, 18); // format chunk length
    at = format;
    put_u16(at, 1);     // PCM
    put_u16(at, 1);     // one channel
    put_u32(at, 22050); // samples per second
    put_u32(at, 44100); // bytes per second
    put_u16(at, 2);     // block alignment
    put_u16(at, 16);    // bits per sample
    put_u16(at, 18);    // extra format size (PCM readers skip it)
    at = data;
    put_tag(at, "data");
    put_u32(at, 4); // data length
    put_u32(at, 0); // two silent samples
    platform::file_write(out, riff, sizeof riff, false);
    platform::file_write(out, format, sizeof format, false);
    platform::file_write(out, data, sizeof data, false);
    platform::file_close(out);
}

// Turns percent into the engine's fraction, 50 into 0.5. The value is not clamped here.
void set_music_volume(int32_t percent) {
    if (Velk::gVelkApp)
        Velk::gVelkApp->SetMusicVolume(percent / 100.0);
}

void set_sound_volume(int32_t percent) {
    if (Velk::gVelkApp)
        Velk::gVelkApp->SetSfxVolume(percent / 100.0);
}

int32_t load_music(const std::string& path) {
    Velk::MusicInterface* m = music();
    // A reference into the play table: the number moves on only after a successful load, so a
    // failed one leaves no gap. Ids run 0, 1, 2 and are not used again after unload_music.
    int32_t& next = plays().next_music_id;
    if (!m || !m->LoadMusic(next, path))
        return -1;
    return next++;
}

void unload_music(int32_t id) {
    if (Velk::MusicInterface* m = music())
        m->UnloadMusic(id);
}

void play_music(int32_t id, int32_t offset, bool no_loop) {
    if (Velk::MusicInterface* m = music())
        m->PlayMusic(id, offset, no_loop);
}

void stop_music(int32_t id) {
    if (Velk::MusicInterface* m = music())
        m->StopMusic(id);
}

// Also false when there is no music interface, which a caller waiting for the end of a track sees
// as ended.
bool is_music_playing(int32_t id) {
    Velk::MusicInterface* m = music();
    return m && m->IsPlaying(id);
}

void fade_in_music(int32_t id, int32_t offset, double speed, bool no_loop) {
    if (Velk::MusicInterface* m = music())
        m->FadeIn(id, offset, speed, no_loop);
}

void fade_out_music(int32_t id, bool stop_when_silent, double speed) {
    if (Velk::MusicInterface* m = music())
        m->FadeOut(id, stop_when_silent, speed);
}

void pause_all_music() {
    if (Velk::MusicInterface* m = music())
        m->PauseAllMusic();
}

void resume_all_music() {
    if (Velk::MusicInterface* m = music())
        m->ResumeAllMusic();
}

} // namespace tavik::wendle
