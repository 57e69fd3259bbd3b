// The WAV and Ogg decoders, fed files written into a temporary folder.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "OggWrite.h"
#include "sound_fixture.h"
#include "tests/support/build_paths.h"
#include "velk/sound/AudioDecoderOgg.h"
#include "velk/sound/AudioDecoderWav.h"

namespace {

using namespace sound_test;

// A result of 0 or less ends the loop, so a read error looks the same as the end of the data.
// Tests vary chunk because it decides where the calls split the data; 7, for instance, does not
// divide into 16-bit samples.
std::vector<uint8_t> decode_all(Velk::AudioDecoder& d, uint32_t chunk = 1000) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(chunk);
    for (;;) {
        const int n = d.decode(buffer.data(), chunk);
        if (n <= 0)
            return out;
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    }
}

std::vector<uint8_t> bytes_of(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// The same 16 data bytes (8 samples of 2 bytes) sit among different chunks. In the first case
// parsing stops at the data chunk, so the fmt chunk behind it is not read and the format stays
// mono at 22050 Hz.
TEST(WavDecoder, ChunkLayouts) {
    TempDir dir;
    const std::string samples = pcm_bytes(tone(8));
    struct Case {
        const char* what;
        std::string file;
        uint16_t channels;
        uint32_t rate;
    } cases[] = {
        {"data before fmt takes the defaults",
         riff(chunk("data", samples) + chunk("fmt ", fmt_payload(2, 44100, 16))), 1, 22050},
        {"an odd-sized chunk is followed by the next header at once",
         riff(chunk("abcd", "xyz") + chunk("fmt ", fmt_payload(2, 44100, 16)) +
              chunk("data", samples)),
         2, 44100},
        {"extra fmt bytes are skipped",
         riff(chunk("fmt ", fmt_payload(2, 8000, 16) + "??") + chunk("data", samples)), 2, 8000},
    };
    for (const auto& c : cases) {
        Velk::AudioDecoderWav d;
        ASSERT_TRUE(d.Open(dir.write("a.wav", c.file))) << c.what;
        EXPECT_EQ(d.GetFormat().nChannels, c.channels) << c.what;
        EXPECT_EQ(d.GetFormat().nSamplesPerSec, c.rate) << c.what;
        EXPECT_EQ(d.GetFormat().wBitsPerSample, 16) << c.what;
        EXPECT_EQ(d.GetFormat().nBlockAlign, c.channels * 2) << c.what;
        EXPECT_EQ(d.GetBytesPerSecond(), c.rate * c.channels * 2) << c.what;
        EXPECT_EQ(decode_all(d), bytes_of(samples)) << c.what;
    }
}

TEST(WavDecoder, DepChunkRefusesACopyOlderThanItsSource) {
    TempDir dir;
    // A source whose path is exactly 255 bytes: a length field of 300 must
    // read those 255 bytes as the name and skip 8 more.
    const std::string prefix = dir.file("");
    // The subtraction is unsigned, so the temporary folder's path must be shorter than 255 bytes,
    // or the padding length wraps to a huge value.
    const std::string source_name = prefix + std::string(255 - prefix.size(), 's');
    ASSERT_EQ(source_name.size(), 255u);
    dir.write(source_name.substr(prefix.size()), "source");
    std::string dep;
    put_u16(dep, 300);
    dep += source_name + std::string(45, 'x') + std::string(8, '\0');
    const std::string samples = pcm_bytes(tone(6));
    const std::string file = riff(chunk("dep ", dep) + chunk("fmt ", fmt_payload(2, 11025, 16)) +
                                  chunk("data", samples));
    const std::string cached = dir.write("cached.wav", file);

    const auto now = fs::last_write_time(cached);
    // Times are set relative to the copy's own write time and a whole hour apart, so neither the
    // clock nor coarse file timestamps affect the comparison.
    fs::last_write_time(source_name, now + std::chrono::hours(1));
    Velk::AudioDecoderWav d;
    // This also shows where the name was cut: with some of the x bytes taken into it, the path
    // would name no file, and a missing source lets the copy open.
    EXPECT_FALSE(d.Open(cached)) << "source modified after the copy";

    fs::last_write_time(source_name, now - std::chrono::hours(1));
    ASSERT_TRUE(d.Open(cached));
    EXPECT_EQ(d.GetFormat().nSamplesPerSec, 11025u);
    EXPECT_EQ(decode_all(d), bytes_of(samples));

    fs::remove(source_name);
    EXPECT_TRUE(d.Open(cached)) << "a missing source keeps the copy";
}

TEST(WavDecoder, ScrambleByteAndTheEndOfTheData) {
    TempDir dir;
    const std::string stored = std::string("\x5A\x5B\x00\xA5", 4) + "\x12\x34";
    // The junk chunk follows the six data bytes directly. A decoder that read to the end of the
    // file instead of the end of the data chunk would return part of it.
    const std::string file =
        riff(chunk("xor ", "\x5A") + chunk("fmt ", fmt_payload(1, 22050, 16)) +
             chunk("data", stored) + chunk("junk", "after the data"));
    Velk::AudioDecoderWav d;
    ASSERT_TRUE(d.Open(dir.write("x.wav", file)));
    EXPECT_EQ(d.GetDataLength(), 6u);
    uint8_t out[16] = {};
    ASSERT_EQ(d.decode(out, 16), 6) << "only the bytes that remain";
    // The stored bytes XORed with the key 0x5A: 0x5B gives 0x01, 0x00 gives the key itself, 0xA5
    // gives 0xFF and 0x12 gives 0x48.
    const uint8_t expected[] = {0x00, 0x01, 0x5A, 0xFF, 0x48, 0x6E};
    EXPECT_EQ(std::memcmp(out, expected, 6), 0);
    EXPECT_EQ(d.decode(out, 16), 0);
    d.restart();
    EXPECT_EQ(d.decode(out, 4), 4);
    // Here seek takes a byte offset into the data and returns the position reached. Two of the six
    // bytes are left after offset 4, and the first still decodes to 0x48, so unscrambling does not
    // depend on having read the bytes before it.
    EXPECT_EQ(d.seek(4), 4);
    EXPECT_EQ(d.decode(out, 16), 2);
    EXPECT_EQ(out[0], 0x48);
    EXPECT_EQ(d.GetSilenceByte(), 0);

    // A clone reads the same file again from the start of the data.
    std::unique_ptr<Velk::AudioDecoder> clone(d.Clone());
    // The original stands at the end of its data here, so the clone needs its own position as well
    // as the key.
    EXPECT_EQ(decode_all(*clone), std::vector<uint8_t>(expected, expected + 6));
}

// Unsigned 8-bit samples are centred on 0x80. Each becomes (value - 128) * 256, stored low byte
// first: 0x00 gives 0x8000, 0x80 gives 0, 0xFF gives 0x7F00 and 0x81 gives 0x0100.
TEST(WavDecoder, EightBitSamplesWidenToSixteen) {
    TempDir dir;
    const std::string file =
        riff(chunk("fmt ", fmt_payload(2, 8000, 8)) + chunk("data", std::string("\x00\x80\xFF\x81", 4)));
    Velk::AudioDecoderWav d;
    ASSERT_TRUE(d.Open(dir.write("b.wav", file)));
    EXPECT_EQ(d.GetFormat().wBitsPerSample, 16);
    EXPECT_EQ(d.GetFormat().nBlockAlign, 4);
    // Lengths count decoded bytes, not stored ones: four samples in the file come out as eight
    // bytes. Silence is 0, as for 16-bit data, and not the 0x80 of the stored form.
    EXPECT_EQ(d.GetDataLength(), 8u);
    EXPECT_EQ(d.GetSilenceByte(), 0);
    const auto all = decode_all(d, 7); // an odd request takes whole samples only
    const std::vector<uint8_t> expected = {0x00, 0x80, 0x00, 0x00, 0x00, 0x7F, 0x00, 0x01};
    EXPECT_EQ(all, expected);
    // Offsets are in decoded bytes too: 4 is the start of the third sample, the stored 0xFF, whose
    // high byte becomes 0x7F.
    d.seek(4);
    uint8_t out[4] = {};
    ASSERT_EQ(d.decode(out, 4), 4);
    EXPECT_EQ(out[1], 0x7F);
}

TEST(WavDecoder, BadFilesAreRefused) {
    TempDir dir;
    const std::string fmt = chunk("fmt ", fmt_payload(2, 44100, 16));
    const std::string data = chunk("data", pcm_bytes(tone(4)));
    std::string short_fmt = chunk("fmt ", fmt_payload(2, 44100, 16).substr(0, 14));
    std::string past_end = "abcd";
    put_u32(past_end, 1000);
    past_end += "xx";
    // The WAVF entry changes the four bytes at offset 8, behind the tag and the 32-bit size. The
    // two cut-short entries append their bytes after riff has built the file, which leaves a
    // partial header at the very end.
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"no RIFF", "RIFX" + riff(fmt + data).substr(4)},
        {"no WAVE", riff(fmt + data).replace(8, 4, "WAVF")},
        {"chunk header cut short", riff(fmt).append("dat")},
        {"chunk size cut short", riff(fmt).append("data\x10\x00", 6)},
        {"chunk running past the end", riff(fmt + past_end)},
        {"no data chunk", riff(fmt)},
        {"fmt shorter than 16 bytes", riff(short_fmt + data)},
        {"not PCM", riff(chunk("fmt ", fmt_payload(2, 44100, 16, 3)) + data)},
        {"3 channels", riff(chunk("fmt ", fmt_payload(3, 44100, 16)) + data)},
        {"24-bit", riff(chunk("fmt ", fmt_payload(2, 44100, 24)) + data)},
        {"0 channels", riff(chunk("fmt ", fmt_payload(0, 44100, 16)) + data)},
        {"rate 0", riff(chunk("fmt ", fmt_payload(2, 0, 16)) + data)},
    };
    for (const auto& c : cases) {
        Velk::AudioDecoderWav d;
        EXPECT_FALSE(d.Open(dir.write("bad.wav", c.file))) << c.what;
        uint8_t out[4];
        EXPECT_EQ(d.decode(out, 4), 0) << c.what;
    }
    Velk::AudioDecoderWav d;
    EXPECT_FALSE(d.Open(dir.file("missing.wav")));
}

