// The sound manager over DirectSound: up to 512 loaded sounds, 32 channels,
// a volume per sound type, a base volume and pan per id, the process's
// master output volume, and a sound thread that updates every channel about
// every 2 ms (fades, stream refills) while one of them fades or streams, and
// otherwise sleeps until a channel starts playing or fading.
//
// Without an output device (or without a window) the manager runs silently:
// Initialized is false, a load by id succeeds without loading anything and
// no channel is handed out. Ids outside 0..511 are refused everywhere.
//
// Locks: the sources lock guards the 512 sources and is held for a whole
// load; the channel-table lock guards the 32 slots and is held only for short
// stretches (the longest: making a new channel for the slot it takes).
// Order: channel table, then a channel, then its stream.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dsound/dsound.h"
#include "velk/sound/SoundManager.h"

namespace Velk {

class DSoundChannel;
class DSoundSource;

class DSoundManager : public SoundManager {
public:
    // Without a window the manager runs silently. `use_fmod` is kept but no
    // external library is ever loaded: such a manager behaves as one without
    // it.
    explicit DSoundManager(HWND window = nullptr, bool use_fmod = false);
    ~DSoundManager() override;
    DSoundManager(const DSoundManager&) = delete;
    DSoundManager& operator=(const DSoundManager&) = delete;

    bool Initialized() override;
    int LoadSound(const std::string& file_name) override;
    bool LoadSound(int id, const std::string& file_name) override;
    bool LoadSoundInFreeId(const std::string& file_name, int& id) override;
    void ReleaseSound(int id) override;
    double GetSoundLength(int id) override;
    unsigned GetSoundDataLength(int id) override;
    unsigned GetSoundMemorySize(int id) override;
    void SetVolume(int sound_type, double volume) override;
    double GetVolume(int sound_type) override;
    bool SetBaseVolume(int id, double volume) override;
    bool SetBasePan(int id, int pan) override;
    std::shared_ptr<SoundInstance> GetSoundInstance(int id) override;
    void ReleaseSounds() override;
    void ReleaseChannels() override;
    double GetMasterVolume() override;
    void SetMasterVolume(double volume) override;
    void Update() override {}
    void Flush() override {}
    void SetCooperativeWindow(HWND window, bool windowed) override;
    void StopAllSounds() override;
    int GetFreeSoundId() override;
    int GetNumSounds() override;
    void GetChannelStats(int& total, int& free, int& playing) override;
    virtual const std::string& GetSoundFileName(int id);

    // The stored base volume and pan of an id (1.0 and 0 outside 0..511).
    double GetBaseVolume(int id) const;
    int GetBasePan(int id) const;
    void SetCacheFolder(const std::string& path) { cache_folder_ = path; }
    const std::string& GetCacheFolder() const { return cache_folder_; }
    IDirectSound* GetDirectSound() const { return direct_sound_; }
    static int VolumeToDB(double volume) { return Velk::VolumeToDB(volume); }

    // What the channels still need of the sound thread after a pass.
    enum class ChannelWork { none, streaming, fading };
    // One pass of the sound thread over the channel slots.
    ChannelWork UpdateChannels();
    void ChannelActivity() override;
    // Passes made by the sound thread so far; the tests see that it sleeps
    // while nothing plays.
    uint64_t ThreadPasses() const { return thread_passes_.load(); }
    // For tests on the mixer's manual clock: the sound thread keeps running
    // but leaves the channels to UpdateChannels.
    static void SetManualChannelUpdates(bool on);

private:
    void ReleaseFinishedChannels();
    bool LoadLocked(int id, const std::string& file_name);
    std::shared_ptr<DSoundSource> SourceAt(int id);
    std::array<std::shared_ptr<DSoundChannel>, kMaxChannels> ChannelSnapshot();
    void ThreadUpdate(std::stop_token stop);

    std::array<std::shared_ptr<DSoundSource>, kMaxSounds> sources_;
    IDirectSoundBuffer* primary_ = nullptr;
    std::array<std::atomic<double>, kMaxSounds> base_volumes_;
    std::array<std::atomic<int>, kMaxSounds> base_pans_;
    std::array<std::shared_ptr<DSoundChannel>, kMaxChannels> channels_;
    std::array<std::atomic<double>, kSoundTypeCount> type_volumes_;
    IDirectSound* direct_sound_ = nullptr;
    bool use_fmod_;
    std::string cache_folder_;

    std::recursive_mutex sources_lock_;
    std::recursive_mutex channels_lock_;
    // The idle sound thread blocks on this signal; each activity raises the
    // counter.
    std::mutex wake_lock_;
    std::condition_variable_any wake_;
    std::atomic<uint64_t> activity_{0};
    std::atomic<uint64_t> thread_passes_{0};
    std::jthread thread_;
};

} // namespace Velk
