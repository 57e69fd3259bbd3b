// Shared set-up of the sound tests: sound files written into a temporary
// folder, a window handle, and a manager on the mixer's manual clock whose
// channels are updated after every 441 mixed frames.
#pragma once
#include <gtest/gtest.h>
#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/window/sdl_window.h"
#include "support/test_window.h"
#include "velk/sound/DSoundManager.h"

namespace sound_test {

namespace fs = std::filesystem;

// Writes the low byte first, as WAV files need, whatever the byte order of the machine. Bits above
// the lower 16 are dropped: 0x1234 becomes the bytes 34 12.
inline void put_u16(std::string& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
// The low half goes first, so 44100 (0xAC44) is written as 44 AC 00 00.
inline void put_u32(std::string& s, uint32_t v) {
    put_u16(s, v & 0xFFFF);
    put_u16(s, v >> 16);
}

inline std::string chunk(const std::string& id, const std::string& payload) {
    std::string s = id;
    // The size counts the payload alone, without the eight bytes of id and size.
    put_u32(s, static_cast<uint32_t>(payload.size()));
    return s + payload;
}

// Tag 1 means PCM. For 2 channels, 44100 Hz and 16 bits, the byte rate is 176400 and a frame takes
// 4 bytes.
inline std::string fmt_payload(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t tag = 1) {
    std::string s;
    put_u16(s, tag);
    put_u16(s, channels);
    put_u32(s, rate);
    put_u32(s, rate * channels * bits / 8);
    put_u16(s, static_cast<uint16_t>(channels * bits / 8));
    put_u16(s, bits);
    return s;
}

inline std::string riff(const std::string& chunks) {
    std::string s = "RIFF";
    // The extra 4 bytes are the "WAVE" mark, which the RIFF size includes.
    put_u32(s, static_cast<uint32_t>(chunks.size() + 4));
    return s + "WAVE" + chunks;
}

inline std::string pcm_bytes(const std::vector<int16_t>& samples) {
    std::string s;
    s.reserve(samples.size() * 2);
    for (int16_t v : samples)
        put_u16(s, static_cast<uint16_t>(v));
    return s;
}

// A canonical 16-bit WAV file.
inline std::string wav16(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples) {
    return riff(chunk("fmt ", fmt_payload(channels, rate, 16)) + chunk("data", pcm_bytes(samples)));
}

// Samples that differ from frame to frame and are never 0 at the start.
inline std::vector<int16_t> tone(size_t count, int seed = 1) {
    // The remainder keeps values between -30000 and 29999, inside the range of int16_t. With seed
    // 1 the first sample is (7919 + 12345) % 60000 - 30000 = -9736. The same seed gives the same
    // samples, so a test can compare mixed output with them.
    std::vector<int16_t> s(count);
    for (size_t i = 0; i < count; ++i)
        s[i] = static_cast<int16_t>(((i + 1) * 7919 * seed + 12345) % 60000 - 30000);
    return s;
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "qv_sound_XXXXXX").string();
        // mkdtemp replaces the X characters in place and creates the folder, which is why the
        // pattern is a writable string.
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        // The overload with an error code reports a failed removal there instead of throwing from
        // the destructor.
        fs::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string p = file(name);
        // The name may contain folders of its own; they are created first.
        fs::create_directories(fs::path(p).parent_path());
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the path is returned.
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return p;
    }

private:
    std::string path_;
};

using qv_test::TestWindow;

// Sets SDL_AUDIODRIVER for the life of the guard.
class ScopedAudioDriver {
public:
    explicit ScopedAudioDriver(const char* driver) {
        // The old value is copied, because the setenv below may invalidate the pointer from
        // getenv. had_ tells a variable that was unset from one that was set to an empty string.
        if (const char* old = std::getenv("SDL_AUDIODRIVER"))
            saved_ = old, had_ = true;
        setenv("SDL_AUDIODRIVER", driver, 1);
    }
    ~ScopedAudioDriver() {
        if (had_)
            setenv("SDL_AUDIODRIVER", saved_.c_str(), 1);
        else
            unsetenv("SDL_AUDIODRIVER");
    }

private:
    std::string saved_;
    bool had_ = false;
};

// A manager on the manual clock; channels are updated by `run`.
class ManualManager : public ::testing::Test {
protected:
    // Both switches are process-wide and are set before the manager is constructed. TearDown
    // clears them after the manager is gone, so no manager of this fixture lives through a change
    // of mode.
    void SetUp() override {
        platform::dsound::testing::use_manual_clock(true);
        Velk::DSoundManager::SetManualChannelUpdates(true);
        manager = std::make_unique<Velk::DSoundManager>(window.handle(), false);
        ASSERT_TRUE(manager->Initialized());
    }
    void TearDown() override {
        manager.reset();
        Velk::DSoundManager::SetManualChannelUpdates(false);
        platform::dsound::testing::use_manual_clock(false);
        // Puts the output volume back to the full 16-bit value, so a change made by one test does
        // not reach the next.
        platform::dsound::set_wave_out_volume(65535);
    }

    // Mixes `frames` output frames, updating the channels after every 441.
    std::vector<int16_t> run(size_t frames) {
        std::vector<int16_t> out;
        out.reserve(frames * 2);
        while (frames > 0) {
            // The last block may be shorter and is followed by an update too: 1000 frames are
            // mixed as 441, 441 and 118, with three updates. Zero frames return an empty vector
            // without an update.
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(frames, 441));
            const auto part = platform::dsound::testing::mix(n);
            out.insert(out.end(), part.begin(), part.end());
            manager->UpdateChannels();
            frames -= n;
        }
        return out;
    }

    // The manager is created with this window's handle, so the window has to outlive it.
    TestWindow window;
    TempDir dir;
    std::unique_ptr<Velk::DSoundManager> manager;
};

} // namespace sound_test