TEST(WavDecoder, OversizedLengthsParseOn) {
    TempDir dir;
    const std::string samples = pcm_bytes(tone(6));
    std::string long_name;
    // Announces a 65535-byte name with seven bytes behind it. The fmt and data chunks that follow
    // must still be found, so the next header has to be located by the chunk's own size and not by
    // the length inside it.
    put_u16(long_name, 65535);
    long_name += "nowhere";
    std::string short_dep; // chunk shorter than the name and the 8 bytes
    put_u16(short_dep, 20);
    short_dep += "ab";
    std::string long_data = "data";
    // The file holds 13 bytes behind this header: 12 of samples and one stray. With 4-byte blocks
    // that makes three whole blocks, so the length comes out as 12 instead of 1001.
    put_u32(long_data, 1001); // more than the file holds
    const struct {
        const char* what;
        std::string file;
        uint32_t length;
    } cases[] = {
        {"dep length 65535",
         riff(chunk("dep ", long_name) + chunk("fmt ", fmt_payload(2, 44100, 16)) +
              chunk("data", samples)),
         12},
        {"dep chunk shorter than its content",
         riff(chunk("dep ", short_dep) + chunk("fmt ", fmt_payload(2, 44100, 16)) +
              chunk("data", samples)),
         12},
        {"data longer than the file: whole blocks present",
         riff(chunk("fmt ", fmt_payload(2, 44100, 16)) + long_data + samples + "\x01"), 12},
    };
    for (const auto& c : cases) {
        Velk::AudioDecoderWav d;
        ASSERT_TRUE(d.Open(dir.write("long.wav", c.file))) << c.what;
        EXPECT_EQ(d.GetDataLength(), c.length) << c.what;
        EXPECT_EQ(decode_all(d), bytes_of(samples)) << c.what;
    }
}

