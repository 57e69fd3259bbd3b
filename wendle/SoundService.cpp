/*
 * Turns sound and music paths into the numeric ids the Velk managers work with. Sound effects
 * share one locked table: load_sound looks there before asking the sound manager and counts the
 * use, and unload_sound releases the id when the count runs out, so each successful load needs one
 * unload. Music bypasses the table: load_music takes ids from its own counter, and the other music
 * calls pass the id on.
 */
#include "wendle/SoundService.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "paklib/PakInterface.h"
#include "t/File.h"
#include "t/Log.h"
#include "velk/MusicInterface.h"
#include "velk/SoundManager.h"
#include "velk/VelkAppBase.h"
#include "wendle/SafeWrite.h"

namespace tavik::wendle {

namespace {

// ids maps a path to its loaded id, uses counts an id's loads not yet matched by an unload, and
// failed holds paths whose last attempt in the sound manager failed. Hold lock for every access.
struct SoundTable {
    std::recursive_mutex lock;
    std::map<std::string, int32_t> ids;
    std::map<int32_t, int32_t> uses;
    std::set<std::string> failed;
};

SoundTable& sounds() {
    static SoundTable table;
    return table;
}

Velk::SoundManager* sound_manager() {
    return Velk::gVelkApp ? Velk::gVelkApp->soundManager.get() : nullptr;
}

Velk::MusicInterface* music() {
    return Velk::gVelkApp ? Velk::gVelkApp->musicInterface.get() : nullptr;
}

// The folder and the name of a path joined with "\", then "/" for the disk,
// as the core file helpers do.
std::string disk_stem(const std::string& path) {
    const PathParts parts = split_path(path);
    std::string stem = parts.folder.empty()
                           ? std::string(parts.name)
                           : std::string(parts.folder) + "\\" + std::string(parts.name);
    if (!parts.extension.empty())
        stem += std::string(parts.extension);
    for (char& c : stem)
        if (c == '\\')
            c = '/';
    return stem;
}

// Lowest byte first, as RIFF wants: 42 becomes 2A 00 00 00. Shifting makes this independent of the
// machine's byte order.
void put_u32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(char((v >> (8 * i)) & 0xFF));
}

void put_u16(std::string& s, uint16_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}

} // namespace

int play_sound(const std::string& path, bool looping, bool create) {
    if (LogEntry e = log_text_entry(info_log, "play_sound: "))
        e << path << " (looping: " << (looping ? 1 : 0) << ", create: " << (create ? 1 : 0)
          << "): no sound manager" << std::endl;
    return 0;
}

void stop_sound(int id) {
    if (LogEntry e = log_text_entry(info_log, "stop_sound: "))
        e << id << ": no sound manager" << std::endl;
}

int32_t load_sound(const std::string& path, bool create) {
    SoundTable& t = sounds();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    // create skips this test, since the placeholder may now let the load succeed.
    if (!create && t.failed.count(path))
        return -1;
    auto known = t.ids.find(path);
    if (known != t.ids.end()) {
        ++t.uses[known->second];
        return known->second;
    }
    // Without a manager the path is not marked as failed, so a later call can still load it.
    Velk::SoundManager* manager = sound_manager();
    if (!manager)
        return -1;
    int id = -1;
    bool loaded = manager->LoadSoundInFreeId(path, id);
    if (!loaded && create) {
        write_placeholder_wav(path);
        loaded = manager->LoadSoundInFreeId(path, id);
    }
    if (!loaded || id < 0) {
        // An id handed out by a load that failed is given back, or it would stay taken with nobody
        // to release it.
        if (id >= 0)
            manager->ReleaseSound(id);
        t.failed.insert(path);
        return -1;
    }
    t.failed.erase(path);
    t.ids[path] = id;
    ++t.uses[id];
    return id;
}

void unload_sound(int32_t id) {
    if (id == -1)
        return;
    SoundTable& t = sounds();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    // With a count of 2, the first call lowers it to 1 and returns; the second reaches 0 and goes
    // on to the release. An id without a count goes there directly.
    auto use = t.uses.find(id);
    if (use != t.uses.end() && --use->second > 0)
        return;
    t.uses.erase(id);
    // The map is keyed by path, so the id has to be searched for. If its entry stayed, load_sound
    // would hand out a released id.
    for (auto it = t.ids.begin(); it != t.ids.end();)
        it = it->second == id ? t.ids.erase(it) : std::next(it);
    if (Velk::SoundManager* manager = sound_manager())
        manager->ReleaseSound(id);
}

int32_t sound_data_size(int32_t id) {
    if (id == -1)
        return 0;
    Velk::SoundManager* manager = sound_manager();
    return manager ? int32_t(manager->GetSoundMemorySize(id)) : 0;
}

void write_placeholder_wav(const std::string& path) {
    const std::string file = disk_stem(path) + ".wav";
    if (paklib::pak_file_exists(file.c_str()))
        return;
    std::string bytes = "RIFF";
    // The file size less the 8 bytes of the RIFF tag and this field: 4 for "WAVE", 8 + 18 for the
    // format chunk and 8 + 4 for the data chunk.
    put_u32(bytes, 42);
    bytes += "WAVEfmt ";
    put_u32(bytes, 18);
    put_u16(bytes, 1);     // PCM
    put_u16(bytes, 1);     // mono
    put_u32(bytes, 22050); // samples per second
    put_u32(bytes, 44100); // bytes per second
    put_u16(bytes, 2);     // block align
    put_u16(bytes, 16);    // bits per sample
    put_u16(bytes, 0);     // no extra format bytes
    bytes += "data";
    put_u32(bytes, 4);
    put_u32(bytes, 0);
    create_parent_directories(file);
    write_file_safely(file, bytes);
}

int32_t load_music(const std::string& path) {
    static int32_t next_id = 0;
    Velk::MusicInterface* m = music();
    // If id 1 is refused, the next call tries 1 again.
    if (!m || !m->LoadMusic(next_id, path))
        return -1;
    return next_id++;
}

bool is_music_playing(int32_t id) {
    Velk::MusicInterface* m = music();
    return m && m->IsPlaying(id);
}

void stop_music(int32_t id) {
    if (Velk::MusicInterface* m = music())
        m->StopMusic(id);
}

void unload_music(int32_t id) {
    if (Velk::MusicInterface* m = music())
        m->UnloadMusic(id);
}

void pause_all_music() {
    if (Velk::MusicInterface* m = music())
        m->PauseAllMusic();
}

void resume_all_music() {
    if (Velk::MusicInterface* m = music())
        m->ResumeAllMusic();
}

void fade_in_music(int32_t id, int32_t offset, double speed, bool no_loop) {
    if (Velk::MusicInterface* m = music())
        m->FadeIn(id, offset, speed, no_loop);
}

void fade_out_music(int32_t id, bool stop_when_silent, double speed) {
    if (Velk::MusicInterface* m = music())
        m->FadeOut(id, stop_when_silent, speed);
}

} // namespace tavik::wendle
