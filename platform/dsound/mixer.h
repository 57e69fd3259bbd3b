// The software mixer behind the DirectSound stand-in (internal). Everything
// here is read and written only under `Mixer::lock`, the innermost lock of
// the sound system.
#pragma once
#include <SDL_audio.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/types.h"

namespace platform::dsound {

inline constexpr uint32_t kOutputRate = 44100;

// The playing state of one secondary buffer.
struct Voice {
    std::shared_ptr<std::vector<int16_t>> samples; // shared with duplicates
    uint32_t channels = 1;
    uint32_t frames = 0;
    bool playing = false;
    bool looping = false;
    // Source frame in 32.32 fixed point; advanced by `step` per output frame.
    uint64_t position = 0;
    uint64_t step = 0;
    uint32_t frequency = 0;
    LONG volume = 0;
    LONG pan = 0;
    double gain_left = 1.0, gain_right = 1.0;

    void set_frequency(uint32_t hz);
    void update_gains();
};

struct Mixer {
    Mixer() = default;
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Opens the SDL output at 44100 Hz stereo 16-bit; false without one.
    bool open_device();
    // Mixes `frames` stereo frames of every playing voice into `out`. The
    // caller holds `lock`.
    void mix(int16_t* out, uint32_t frames);

    std::mutex lock;
    std::vector<Voice*> voices;
    SDL_AudioDeviceID device = 0;
    std::atomic<DWORD> level{0};
    bool capturing = false;
    std::vector<int16_t> captured;
};

} // namespace platform::dsound
