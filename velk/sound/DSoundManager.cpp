/*
 * Loads sound files into id slots, hands out a channel for each play and drives the channels from
 * a background thread. A load chooses a fully decoded or a streamed source by decoded size.
 * GetSoundInstance has that source make a channel, gives it the id's base pan and volume and puts
 * it in a table slot. The thread updates whatever the slots hold and sleeps as long as the
 * remaining work allows, until ChannelActivity wakes it. Slots of released channels are reclaimed
 * only when a new channel or the channel statistics are asked for.
 */
#include "velk/sound/DSoundManager.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>

#include "t/Log.h"
#include "t/Profiler.h"
#include "velk/common/Common.h"
#include "velk/crash/CrashHandler.h"
#include "velk/sound/AudioDecoderOgg.h"
#include "velk/sound/AudioDecoderWav.h"
#include "velk/sound/DSoundChannel.h"
#include "velk/sound/DSoundSourceInstance.h"
#include "velk/sound/DSoundSourceStream.h"

namespace Velk {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Decoded sounds of this many bytes or more are streamed.
constexpr uint32_t kStreamFrom = 200000;

// One switch for the whole process: it affects the sound thread of every manager.
std::atomic<bool> g_manual_updates{false};

bool valid_id(int id) {
    return id >= 0 && id < kMaxSounds;
}

// The name without its extension: the last "." counts only after the last
// "/" and "\".
std::string base_name(const std::string& name) {
    // "sfx/hit.ogg" has its last dot at 7 and its last separator at 3, so it becomes "sfx/hit". In
    // "music.v2/theme" the dot at 5 lies before the separator at 8, so the name is kept whole.
    const auto dot = name.rfind('.');
    const auto sep = name.find_last_of("/\\");
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
        return name;
    return name.substr(0, dot);
}

// Best effort: a refusal (no right to raise priorities) is ignored.
void raise_thread_priority() {
    // On Linux a thread id given here changes the nice value of that thread alone, and a negative
    // value means a higher priority.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -2);
}

} // namespace

void DSoundManager::SetManualChannelUpdates(bool on) {
    g_manual_updates.store(on);
}

DSoundManager::DSoundManager(HWND window, bool use_fmod) : use_fmod_(use_fmod) {
    for (auto& v : base_volumes_)
        v = 1.0;
    for (auto& p : base_pans_)
        p = 0;
    for (auto& v : type_volumes_)
        v = 1.0;
    if (use_fmod_)
        tavik::log_text_entry(tavik::info_log, "DSoundManager: no external sound library is "
                                               "loaded; sounds play through DirectSound")
            << std::endl;
    if (window && DirectSoundCreate(nullptr, &direct_sound_, nullptr) >= 0 && direct_sound_) {
        // The primary buffer's format can be set only at priority level, so the fallback to normal
        // level goes without a primary buffer.
        if (direct_sound_->SetCooperativeLevel(window, DSSCL_PRIORITY) < 0) {
            direct_sound_->SetCooperativeLevel(window, DSSCL_NORMAL);
        } else {
            // DirectSound wants a primary buffer described with zero bytes and no format; the
            // format is set afterwards through SetFormat.
            DSBUFFERDESC desc{20, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
            if (direct_sound_->CreateSoundBuffer(&desc, &primary_, nullptr) >= 0 && primary_) {
                // 16-bit stereo takes 2 * 16 / 8 = 4 bytes a frame, and 44100 frames a second make
                // 176400 bytes.
                WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 18};
                primary_->SetFormat(&format);
            } else {
                primary_ = nullptr;
            }
        }
    } else {
        direct_sound_ = nullptr;
    }
    cache_folder_ = GetAppDataDir() + "cached";
    // Started last, when the device and the volumes that channels depend on are in place.
    thread_ = std::jthread([this](std::stop_token stop) { ThreadUpdate(stop); });
}

DSoundManager::~DSoundManager() {
    // The stop request also ends a wait on wake_, so an idle thread can be joined. The join comes
    // before any release because a pass may still be using a channel, and the device goes last
    // because the buffers were made from it.
    thread_.request_stop();
    if (thread_.joinable())
        thread_.join();
    ReleaseChannels();
    ReleaseSounds();
    if (primary_)
        primary_->Release();
    if (direct_sound_)
        direct_sound_->Release();
}