// Every cut and many single-byte changes of a file with all four chunks:
// Open either refuses or gives a decoder that reads no more than its length.
TEST(WavDecoder, DamagedFilesStayInsideTheirBytes) {
    TempDir dir;
    std::string dep;
    put_u16(dep, 5);
    dep += "nofile" + std::string(8, '\0');
    const std::string good = riff(chunk("dep ", dep) + chunk("xor ", "\x21") +
                                  chunk("fmt ", fmt_payload(2, 22050, 8)) +
                                  chunk("data", std::string(40, '\x33')));
    std::vector<std::string> damaged;
    for (size_t n = 0; n < good.size(); ++n)
        damaged.push_back(good.substr(0, n));
    // One overwritten byte in a size field makes the length too small, slightly off or far beyond
    // the file. With 0xFF in its top byte, a 32-bit size turns negative if it is handled as a
    // signed number.
    for (size_t i = 0; i < good.size(); ++i)
        for (char v : {'\x00', '\x01', '\x7F', '\xFF'}) {
            std::string d = good;
            d[i] = v;
            damaged.push_back(d);
        }
    const std::string path = dir.file("d.wav");
    for (const auto& bytes : damaged) {
        dir.write("d.wav", bytes);
        Velk::AudioDecoderWav d;
        if (!d.Open(path))
            continue;
        EXPECT_LE(decode_all(d, 7).size(), d.GetDataLength());
        // The bound is twice the file size because 8-bit samples widen to 16 bits: one stored byte
        // yields two decoded ones.
        EXPECT_LE(d.GetDataLength(), bytes.size() * 2);
        std::unique_ptr<Velk::AudioDecoder> clone(d.Clone());
        EXPECT_EQ(clone->seek(d.GetDataLength() + 100), int(d.GetDataLength()));
        uint8_t out[8];
        EXPECT_EQ(clone->decode(out, 8), 0);
    }
}

