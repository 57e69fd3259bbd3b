// Channels and streaming on the manual clock, updated after every 441 mixed
// frames as the sound thread would be about every 10 ms.
#include "OggWrite.h"
#include "sound_fixture.h"
#include "velk/sound/AudioDecoder.h"
#include "velk/sound/AudioDecoderOgg.h"
#include "velk/sound/DSoundChannel.h"
#include "velk/sound/DSoundChannelStream.h"

namespace {

using namespace sound_test;

// Adds two helpers to the manual-clock fixture: one turns samples into a loaded channel, the other
// mixes a length given in seconds. Time moves only when a test mixes or updates, so volumes and
// frame positions can be compared exactly.
class Channels : public ManualManager {
protected:
    // Writes the samples as a WAV file, loads it and asks the manager for an instance. Each call
    // gives a channel of its own, even for a name used before. The samples are interleaved, so a
    // stereo sound needs two for each frame.
    std::shared_ptr<Velk::DSoundChannel> channel_of(const std::string& name, uint16_t channels,
                                                    uint32_t rate,
                                                    const std::vector<int16_t>& samples) {
        const int id = manager->LoadSound(dir.write(name, wav16(channels, rate, samples)));
        EXPECT_GE(id, 0);
        return std::dynamic_pointer_cast<Velk::DSoundChannel>(manager->GetSoundInstance(id));
    }
    // Output runs at 44100 frames a second, so 0.5 gives 22050 frames, or 44100 samples.
    std::vector<int16_t> run_frames(double seconds) {
        return run(static_cast<size_t>(seconds * 44100));
    }
};

// Compares output frames with the sound's frames from `first` on, wrapping.
::testing::AssertionResult plays(const std::vector<int16_t>& out, size_t out_first,
                                 const std::vector<int16_t>& sound, size_t first, size_t frames) {
    // The sound must be stereo and not empty, since the frame count divides below.
    const size_t sound_frames = sound.size() / 2;
    for (size_t f = 0; f < frames; ++f) {
        // For a sound of 66150 frames compared from 0, output frame 66150 is checked against frame
        // 0 again.
        const size_t k = (first + f) % sound_frames;
        if (out[2 * (out_first + f)] != sound[2 * k] || out[2 * (out_first + f) + 1] != sound[2 * k + 1])
            return ::testing::AssertionFailure() << "output frame " << out_first + f
                                                 << " is not sound frame " << k;
    }
    return ::testing::AssertionSuccess();
}

// Here from counts samples, not frames, so callers double their frame number.
bool silent(const std::vector<int16_t>& out, size_t from) {
    for (size_t i = from; i < out.size(); ++i)
        if (out[i] != 0)
            return false;
    return true;
}

// These tests start threads (the mark that runs them under ThreadSanitizer).
using ChannelsThreads = Channels;

TEST_F(ChannelsThreads, PitchIsRelativeToTheSoundsOwnRate) {
    auto at44 = channel_of("a.wav", 1, 44100, tone(100));
    auto at22 = channel_of("b.wav", 1, 22050, tone(100));
    const struct {
        std::shared_ptr<Velk::DSoundChannel> channel;
        double steps;
        uint32_t hz;
    } cases[] = {{at44, 12, 88200},  {at44, 0, 44100},  {at44, -120, 100},
                 {at44, 40, 100000}, {at22, 0, 22050}, {at22, 12, 44100}};
    for (const auto& c : cases) {
        // Twelve steps double the rate. Each call starts from the sound's own rate, not from the
        // last pitch: 0 after 12 gives 44100 again. The result is kept between 100 and 100000; 120
        // steps down would be about 43.
        c.channel->AdjustPitch(c.steps);
        EXPECT_EQ(c.channel->GetFrequency(), c.hz) << c.steps;
    }
}

TEST_F(ChannelsThreads, FadeInRisesToTheBaseVolume) {
    auto ch = channel_of("f.wav", 2, 44100, tone(20000));
    ch->SetBaseVolume(0.5);
    ch->FadeIn(0.01);
    ch->Play(true, false);
    // The fade starts from silence at once, before any update has run.
    EXPECT_EQ(ch->GetVolume(), 0.0);
    // Each update adds 0.01, so after 49 of them the volume is 0.49, one step short of the base of
    // 0.5.
    for (int i = 1; i <= 49; ++i) {
        manager->UpdateChannels();
        ASSERT_NEAR(ch->GetVolume(), 0.01 * i, 1e-9) << i;
    }
    // Further updates must not carry the volume past the base.
    for (int i = 0; i < 20; ++i)
        manager->UpdateChannels();
    EXPECT_EQ(ch->GetVolume(), 0.5);
    EXPECT_TRUE(ch->IsPlaying());
}

TEST_F(ChannelsThreads, FadeOutEndsInSilence) {
    // 8820 samples are 4410 stereo frames, a tenth of a second.
    const auto s = tone(2 * 4410);
    // Stop at silence: the stop clears auto-release, so the slot stays taken.
    auto stopping = channel_of("s.wav", 2, 44100, s);
    stopping->Play(true, false);
    stopping->FadeOut(true, 0.01, true);
    // 100 steps of 0.01 lead from full volume to silence, and one more allows for rounding.
    for (int i = 0; i < 101; ++i)
        manager->UpdateChannels();
    EXPECT_FALSE(stopping->IsPlaying());
    EXPECT_EQ(stopping->GetVolume(), 0.0);
    int total = 0, free = 0, playing = 0;
    manager->GetChannelStats(total, free, playing);
    // The stopped channel still holds its slot, which leaves 31 free.
    EXPECT_EQ(free, 31);
    EXPECT_FALSE(stopping->IsReleased());

    // No stop: silent until the sound ends, then released.
    auto quiet = channel_of("s.wav", 2, 44100, s);
    quiet->Play(false, false);
    quiet->FadeOut(false, 0.01, true);
    // These updates mix nothing, so the sound has not moved on and is still playing when the fade
    // is over.
    for (int i = 0; i < 101; ++i)
        manager->UpdateChannels();
    EXPECT_TRUE(quiet->IsPlaying());
    EXPECT_TRUE(silent(run(441), 0));
    // With the 441 frames before, this runs past the sound's 4410 frames, so it ends and its slot
    // is freed. The one still taken belongs to the first channel.
    run(4410);
    manager->GetChannelStats(total, free, playing);
    EXPECT_EQ(free, 31);
    EXPECT_TRUE(quiet->IsReleased());

    // From above the base the fade still reaches silence.
    auto loud = channel_of("s.wav", 2, 44100, s);
    loud->SetBaseVolume(0.6);
    loud->Play(true, false);
    loud->FadeOut(true, 0.01, false);
    for (int i = 0; i < 101; ++i)
        manager->UpdateChannels();
    EXPECT_EQ(loud->GetVolume(), 0.0);
    EXPECT_FALSE(loud->IsPlaying());
}

TEST_F(ChannelsThreads, StopAllSoundsKeepsAutoRelease) {
    auto a = channel_of("a.wav", 2, 44100, tone(8000));
    auto b = channel_of("a.wav", 2, 44100, tone(8000));
    // The second argument asks for auto-release. Unlike the stop at the end of a fade,
    // StopAllSounds must leave that choice as it was on both channels.
    a->Play(true, true);
    b->Play(true, false);
    manager->StopAllSounds();
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_FALSE(b->IsPlaying());
    EXPECT_TRUE(a->GetAutoRelease());
    EXPECT_FALSE(b->GetAutoRelease());
}

TEST_F(ChannelsThreads, LoopingStreamRepeatsItsSamples) {
    const auto s = tone(3 * 44100 * 2, 7); // 3 s of stereo: 529200 bytes
    auto ch = channel_of("long.wav", 2, 44100, s);
    auto* stream = dynamic_cast<Velk::DSoundChannelStream*>(ch.get());
    ASSERT_NE(stream, nullptr);
    // One second of 16-bit stereo, 44100 * 4 bytes, is less than the sound's 529200 bytes, so the
    // ring has to be refilled while playing.
    EXPECT_EQ(stream->GetRingSize(), 176400u);
    EXPECT_EQ(ch->GetLength(), 0.0f);
    ch->Play(true, false);
    // Ten seconds cover the sound three times and one second more, so the output crosses the loop
    // point three times.
    const auto out = run_frames(10);
    EXPECT_TRUE(plays(out, 0, s, 0, 10 * 44100));
}

TEST_F(ChannelsThreads, LoopingOggStreamRestartsItsDecoder) {
    const std::string path =
        dir.write("loop.ogg", oggwrite::encode(tone(66150 * 2, 19), 2, 44100)); // 1.5 s
    // Ogg Vorbis does not give back the exact samples it was fed, so the output is compared with a
    // separate decode of the same file.
    Velk::AudioDecoderOgg reference;
    ASSERT_TRUE(reference.Open(path));
    // The length is in bytes and each sample takes two.
    std::vector<int16_t> decoded(reference.GetDataLength() / 2);
    ASSERT_EQ(reference.decode(decoded.data(), reference.GetDataLength()),
              int(reference.GetDataLength()));
    const int id = manager->LoadSound(path);
    ASSERT_EQ(manager->GetSoundMemorySize(id), 44u);
    auto ch = manager->GetSoundInstance(id);
    ch->Play(true, false);
    // This counts frames: two full passes of 66150 and 1000 more, so the decoder has to begin
    // again twice. The same product in the encode call above counts samples of a single pass.
    const auto out = run(66150 * 2 + 1000);
    EXPECT_TRUE(plays(out, 0, decoded, 0, 66150 * 2 + 1000));
}

TEST_F(ChannelsThreads, ShortStreamUsesItsLengthAsTheRingAndPlaysOnce) {
    const auto s = tone(57600 * 2); // 0.6 s at 96000 Hz stereo: 230400 bytes
    auto ch = channel_of("fast.wav", 2, 96000, s);
    auto* stream = dynamic_cast<Velk::DSoundChannelStream*>(ch.get());
    ASSERT_NE(stream, nullptr);
    // A full second at this rate would take 384000 bytes; the sound has only 230400, so the ring
    // shrinks to fit it.
    EXPECT_EQ(stream->GetRingSize(), 230400u);
    ch->Play(false, false);
    const auto out = run_frames(0.5);
    EXPECT_TRUE(ch->IsPlaying());
    const auto rest = run_frames(0.2);
    EXPECT_FALSE(ch->IsPlaying());
    // 0.6 s end 4410 frames into the second part.
    EXPECT_FALSE(silent(rest, 0));
    // Two frames beyond the exact end at 4410 are allowed for the change of rate from 96000 to
    // 44100.
    EXPECT_TRUE(silent(rest, 2 * 4412));
    EXPECT_EQ(out[0], s[0]);
}

TEST_F(ChannelsThreads, StreamStopsWhereTheSilenceBegins) {
    // 1.5 s ends mid-ring; 2 s less 100 frames puts the silence across the
    // end of the ring.
    for (size_t frames : {size_t(66150), size_t(88100)}) {
        // The ring holds 44100 frames, so 66150 ends halfway through its second round and 88100
        // ends 100 frames before the end of it.
        const auto s = tone(frames * 2, 3);
        auto ch = channel_of("end" + std::to_string(frames) + ".wav", 2, 44100, s);
        ch->Play(false, false);
        const auto out = run(frames + 2000);
        EXPECT_TRUE(plays(out, 0, s, 0, frames)) << frames;
        // Together with the check above this fixes the end to the frame: the last one still sounds
        // and the next is already silent.
        EXPECT_TRUE(silent(out, 2 * frames)) << frames;
        EXPECT_FALSE(ch->IsPlaying()) << frames;

        // Played again it sounds from its start.
        ch->Play(false, false);
        const auto again = run(1000);
        EXPECT_TRUE(plays(again, 0, s, 0, 1000)) << frames;
        // The replay is still running, and its output would mix with the channel of the next
        // round.
        ch->Stop();
    }
}

TEST_F(ChannelsThreads, StreamPositionWrapsWhenLooping) {
    const auto s = tone(2 * 44100 * 2, 11); // 2 s
    auto ch = channel_of("two.wav", 2, 44100, s);
    ch->SetPosition(1.0f); // not playing: nothing happens
    EXPECT_FALSE(ch->IsPlaying());
    ch->Play(true, true);
    run(4410);
    // 2.5 s in a looping sound of 2 s wraps to 0.5 s, which is frame 22050. Setting the position
    // also clears the auto-release that Play was given.
    ch->SetPosition(2.5f);
    EXPECT_FALSE(ch->GetAutoRelease());
    const auto out = run(4410);
    EXPECT_TRUE(plays(out, 0, s, 22050, 4410));

    ch->Stop();
    // Moving a stopped channel must not start it again.
    ch->SetPosition(1.0f);
    EXPECT_FALSE(ch->IsPlaying());
}

// A decoder with a length but no bytes, as a damaged file may give.
class EmptyDecoder : public Velk::AudioDecoder {
public:
    EmptyDecoder() { SetPcm16Format(2, 44100); }
    // The caller owns the copy, whose restart count begins at 0.
    AudioDecoder* Clone() override { return new EmptyDecoder(); }
    void restart() override { ++restarts; }
    bool Open(const std::string&) override { return true; }
    int seek(uint32_t) override { return 0; }
    // More than the 176400 bytes of a one-second ring, yet decode below never delivers a byte of
    // it.
    uint32_t GetDataLength() override { return 400000; }
    int decode(void*, uint32_t) override { return 0; }
    int restarts = 0;
};

TEST_F(ChannelsThreads, LoopingStreamOverAnEmptyDecoderStopsInsteadOfSpinning) {
    auto decoder = std::make_unique<EmptyDecoder>();
    // The channel takes the decoder over, so this pointer is good only while the channel lives.
    EmptyDecoder* raw = decoder.get();
    // Built directly instead of through LoadSound, so the test mixes and updates it by hand below.
    Velk::DSoundChannelStream ch(manager.get(), manager->GetDirectSound(), std::move(decoder));
    ch.Play(true, false);
    // A looping refill restarts the decoder whenever it runs out. This one is always out, so the
    // refill has to give up after a few tries or Play would never return.
    EXPECT_LE(raw->restarts, 3);
    // Ten rounds of 441 frames are only a tenth of a second, so the channel must stop long before
    // a whole ring has played.
    for (int i = 0; i < 10 && ch.IsPlaying(); ++i) {
        platform::dsound::testing::mix(441);
        ch.Update();
    }
    EXPECT_FALSE(ch.IsPlaying());
}

TEST_F(ChannelsThreads, ReleasedChannelDoesNothing) {
    auto ch = channel_of("r.wav", 2, 44100, tone(400));
    ch->Release();
    EXPECT_TRUE(ch->IsReleased());
    // Play reports success on a released channel although nothing starts, while Resume reports
    // failure.
    EXPECT_TRUE(ch->Play(false, false));
    EXPECT_FALSE(ch->IsPlaying());
    EXPECT_FALSE(ch->Resume());
    EXPECT_EQ(ch->GetLength(), 0.0f);
    EXPECT_TRUE(silent(run(100), 0));
}

} // namespace