void DSoundManager::ThreadUpdate(std::stop_token stop) {
    Velk::PrepareThreadForCrashes();
    raise_thread_priority();
    while (!stop.stop_requested()) {
        ++thread_passes_;
        // Read before the pass: a play that starts while the slots are being walked changes the
        // counter, so the wait below returns at once instead of sleeping through it.
        const uint64_t seen = activity_.load();
        ChannelWork work = ChannelWork::none;
        {
            tavik::ProfileScope scope("DSoundManager::thread_update");
            // In manual mode the work stays none, so the thread makes a pass only after an
            // activity.
            if (!g_manual_updates.load())
                work = UpdateChannels();
        }
        tavik::ProfileScope sleeping("sleep");
        // The fading wait has a predicate that is never true, so only its 2 ms or a stop request
        // ends it. The other two also end when the counter has moved on from the value read before
        // the pass.
        std::unique_lock<std::mutex> hold(wake_lock_);
        // A fade steps every 2 ms. A stream's ring holds a second of sound
        // and takes up to a quarter of it a pass, so refilling it every
        // 50 ms keeps it most of a second ahead at a 25th of the wakes;
        // a new play or fade wakes the thread at once. With nothing to do
        // the thread sleeps until something plays.
        if (work == ChannelWork::fading)
            wake_.wait_for(hold, stop, std::chrono::milliseconds(2), [] { return false; });
        else if (work == ChannelWork::streaming)
            wake_.wait_for(hold, stop, std::chrono::milliseconds(50),
                           [&] { return activity_.load() != seen; });
        else
            wake_.wait(hold, stop, [&] { return activity_.load() != seen; });
    }
}

void DSoundManager::ChannelActivity() {
    activity_.fetch_add(1);
    // Taking the lock orders the activity before the thread's test of the
    // counter, so a thread about to sleep cannot miss it.
    { std::lock_guard<std::mutex> hold(wake_lock_); }
    wake_.notify_all();
}

DSoundManager::ChannelWork DSoundManager::UpdateChannels() {
    ChannelWork work = ChannelWork::none;
    for (int slot = 0; slot < kMaxChannels; ++slot) {
        std::shared_ptr<DSoundChannel> channel;
        {
            // The lock covers only the copy of the pointer. Update then runs without blocking the
            // table, and the copy keeps the channel alive if its slot is cleared meanwhile.
            Guard hold(channels_lock_);
            channel = channels_[slot];
        }
        if (channel) {
            channel->Update();
            // Fading outranks streaming whatever the slot order: a stream in slot 3 and a fade in
            // slot 7 give fading, and so does the reverse, because streaming replaces only none.
            if (channel->IsFading())
                work = ChannelWork::fading;
            else if (channel->NeedsUpdates() && work == ChannelWork::none)
                work = ChannelWork::streaming;
        }
    }
    return work;
}

bool DSoundManager::Initialized() {
    return direct_sound_ != nullptr;
}

// A name that is already loaded returns its existing id; the comparison includes the extension.
// Otherwise the highest free id is taken, and -1 means a failed load or a full table. Without a
// device nothing is stored, so every call returns the top id, 511.
int DSoundManager::LoadSound(const std::string& file_name) {
    Guard hold(sources_lock_);
    for (int id = 0; id < kMaxSounds; ++id)
        if (sources_[id] && sources_[id]->GetFileName() == file_name)
            return id;
    for (int id = kMaxSounds - 1; id >= 0; --id)
        if (!sources_[id])
            return LoadLocked(id, file_name) ? id : -1;
    return -1;
}

bool DSoundManager::LoadSound(int id, const std::string& file_name) {
    if (!valid_id(id))
        return false;
    Guard hold(sources_lock_);
    return LoadLocked(id, file_name);
}