TEST(OggDecoder, SeekLandsOnTheSampleFrameOfTheByteOffset) {
    TempDir dir;
    const auto pcm = tone(44100 * 2, 5);
    const std::string path = dir.write("s.ogg", oggwrite::encode(pcm, 2, 44100));
    Velk::AudioDecoderOgg d;
    ASSERT_TRUE(d.Open(path));
    EXPECT_EQ(d.GetFormat().nChannels, 2);
    EXPECT_EQ(d.GetFormat().nSamplesPerSec, 44100u);
    EXPECT_EQ(d.GetFormat().nBlockAlign, 4);
    EXPECT_EQ(d.GetDataLength(), 44100u * 4);
    const auto whole = decode_all(d, 4096);
    ASSERT_EQ(whole.size(), 44100u * 4);

    // Success is 0 here, while the WAV decoder's seek returns the new position. Byte 4000 is frame
    // 1000 at 4 bytes a frame, and ov_pcm_tell counts in frames.
    EXPECT_EQ(d.seek(4000), 0);
    EXPECT_EQ(ov_pcm_tell(d.GetVorbisFile()), ogg_int64_t(d.GetStart()) + 1000);
    std::vector<uint8_t> next(4096);
    ASSERT_EQ(d.decode(next.data(), 4096), 4096);
    // Vorbis is lossy, so the bytes are compared with the earlier full decoding and not with the
    // samples that were encoded.
    EXPECT_TRUE(std::equal(next.begin(), next.end(), whole.begin() + 4000));

    d.restart();
    std::unique_ptr<Velk::AudioDecoder> clone(d.Clone());
    // The clone runs to its end before the original is read, so a position shared between the two
    // would leave the original with nothing to return.
    EXPECT_EQ(decode_all(*clone, 4096), whole);
    EXPECT_EQ(decode_all(d, 4096), whole);
}

