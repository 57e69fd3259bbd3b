/*
 * Encodes interleaved 16-bit PCM into a complete Ogg Vorbis file held in a string. encode sets up
 * the encoder, writes the three header packets and then feeds the samples in chunks. After each
 * chunk drain moves the finished blocks through the bitrate stage into the Ogg stream, and
 * append_page copies the pages out. An Encoder owns the library state, so it is cleared on an
 * exception too.
 */
#include "OggWrite.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

#include "t/Raise.h"

namespace oggwrite {
namespace {

// A page only points at two buffers inside the stream, so both are copied before the next call on
// the stream can overwrite them.
void append_page(std::string& out, const ogg_page& page) {
    out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

// Everything the encoder holds, cleared in reverse order of making.
struct Encoder {
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    // False until the stream, block and dsp states exist; when encode throws before that, the
    // destructor clears just the comment and the info.
    bool dsp_ready = false;

    Encoder() {
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~Encoder() {
        if (dsp_ready) {
            ogg_stream_clear(&stream);
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
};

// Hands every finished packet to the stream and every full page to `out`.
void drain(Encoder& e, std::string& out) {
    while (vorbis_analysis_blockout(&e.dsp, &e.block) == 1) {
        vorbis_analysis(&e.block, nullptr);
        vorbis_bitrate_addblock(&e.block);
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&e.dsp, &packet)) {
            ogg_stream_packetin(&e.stream, &packet);
            ogg_page page;
            while (ogg_stream_pageout(&e.stream, &page))
                append_page(out, page);
        }
    }
}

} // namespace

std::string encode(const std::vector<int16_t>& pcm, int channels, long rate, float quality,
                   int serial) {
    if (channels < 1 || channels > 2 || rate <= 0)
        tavik::throw_exception("oggwrite: only mono or stereo PCM at a positive rate");
    Encoder e;
    if (vorbis_encode_init_vbr(&e.info, channels, rate, quality) != 0)
        tavik::throw_exception("oggwrite: the encoder refuses this layout");
    vorbis_comment_add_tag(&e.comment, "ENCODER", "oggwrite");
    vorbis_analysis_init(&e.dsp, &e.info);
    vorbis_block_init(&e.dsp, &e.block);
    ogg_stream_init(&e.stream, serial);
    e.dsp_ready = true;

    std::string out;
    ogg_packet header, comment_packet, codebooks;
    vorbis_analysis_headerout(&e.dsp, &e.comment, &header, &comment_packet, &codebooks);
    ogg_stream_packetin(&e.stream, &header);
    ogg_stream_packetin(&e.stream, &comment_packet);
    ogg_stream_packetin(&e.stream, &codebooks);
    ogg_page page;
    // The headers are flushed onto pages of their own, since Vorbis audio must begin on a fresh
    // page.
    while (ogg_stream_flush(&e.stream, &page))
        append_page(out, page);

    // An incomplete last frame is dropped: 5 stereo samples make 2 frames.
    const size_t frames = pcm.size() / static_cast<size_t>(channels);
    constexpr size_t kChunk = 1024;
    for (size_t at = 0; at < frames; at += kChunk) {
        const size_t n = std::min(kChunk, frames - at);
        float** buffer = vorbis_analysis_buffer(&e.dsp, static_cast<int>(n));
        // Interleaved samples become one float row per channel, -32768 giving -1.0.
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = pcm[(at + i) * channels + c] / 32768.0f;
        vorbis_analysis_wrote(&e.dsp, static_cast<int>(n));
        drain(e, out);
    }
    // Zero samples mark the end of the input and release the encoder's tail; the flush below
    // writes the last, partly filled page.
    vorbis_analysis_wrote(&e.dsp, 0);
    drain(e, out);
    while (ogg_stream_flush(&e.stream, &page))
        append_page(out, page);
    return out;
}

} // namespace oggwrite
