// The software DirectSound mixer: 10 s of output from 32 playing buffers
// (16 at 44100 Hz stereo, 16 at 22050 Hz mono, each with its own volume and
// pan), against a plain loop that adds 32 int16 stereo streams at 44100 Hz
// into int32 and clamps the sum. "MixerOverPlain" times both in the same run
// and reports their ratio (goal: at most 6). "OneStreamOverCopy" mixes a
// single 22050 Hz stereo buffer, as the music plays on a still screen, against
// a copy of as many output bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/dsound/dsound.h"

namespace {

constexpr uint32_t kFrames = 441000; // 10 s of output
constexpr DWORD kFlags = DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN |
                         DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;

int16_t sample_at(size_t i, int seed) {
    return static_cast<int16_t>(((i + 1) * 7919 * seed) % 60000 - 30000);
}

// 32 looping one-second buffers on the manual clock.
struct Scene {
    IDirectSound* dsound = nullptr;
    std::vector<IDirectSoundBuffer*> buffers;

    // All 32, or only the first one at 22050 Hz.
    explicit Scene(bool one = false) {
        platform::dsound::testing::use_manual_clock(true);
        DirectSoundCreate(nullptr, &dsound, nullptr);
        for (int i = 0; i < (one ? 1 : 32); ++i) {
            const bool stereo = i < 16;
            const WORD channels = stereo ? 2 : 1;
            const DWORD rate = stereo && !one ? 44100 : 22050;
            WAVEFORMATEX f{WAVE_FORMAT_PCM, channels, rate, rate * channels * 2u,
                           static_cast<WORD>(channels * 2), 16, 0};
            DSBUFFERDESC desc{20, kFlags, rate * channels * 2u, 0, &f};
            IDirectSoundBuffer* b = nullptr;
            dsound->CreateSoundBuffer(&desc, &b, nullptr);
            void* p1 = nullptr;
            DWORD n1 = 0;
            b->Lock(0, desc.dwBufferBytes, &p1, &n1, nullptr, nullptr, 0);
            auto* s = static_cast<int16_t*>(p1);
            for (size_t k = 0; k < n1 / 2; ++k)
                s[k] = sample_at(k, i + 1);
            b->Unlock(p1, n1, nullptr, 0);
            b->SetVolume(-100 * i);
            b->SetPan(-3000 + 200 * i);
            b->Play(0, 0, DSBPLAY_LOOPING);
            buffers.push_back(b);
        }
    }
    ~Scene() {
        for (auto* b : buffers)
            b->Release();
        dsound->Release();
        platform::dsound::testing::use_manual_clock(false);
    }
};

// The reference: 32 stereo int16 streams of one second, looped, summed.
struct Plain {
    std::vector<std::vector<int16_t>> streams;
    std::vector<int32_t> acc;
    std::vector<int16_t> out;
    Plain() : acc(size_t(kFrames) * 2), out(size_t(kFrames) * 2) {
        for (int i = 0; i < 32; ++i) {
            std::vector<int16_t> s(44100 * 2);
            for (size_t k = 0; k < s.size(); ++k)
                s[k] = sample_at(k, i + 1);
            streams.push_back(std::move(s));
        }
    }
    void run() {
        std::fill(acc.begin(), acc.end(), 0);
        for (const auto& s : streams) {
            for (uint32_t at = 0; at < kFrames * 2; at += 44100 * 2) {
                const uint32_t n = std::min<uint32_t>(44100 * 2, kFrames * 2 - at);
                int32_t* a = acc.data() + at;
                const int16_t* src = s.data();
                for (uint32_t k = 0; k < n; ++k)
                    a[k] += src[k];
            }
        }
        for (size_t k = 0; k < acc.size(); ++k)
            out[k] = static_cast<int16_t>(std::clamp(acc[k], -32768, 32767));
        benchmark::DoNotOptimize(out.data());
    }
};

void BM_Mixer10s(benchmark::State& state) {
    Scene scene;
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::dsound::testing::mix(kFrames));
}
BENCHMARK(BM_Mixer10s)->Unit(benchmark::kMillisecond);

void BM_PlainSum10s(benchmark::State& state) {
    Plain plain;
    for (auto _ : state)
        plain.run();
}
BENCHMARK(BM_PlainSum10s)->Unit(benchmark::kMillisecond);

// Times 10 s of the mixer's output and the reference in the same run and
// reports the ratio of the two.
template <class Reference>
void MixerOver(benchmark::State& state, Reference&& reference_run) {
    using clock = std::chrono::steady_clock;
    double mixer = 0, reference = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        benchmark::DoNotOptimize(platform::dsound::testing::mix(kFrames));
        const auto t1 = clock::now();
        reference_run();
        const auto t2 = clock::now();
        mixer += std::chrono::duration<double>(t1 - t0).count();
        reference += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = reference > 0 ? mixer / reference : 0;
}

void BM_MixerOverPlain(benchmark::State& state) {
    Scene scene;
    Plain plain;
    MixerOver(state, [&] { plain.run(); });
}
BENCHMARK(BM_MixerOverPlain)->Unit(benchmark::kMillisecond);

void BM_OneStreamOverCopy(benchmark::State& state) {
    Scene scene(true);
    std::vector<int16_t> from(size_t(kFrames) * 2, 1), to(size_t(kFrames) * 2);
    MixerOver(state, [&] {
        std::memcpy(to.data(), from.data(), to.size() * sizeof(int16_t));
        benchmark::DoNotOptimize(to.data());
    });
}
BENCHMARK(BM_OneStreamOverCopy)->Unit(benchmark::kMillisecond);

} // namespace