// One lock spans the search and the load, so no other thread can take the id in between. On
// failure id holds -1 if the table was full, or the id that was tried if the load failed.
bool DSoundManager::LoadSoundInFreeId(const std::string& file_name, int& id) {
    Guard hold(sources_lock_);
    id = GetFreeSoundId();
    return id >= 0 && LoadLocked(id, file_name);
}

// The caller holds sources_lock_. The old source is dropped first, so a failed load leaves the id
// empty rather than with its former sound.
bool DSoundManager::LoadLocked(int id, const std::string& file_name) {
    sources_[id].reset();
    if (!direct_sound_)
        return true;
    // The given extension does not choose the format: "hit.ogg" tries "hit.wav" first and
    // "hit.ogg" only if that does not open.
    const std::string base = base_name(file_name);
    std::shared_ptr<AudioDecoder> decoder = std::make_shared<AudioDecoderWav>();
    if (!decoder->Open(base + ".wav")) {
        decoder = std::make_shared<AudioDecoderOgg>();
        if (!decoder->Open(base + ".ogg"))
            return false;
    }
    // The decoded size decides, not the file size: 199999 bytes are decoded whole, 200000 are
    // streamed. In 16-bit stereo at 44100 Hz the limit is about 1.13 seconds.
    if (decoder->GetDataLength() < kStreamFrom) {
        auto source = std::make_shared<DSoundSourceInstance>(this, direct_sound_, file_name);
        if (!source->Load(*decoder))
            return false;
        sources_[id] = std::move(source);
    } else {
        sources_[id] =
            std::make_shared<DSoundSourceStream>(this, direct_sound_, file_name, decoder);
    }
    return true;
}

// Returns a shared reference, so the caller can use the source after the lock is gone even if the
// id is released meanwhile.
std::shared_ptr<DSoundSource> DSoundManager::SourceAt(int id) {
    if (!valid_id(id))
        return nullptr;
    Guard hold(sources_lock_);
    return sources_[id];
}

void DSoundManager::ReleaseSound(int id) {
    if (!valid_id(id))
        return;
    Guard hold(sources_lock_);
    sources_[id].reset();
}

double DSoundManager::GetSoundLength(int id) {
    const auto source = SourceAt(id);
    return source ? source->GetLengthSeconds() : 0.0;
}

unsigned DSoundManager::GetSoundDataLength(int id) {
    const auto source = SourceAt(id);
    return source ? source->GetDataLength() : 0;
}

unsigned DSoundManager::GetSoundMemorySize(int id) {
    const auto source = SourceAt(id);
    return source ? source->GetMemorySize() : 0;
}

const std::string& DSoundManager::GetSoundFileName(int id) {
    static const std::string empty;
    const auto source = SourceAt(id);
    // The source lives while its id is loaded; callers do not release an id
    // while they use its name.
    return source ? source->GetFileName() : empty;
}

void DSoundManager::SetVolume(int sound_type, double volume) {
    if (sound_type < 0 || sound_type >= kSoundTypeCount)
        return;
    // Stored before the channels are told to apply their volume. They are visited through a copy
    // of the table, so the table lock is not held meanwhile.
    type_volumes_[sound_type] = volume;
    for (const auto& channel : ChannelSnapshot())
        if (channel)
            channel->ApplyVolume();
}

double DSoundManager::GetVolume(int sound_type) {
    if (sound_type < 0 || sound_type >= kSoundTypeCount)
        return 0.0;
    return type_volumes_[sound_type];
}

// Needs no loaded sound and touches no existing channel: GetSoundInstance passes the value to new
// ones. Loading another file under the id keeps it.
bool DSoundManager::SetBaseVolume(int id, double volume) {
    if (!valid_id(id))
        return false;
    base_volumes_[id] = volume;
    return true;
}

double DSoundManager::GetBaseVolume(int id) const {
    return valid_id(id) ? base_volumes_[id].load() : 1.0;
}

int DSoundManager::GetBasePan(int id) const {
    return valid_id(id) ? base_pans_[id].load() : 0;
}

bool DSoundManager::SetBasePan(int id, int pan) {
    if (!valid_id(id))
        return false;
    base_pans_[id] = pan;
    return true;
}

