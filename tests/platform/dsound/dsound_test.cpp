// The software DirectSound on the manual clock: buffers are written through
// Lock/Unlock as the sound channels do, then mixed by hand and the output
// samples compared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/dsound/dsound.h"

namespace {

namespace ds = platform::dsound;

// Every setter the tests call on a secondary buffer needs its control flag here. Tests of refused
// controls pass their own flags instead.
constexpr DWORD kAllControls = DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN |
                               DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;

// The derived fields must agree with the channel count, since the device checks block alignment.
// Two channels at 44100 Hz give a block of 2 * 2 = 4 bytes and 4 * 44100 = 176400 bytes per
// second.
WAVEFORMATEX pcm16(WORD channels, DWORD rate) {
    const WORD block = static_cast<WORD>(channels * 2);
    return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, block * rate, block, 16, 0};
}

// Samples that use the whole range and differ from frame to frame.
std::vector<int16_t> pattern(size_t count, int seed = 1) {
    // With seed 1 the first value is 7919 - 32768 = -24849. As 7919 is odd, an odd seed repeats no
    // value within 65536 samples, so a sample taken from the wrong place shows up in a comparison.
    std::vector<int16_t> s(count);
    for (size_t i = 0; i < count; ++i)
        s[i] = static_cast<int16_t>(((i + 1) * 7919 * seed) % 65536 - 32768);
    return s;
}

// Gives each test its own device on the manual clock, where sound advances only when the test
// calls mix. Buffers made through make are released in TearDown, before the device.
class DSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        ds::testing::use_manual_clock(true);
        ASSERT_EQ(DirectSoundCreate(nullptr, &dsound, nullptr), DS_OK);
    }
    // The clock, the priority refusal and the output volume are set through free functions and not
    // on the device object, so they are put back here or the next test would inherit them.
    void TearDown() override {
        for (IDirectSoundBuffer* b : buffers)
            b->Release();
        if (dsound)
            dsound->Release();
        ds::testing::use_manual_clock(false);
        ds::testing::refuse_priority_level(false);
        ds::set_wave_out_volume(65535);
    }

    // The first descriptor field is the size the device accepts, 20; another size such as 36 is
    // refused. Sizes are in bytes, so 4000 bytes of 16-bit stereo hold 1000 frames. A failed
    // creation returns null and puts nothing on the release list.
    IDirectSoundBuffer* make(WORD channels, DWORD rate, DWORD bytes, DWORD flags = kAllControls) {
        WAVEFORMATEX f = pcm16(channels, rate);
        DSBUFFERDESC desc{20, flags, bytes, 0, &f};
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(dsound->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
        if (b)
            buffers.push_back(b);
        return b;
    }

    // A range that runs past the end of the buffer comes back from Lock as two pieces, so the
    // second copy continues n1 bytes into the samples. The offset is in bytes too. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    static void write(IDirectSoundBuffer* b, DWORD offset, const std::vector<int16_t>& samples) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        const DWORD bytes = static_cast<DWORD>(samples.size() * 2);
        ASSERT_EQ(b->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0), DS_OK);
        std::memcpy(p1, samples.data(), n1);
        if (n2)
            std::memcpy(p2, reinterpret_cast<const char*>(samples.data()) + n1, n2);
        ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    }

    static DWORD status(IDirectSoundBuffer* b) {
        // Starts at a value no test expects, so a call that reports success without storing a
        // status is noticed.
        DWORD s = 0xFFFF;
        EXPECT_EQ(b->GetStatus(&s), DS_OK);
        return s;
    }
    static DWORD cursor(IDirectSoundBuffer* b) {
        // The two start values differ, so the equality check below also fails if the call stores
        // neither position.
        DWORD play = 1, write = 2;
        EXPECT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
        EXPECT_EQ(play, write);
        return play;
    }

    IDirectSound* dsound = nullptr;
    // Each entry stands for one reference that TearDown releases. A test that releases a buffer
    // itself must take it off the list first.
    std::vector<IDirectSoundBuffer*> buffers;
};