TEST(OggDecoder, BadStreamsAreRefusedOrEndEarly) {
    TempDir dir;
    const std::string mono = oggwrite::encode(tone(22050), 1, 22050, 0.4f, 1);
    const std::string stereo = oggwrite::encode(tone(44100), 2, 22050, 0.4f, 2);
    Velk::AudioDecoderOgg d;
    EXPECT_FALSE(d.Open(dir.write("n.ogg", "not an ogg file at all")));
    // Two Ogg streams written one after the other form a chained stream. The decoder reports a
    // single format, which could not describe a change from one channel to two halfway through.
    EXPECT_FALSE(d.Open(dir.write("c.ogg", mono + stereo))) << "links differ in channels";
    EXPECT_FALSE(d.Open(dir.file("missing.ogg")));
    const std::string same = oggwrite::encode(tone(22050, 2), 1, 22050, 0.4f, 3);
    ASSERT_TRUE(d.Open(dir.write("m.ogg", mono + same))) << "links that agree chain";
    EXPECT_EQ(d.GetDataLength(), 22050u * 2 * 2);

    // Cut or damaged streams: Open may still accept them, decoding ends.
    std::string damaged = stereo;
    for (size_t i = damaged.size() / 2; i < damaged.size(); i += 97)
        damaged[i] = char(damaged[i] ^ 0x55);
    for (const std::string& bytes : {stereo.substr(0, stereo.size() / 2), damaged}) {
        Velk::AudioDecoderOgg cut;
        if (cut.Open(dir.write("cut.ogg", bytes))) {
            EXPECT_LE(decode_all(cut, 4096).size(), cut.GetDataLength() + 4096u);
        }
    }
}

// Streams with a link vorbisfile cannot follow, where its own seeking or
// decoding on ended in a division by zero in libvorbis (kept among the fuzz
// target's reproducers), played as the sound manager plays a sound: decoded
// to the end, sought into, cloned and restarted. Every move lands where
// decoding from the start does.
TEST(OggDecoder, CraftedStreamsSeekAndRestartWhereDecodingDoes) {
    const fs::path folder = fs::path(QV_SOURCE_DIR) / "fuzz/reproducers/audio_ogg";
    for (const char* name : {"bad_link_seek.ogg", "bad_link_read_after_seek.ogg"}) {
        SCOPED_TRACE(name);
        Velk::AudioDecoderOgg d;
        ASSERT_TRUE(d.Open((folder / name).string()));
        const uint32_t block = d.GetFormat().nBlockAlign;
        const auto whole = decode_all(d, 1000);
        EXPECT_LE(whole.size(), d.GetDataLength());
        // The data ends at the bad link: decoding on stays there.
        std::vector<uint8_t> buffer(4096);
        EXPECT_EQ(d.decode(buffer.data(), 4096), 0);
        // Rounds down to a whole block, so the seek lands on the same offset that is compared in
        // whole: 1002 bytes with 4-byte blocks give 501, then 500.
        const uint32_t half = static_cast<uint32_t>(whole.size() / 2 / block * block);

        // Where a hole stops decoding depends on how the calls fall, so the
        // bytes after the move are compared as far as both go.
        d.seek(half);
        auto rest = decode_all(d, 1000);
        // Without this cut, a rest longer than the second half would make std::equal read beyond
        // the end of whole.
        rest.resize(std::min(rest.size(), whole.size() - half));
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), whole.begin() + half));

        d.seek(0);
        EXPECT_EQ(decode_all(d, 1000), whole);
        // Moves the decoder beyond its end before it is cloned. The decode that follows goes
        // unchecked; it sets up the state from which the clone and both restarts must get back to
        // the beginning.
        d.seek(d.GetDataLength() + 100);
        d.decode(buffer.data(), 4096);

        std::unique_ptr<Velk::AudioDecoder> clone(d.Clone());
        clone->decode(buffer.data(), 4096);
        clone->restart();
        EXPECT_EQ(decode_all(*clone, 1000), whole);
        d.restart();
        EXPECT_EQ(decode_all(d, 1000), whole);
    }
}

} // namespace