// Returns null without a device, for a bad or empty id, or when every slot is taken.
std::shared_ptr<SoundInstance> DSoundManager::GetSoundInstance(int id) {
    if (!direct_sound_ || !valid_id(id))
        return nullptr;
    // Frees the slots of released channels first, so they do not count against the limit.
    ReleaseFinishedChannels();
    const auto source = SourceAt(id);
    if (!source)
        return nullptr;
    std::shared_ptr<DSoundChannel> channel;
    {
        // The slot stays locked until it is filled: two threads never pick one.
        Guard hold(channels_lock_);
        auto slot = std::find(channels_.begin(), channels_.end(), nullptr);
        if (slot == channels_.end())
            return nullptr;
        channel = source->CreateChannel();
        channel->SetBasePan(base_pans_[id]);
        channel->SetBaseVolume(base_volumes_[id]);
        *slot = channel;
    }
    // Wakes the channel thread, outside the table's lock.
    ChannelActivity();
    // The table holds a reference too, so the channel plays on when the caller drops its own.
    return channel;
}

std::array<std::shared_ptr<DSoundChannel>, kMaxChannels> DSoundManager::ChannelSnapshot() {
    Guard hold(channels_lock_);
    return channels_;
}

void DSoundManager::ReleaseFinishedChannels() {
    Guard hold(channels_lock_);
    for (auto& channel : channels_)
        if (channel && channel->IsReleased())
            channel.reset();
}

void DSoundManager::ReleaseSounds() {
    Guard hold(sources_lock_);
    for (auto& source : sources_)
        source.reset();
}

void DSoundManager::ReleaseChannels() {
    for (int slot = 0; slot < kMaxChannels; ++slot) {
        Guard hold(channels_lock_);
        if (channels_[slot]) {
            // A caller may still hold this channel, and clearing the slot alone would not touch
            // it, so it is released explicitly first.
            channels_[slot]->Release();
            channels_[slot].reset();
        }
    }
}

double DSoundManager::GetMasterVolume() {
    return platform::dsound::wave_out_volume() / 65535.0;
}

void DSoundManager::SetMasterVolume(double volume) {
    // Above full is full; below nothing (or not a number) is silence.
    const double value = volume > 0.0 ? std::min(volume, 1.0) * 65535.0 : 0.0;
    // The cast drops the fraction: 0.5 gives 32767.5 and is passed on as 32767.
    platform::dsound::set_wave_out_volume(static_cast<uint32_t>(value));
}

void DSoundManager::SetCooperativeWindow(HWND window, bool) {
    if (direct_sound_)
        direct_sound_->SetCooperativeLevel(window, primary_ ? DSSCL_PRIORITY : DSSCL_NORMAL);
}

void DSoundManager::StopAllSounds() {
    for (const auto& channel : ChannelSnapshot()) {
        if (!channel)
            continue;
        // Saved and put back around Stop, so stopping everything leaves each channel's
        // auto-release setting as it was.
        const bool auto_release = channel->GetAutoRelease();
        channel->Stop();
        channel->SetAutoRelease(auto_release);
    }
}

// Finds the lowest free id but does not reserve it; once the lock is gone another thread may load
// into it. LoadSoundInFreeId avoids this by calling it with the recursive lock already held.
int DSoundManager::GetFreeSoundId() {
    Guard hold(sources_lock_);
    for (int id = 0; id < kMaxSounds; ++id)
        if (!sources_[id])
            return id;
    return -1;
}

int DSoundManager::GetNumSounds() {
    Guard hold(sources_lock_);
    int n = 0;
    for (const auto& source : sources_)
        n += source ? 1 : 0;
    return n;
}

// A channel that is silent but not released still occupies its slot: with 5 slots in use and 2 of
// them playing, the result is 32, 27 and 2.
void DSoundManager::GetChannelStats(int& total, int& free, int& playing) {
    ReleaseFinishedChannels();
    total = kMaxChannels;
    free = kMaxChannels;
    playing = 0;
    for (const auto& channel : ChannelSnapshot()) {
        if (!channel)
            continue;
        --free;
        playing += channel->IsPlaying() ? 1 : 0;
    }
}

} // namespace Velk