TEST_F(DSoundTest, VolumeAndPanScaleEverySample) {
    const auto s = pattern(2000);
    IDirectSoundBuffer* b = make(2, 44100, 4000);
    write(b, 0, s);
    ASSERT_EQ(b->SetVolume(-605), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    const auto quiet = ds::testing::mix(1000);
    // Volume is in hundredths of a decibel, so the amplitude factor is 10^(volume / 2000); -605
    // gives about 0.498. The expected value is rounded once, after scaling.
    const double gain = std::pow(10.0, -605 / 2000.0);
    for (size_t i = 0; i < s.size(); ++i)
        ASSERT_EQ(quiet[i], std::lround(s[i] * gain)) << i;

    ASSERT_EQ(b->SetVolume(0), DS_OK);
    // A positive pan lowers the left side only: 2000 is 20 dB, a factor of 0.1. The right samples,
    // at the odd indices, must come through unchanged.
    ASSERT_EQ(b->SetPan(2000), DS_OK);
    ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    const auto panned = ds::testing::mix(1000);
    for (size_t f = 0; f < 1000; ++f) {
        ASSERT_EQ(panned[2 * f], std::lround(s[2 * f] * 0.1)) << f;
        ASSERT_EQ(panned[2 * f + 1], s[2 * f + 1]) << f;
    }

    // -10000 is silence; a mono buffer feeds both sides.
    ASSERT_EQ(b->SetVolume(DSBVOLUME_MIN), DS_OK);
    IDirectSoundBuffer* mono = make(1, 44100, 200);
    write(mono, 0, pattern(100, 3));
    b->SetCurrentPosition(0);
    b->Play(0, 0, 0);
    mono->Play(0, 0, 0);
    // Both buffers play in this mix, so the output equals the mono samples only if the silenced
    // stereo buffer adds exactly nothing.
    const auto out = ds::testing::mix(100);
    const auto m = pattern(100, 3);
    for (size_t f = 0; f < 100; ++f) {
        ASSERT_EQ(out[2 * f], m[f]);
        ASSERT_EQ(out[2 * f + 1], m[f]);
    }
}

TEST_F(DSoundTest, BufferEndStopsOrWraps) {
    const auto s = pattern(2000);
    IDirectSoundBuffer* once = make(2, 44100, 4000);
    write(once, 0, s);
    once->Play(0, 0, 0);
    // The buffer holds 1000 frames of 4 bytes. After 999 the cursor is at 3996 and the buffer
    // still plays; the last frame ends it, which clears the status and returns the cursor to 0.
    ds::testing::mix(999);
    EXPECT_EQ(status(once), DSBSTATUS_PLAYING);
    EXPECT_EQ(cursor(once), 3996u);
    ds::testing::mix(1);
    EXPECT_EQ(status(once), 0u);
    EXPECT_EQ(cursor(once), 0u);

    IDirectSoundBuffer* loop = make(2, 44100, 4000);
    write(loop, 0, s);
    loop->Play(0, 0, DSBPLAY_LOOPING);
    // 1500 frames are one full pass and 500 more, so the cursor is at 500 * 4 = 2000. Output index
    // 2000 is the left sample of frame 1000, the first one after the wrap.
    const auto out = ds::testing::mix(1500);
    EXPECT_EQ(cursor(loop), 2000u);
    EXPECT_EQ(status(loop), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(out[2000 + i], s[i]) << "the wrap starts over at frame 0";

    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // From byte 3000 only 1000 bytes remain before the end at 4000, so the other 1000 come from
    // the start. Byte 3000 is sample 1500.
    ASSERT_EQ(loop->Lock(3000, 2000, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 1000u);
    EXPECT_EQ(n2, 1000u);
    EXPECT_EQ(std::memcmp(p1, s.data() + 1500, 1000), 0);
    EXPECT_EQ(std::memcmp(p2, s.data(), 1000), 0);
    void* q1 = nullptr;
    DWORD m1 = 0;
    // A buffer takes one lock at a time. An Unlock whose pointer or length differs from what Lock
    // gave is refused and keeps the lock, which is why the matching call afterwards still
    // succeeds.
    EXPECT_EQ(loop->Lock(0, 4, &q1, &m1, nullptr, nullptr, 0), DSERR_INVALIDCALL);
    EXPECT_EQ(loop->Unlock(p2, n1, p2, n2), DSERR_INVALIDPARAM);
    EXPECT_EQ(loop->Unlock(p1, n1 + 2, p2, n2), DSERR_INVALIDPARAM);
    EXPECT_EQ(loop->Unlock(p1, n1, p2, n2), DS_OK);
    // With no lock held, these fail on the range alone: an offset equal to the size, a length of
    // one block more than the buffer, and a length of zero.
    EXPECT_EQ(loop->Lock(4000, 4, &q1, &m1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(loop->Lock(0, 4004, &q1, &m1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(loop->Lock(0, 0, &q1, &m1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
}

TEST_F(DSoundTest, DuplicatePlaysTheSharedSamplesAtItsOwnCursorAndRate) {
    IDirectSoundBuffer* original = make(2, 44100, 4000);
    IDirectSoundBuffer* dup = nullptr;
    ASSERT_EQ(dsound->DuplicateSoundBuffer(original, &dup), DS_OK);
    buffers.push_back(dup);
    const auto s = pattern(2000);
    write(original, 0, s); // written after the duplicate was made
    original->Play(0, 0, 0);
    // 300 frames of 4 bytes move the original to 1200, while the duplicate, which shares the
    // samples but not the position, stays at 0.
    ds::testing::mix(300);
    original->Stop();
    EXPECT_EQ(cursor(original), 1200u) << "Stop keeps the position";
    EXPECT_EQ(cursor(dup), 0u);

    // At half the output rate each output frame advances half a source frame, so 1000 output
    // frames use 500 source frames, or 2000 bytes.
    ASSERT_EQ(dup->SetFrequency(22050), DS_OK);
    dup->Play(0, 0, 0);
    const auto out = ds::testing::mix(1000);
    EXPECT_EQ(cursor(dup), 2000u);
    // Even output frames fall exactly on a source frame. For k = 6 that is frame 3, whose samples
    // are s[6] and s[7]. Output frame 1 lies between frames 0 and 1: on the left, halfway from
    // -24849 to -9011 is -16930.
    for (size_t k = 0; k < 1000; k += 2) {
        ASSERT_EQ(out[2 * k], s[k]) << k;         // left of source frame k/2
        ASSERT_EQ(out[2 * k + 1], s[k + 1]) << k; // right of source frame k/2
    }
    // Odd frames lie half way between their neighbours.
    EXPECT_EQ(out[2], std::lround(s[0] + (s[2] - s[0]) * 0.5));

    // The samples outlive the original and the device object.
    original->Release();
    // The original was the first buffer made, so it is the first entry. Removing it, and clearing
    // dsound below, keeps TearDown from releasing either a second time.
    buffers.erase(buffers.begin());
    dsound->Release();
    dsound = nullptr;
    dup->SetCurrentPosition(0);
    dup->Play(0, 0, 0);
    EXPECT_EQ(ds::testing::mix(1)[0], s[0]);
}

TEST_F(DSoundTest, HalvesRoundAwayFromZero) {
    // At 22050 Hz every odd output frame lies half way between two samples.
    IDirectSoundBuffer* b = make(1, 22050, 12);
    write(b, 0, {0, 1, 0, -1, 0, 3});
    b->SetFrequency(22050);
    b->Play(0, 0, 0);
    const auto out = ds::testing::mix(12);
    // Between 0 and 1 the middle is 0.5, which becomes 1; between 0 and -1 it is -0.5, which
    // becomes -1; between 0 and 3 it is 1.5, which becomes 2. The final frame has no following
    // sample, so the last one, 3, is held.
    const int16_t expected[] = {0, 1, 1, 1, 0, -1, -1, -1, 0, 2, 3, 3};
    for (size_t f = 0; f < 12; ++f)
        EXPECT_EQ(out[2 * f], expected[f]) << f;
}

// Mixes the same six voices twice, the second time with the general path forced, and requires
// identical samples. The voices mix mono and stereo, several volumes and pans on both sides of the
// centre.
TEST_F(DSoundTest, FastPathMatchesTheGeneralPath) {
    std::vector<IDirectSoundBuffer*> voices;
    for (int i = 0; i < 6; ++i) {
        IDirectSoundBuffer* b = make(i % 2 ? 1 : 2, 44100, 4000);
        write(b, 0, pattern(2000, i + 2));
        b->SetVolume(-333 * i);
        b->SetPan(-5000 + 1777 * i);
        voices.push_back(b);
    }
    std::vector<int16_t> runs[2];
    for (int general = 0; general < 2; ++general) {
        ds::testing::force_general_path(general == 1);
        for (size_t i = 0; i < voices.size(); ++i) {
            // Stop keeps the position, so each run has to set it again to start from the same
            // state. The offsets, 0 to 2000 bytes, fall on whole frames for mono and stereo alike.
            voices[i]->SetCurrentPosition(DWORD(400 * i));
            voices[i]->Play(0, 0, i % 3 ? DSBPLAY_LOOPING : 0);
        }
        // 3000 frames are longer than any of the buffers, so voices 0 and 3 reach their end and
        // stop while the others wrap.
        runs[general] = ds::testing::mix(3000);
        for (IDirectSoundBuffer* b : voices)
            b->Stop();
    }
    // TearDown does not reset this switch, so the test has to do it.
    ds::testing::force_general_path(false);
    EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(DSoundTest, RefusedValuesChangeNothing) {
    IDirectSoundBuffer* b = make(2, 44100, 400);
    const auto s = pattern(200);
    write(b, 0, s);
    // Volume runs from -10000 to 0, pan goes up to 10000, frequency runs from 100 to 100000 and a
    // position must lie below the buffer size. Each value tried is just outside its limit.
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFrequency(100001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetCurrentPosition(400), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Play(0, 0, 2), DSERR_INVALIDPARAM);
    DWORD hz = 0;
    EXPECT_EQ(b->GetFrequency(&hz), DS_OK);
    EXPECT_EQ(hz, 44100u);
    // Playing the buffer shows that the refused volume, pan and position had no effect, as the
    // samples come out unscaled from the first frame.
    b->Play(0, 0, 0);
    const auto out = ds::testing::mix(100);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], s[i]);

    // Without the control flags the setters fail even for a value that is in range and would alter
    // nothing.
    IDirectSoundBuffer* plain = make(1, 22050, 100, DSBCAPS_STATIC);
    EXPECT_EQ(plain->SetPan(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetVolume(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
}

TEST_F(DSoundTest, MasterVolumeScalesTheOutput) {
    IDirectSoundBuffer* b = make(2, 44100, 400);
    const auto s = pattern(200);
    write(b, 0, s);
    EXPECT_FALSE(ds::set_wave_out_volume(65536));
    EXPECT_EQ(ds::wave_out_volume(), 65535u);
    // This volume is a linear factor, not decibels, and 32767 / 65535 is slightly below one half.
    // The first sample, -24849, becomes -12424, where an exact half would round to -12425.
    ASSERT_TRUE(ds::set_wave_out_volume(32767));
    b->Play(0, 0, 0);
    const auto out = ds::testing::mix(100);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], std::lround(32767 / 65535.0 * s[i]));
}

TEST_F(DSoundTest, BufferDescriptionsAreChecked) {
    WAVEFORMATEX good = pcm16(2, 44100);
    WAVEFORMATEX bits8 = good;
    bits8.wBitsPerSample = 8;
    WAVEFORMATEX three = pcm16(3, 44100);
    WAVEFORMATEX wrong_align = good;
    wrong_align.nBlockAlign = 2;
    WAVEFORMATEX slow = pcm16(1, 99);
    // Sizes are picked so that the size is not the fault in the format rows: 600 is a whole number
    // of 6-byte blocks for three channels. In the size rows, 402 is no multiple of the 4-byte
    // block, while 0x10000000 is and fails for being too large.
    struct Case {
        const char* what;
        DSBUFFERDESC desc;
        HRESULT expected;
    } cases[] = {
        {"size field", {36, kAllControls, 400, 0, &good}, DSERR_INVALIDPARAM},
        {"unknown flag", {20, kAllControls | 0x4, 400, 0, &good}, DSERR_INVALIDPARAM},
        {"no format", {20, kAllControls, 400, 0, nullptr}, DSERR_BADFORMAT},
        {"8-bit", {20, kAllControls, 400, 0, &bits8}, DSERR_BADFORMAT},
        {"3 channels", {20, kAllControls, 600, 0, &three}, DSERR_BADFORMAT},
        {"block alignment", {20, kAllControls, 400, 0, &wrong_align}, DSERR_BADFORMAT},
        {"rate below 100", {20, kAllControls, 400, 0, &slow}, DSERR_BADFORMAT},
        {"too small", {20, kAllControls, 2, 0, &good}, DSERR_INVALIDPARAM},
        {"part of a block", {20, kAllControls, 402, 0, &good}, DSERR_INVALIDPARAM},
        {"too large", {20, kAllControls, 0x10000000, 0, &good}, DSERR_INVALIDPARAM},
        {"primary with a size", {20, DSBCAPS_PRIMARYBUFFER, 4, 0, nullptr}, DSERR_INVALIDPARAM},
        {"primary with flags", {20, DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLPAN, 0, 0, nullptr},
         DSERR_INVALIDPARAM},
    };
    for (auto& c : cases) {
        // Starts as a non-null pointer that is never followed, so the check for null proves that a
        // failed creation clears the result.
        IDirectSoundBuffer* b = reinterpret_cast<IDirectSoundBuffer*>(1);
        EXPECT_EQ(dsound->CreateSoundBuffer(&c.desc, &b, nullptr), c.expected) << c.what;
        EXPECT_EQ(b, nullptr) << c.what;
    }
}

TEST_F(DSoundTest, PrimaryBufferHoldsOnlyAFormat) {
    // The address of a static object serves as a non-null window handle; nothing has to be shown
    // on a screen.
    static int window_object;
    HWND window = reinterpret_cast<HWND>(&window_object);
    DSBUFFERDESC desc{20, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    IDirectSoundBuffer* primary = nullptr;
    IDirectSoundBuffer* again = nullptr;
    ASSERT_EQ(dsound->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    ASSERT_EQ(dsound->CreateSoundBuffer(&desc, &again, nullptr), DS_OK);
    EXPECT_EQ(primary, again);
    // Both creations returned the same object, so it goes on the list twice and is released once
    // for each creation.
    buffers.push_back(primary);
    buffers.push_back(again);

    WAVEFORMATEX f = pcm16(2, 44100);
    // The format can be set only once the priority level is granted. A null window, an unaccepted
    // level and a refusal by the device each fail before the level is finally obtained.
    EXPECT_EQ(primary->SetFormat(&f), DSERR_PRIOLEVELNEEDED);
    EXPECT_EQ(dsound->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
    EXPECT_EQ(dsound->SetCooperativeLevel(window, 3), DSERR_INVALIDPARAM);
    ds::testing::refuse_priority_level(true);
    EXPECT_EQ(dsound->SetCooperativeLevel(window, DSSCL_PRIORITY), E_FAIL);
    ds::testing::refuse_priority_level(false);
    ASSERT_EQ(dsound->SetCooperativeLevel(window, DSSCL_PRIORITY), DS_OK);
    // The primary buffer accepts 8-bit mono, which a secondary buffer would refuse.
    WAVEFORMATEX mono8{WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
    EXPECT_EQ(primary->SetFormat(&mono8), DS_OK);
    WAVEFORMATEX bad = pcm16(3, 44100);
    EXPECT_EQ(primary->SetFormat(&bad), DSERR_BADFORMAT);
    WAVEFORMATEX read{};
    DWORD written = 0;
    // The format takes 18 bytes, so 17 is one too few. The values read back are those of the 8-bit
    // format, which shows that the refused three-channel format did not replace it.
    EXPECT_EQ(primary->GetFormat(&read, 17, &written), DSERR_INVALIDPARAM);
    EXPECT_EQ(primary->GetFormat(&read, 18, &written), DS_OK);
    EXPECT_EQ(written, 18u);
    EXPECT_EQ(read.nSamplesPerSec, 22050u);
    EXPECT_EQ(read.wBitsPerSample, 8u);

    void* p = nullptr;
    DWORD n = 0;
    EXPECT_EQ(primary->Lock(0, 4, &p, &n, nullptr, nullptr, 0), DSERR_INVALIDCALL);
    EXPECT_EQ(primary->Play(0, 0, 0), DSERR_INVALIDCALL);
    IDirectSoundBuffer* dup = nullptr;
    EXPECT_EQ(dsound->DuplicateSoundBuffer(primary, &dup), DSERR_INVALIDCALL);
    // Setting a format is for the primary buffer alone; a secondary one keeps the format it was
    // created with, even at priority level.
    IDirectSoundBuffer* secondary = make(1, 22050, 100);
    EXPECT_EQ(secondary->SetFormat(&f), DSERR_INVALIDCALL);
}

// Uses no fixture, because the fixture's SetUp needs a device to be created. Mixing works without
// a device object and gives two samples per frame, so 4 frames make 8 zeros.
TEST(DSoundDevice, NoDeviceAnswersNoDriver) {
    ds::testing::no_device(true);
    IDirectSound* d = reinterpret_cast<IDirectSound*>(1);
    EXPECT_EQ(DirectSoundCreate(nullptr, &d, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(d, nullptr);
    ds::testing::no_device(false);
    // Nothing to mix: silence.
    const auto out = ds::testing::mix(4);
    EXPECT_EQ(out, std::vector<int16_t>(8, 0));
}

} // namespace
