/*
 * Encodes pictures held in memory as VP8 clips in the IVF container and drives this from a command
 * line. RunCommand parses the options, loads the pictures and calls EncodeIvf, which lets
 * EncodeFrames run libvpx over them and MakeIvf lay out the header and frames as bytes.
 * WriteFileAtomically then puts the result under its final name. An alpha mask is a second clip
 * made from the same pictures, with alpha carried as luma. Encoder errors travel as exceptions,
 * which RunCommand turns into a message and status 1.
 */
#include "tools/ivfenc/IvfEncoder.h"

#include <libyuv.h>
#include <unistd.h>
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "velk/images/ImageLib.h"
#include "velk/video/VP8Stream.h"
#include "velk/video/VP8VideoImage.h"

namespace ivfenc {

namespace {

// The largest side a VP8 frame header can hold, at 14 bits per dimension. It also fits the 16-bit
// IVF fields.
constexpr int kMaxSide = 16383;

// IVF numbers are little-endian. Shifting the bytes out makes the result independent of the host's
// byte order: 0x1234 becomes 34 12.
void put16(std::string& s, uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
}
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s += char((v >> (8 * i)) & 0xFF);
}
void put64(std::string& s, uint64_t v) {
    put32(s, uint32_t(v));
    put32(s, uint32_t(v >> 32));
}
// Cuts or zero-pads to exactly four bytes, so that a short or long tag cannot shift the fields
// behind it.
std::string four(const std::string& text) {
    std::string s = text.substr(0, 4);
    s.resize(4, '\0');
    return s;
}

// Luma level whose studio-range value is nearest to each alpha.
const std::vector<uint8_t>& alpha_to_luma() {
    // Built once, on the first call, by trying all 256 levels for each alpha. The strict
    // comparison keeps the lowest level on a tie.
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(256);
        for (int a = 0; a < 256; ++a) {
            int best = 0;
            for (int y = 1; y < 256; ++y)
                if (std::abs(Velk::VideoLumaLevel(y) - a) < std::abs(Velk::VideoLumaLevel(best) - a))
                    best = y;
            t[a] = uint8_t(best);
        }
        return t;
    }();
    return table;
}

// Destroys the encoder context on each way out of EncodeFrames, including the throws. The context
// may be destroyed only after a successful init, which is what live records.
struct Codec {
    vpx_codec_ctx_t ctx{};
    bool live = false;
    ~Codec() {
        if (live)
            vpx_codec_destroy(&ctx);
    }
};

struct VpxImage {
    vpx_image_t* img = nullptr;
    ~VpxImage() {
        if (img)
            vpx_img_free(img);
    }
};

// Overwrites the planes of img, which must be I420 and of the picture's size. One image is reused
// for the whole clip, so each call has to fill all three planes.
void fill_image(vpx_image_t* img, const Picture& p, bool alphaMask) {
    uint8_t* y = img->planes[VPX_PLANE_Y];
    uint8_t* u = img->planes[VPX_PLANE_U];
    uint8_t* v = img->planes[VPX_PLANE_V];
    const int ys = img->stride[VPX_PLANE_Y], us = img->stride[VPX_PLANE_U],
              vs = img->stride[VPX_PLANE_V];
    if (alphaMask) {
        const auto& luma = alpha_to_luma();
        // Rows are stepped by the plane's own stride, which may be larger than the width.
        for (int row = 0; row < p.height; ++row)
            for (int x = 0; x < p.width; ++x)
                y[int64_t(row) * ys + x] = luma[p.argb[size_t(row) * p.width + x] >> 24];
        // I420 chroma has half the size, rounded up: a picture 5 pixels wide has 3 chroma columns.
        const int cw = (p.width + 1) / 2, ch = (p.height + 1) / 2;
        for (int row = 0; row < ch; ++row)
            for (int x = 0; x < cw; ++x) {
                u[int64_t(row) * us + x] = 128;
                v[int64_t(row) * vs + x] = 128;
            }
        return;
    }
    // libyuv names ARGB by the little-endian word, so its bytes B, G, R, A match the 0xAARRGGBB
    // words. The alpha is dropped here.
    libyuv::ARGBToI420(reinterpret_cast<const uint8_t*>(p.argb.data()), p.width * 4, y, ys, u, us,
                       v, vs, p.width, p.height);
}

// Takes over what the last encode call produced, which may be no packet or several. The iterator
// must start at null for each call, and the bytes are copied because the encoder reuses its buffer
// at the next encode.
void collect(vpx_codec_ctx_t& ctx, std::vector<RawFrame>& out) {
    vpx_codec_iter_t iter = nullptr;
    while (const vpx_codec_cx_pkt_t* pkt = vpx_codec_get_cx_data(&ctx, &iter)) {
        if (pkt->kind != VPX_CODEC_CX_FRAME_PKT)
            continue;
        RawFrame f;
        f.timestamp = uint64_t(pkt->data.frame.pts);
        f.data.assign(static_cast<const char*>(pkt->data.frame.buf), pkt->data.frame.sz);
        out.push_back(std::move(f));
    }
}

// Accepts the text only if the whole of it is a number within low and high: "12x" stops at the x
// and is refused. A number too big for long long is clamped by strtoll and then fails the range
// check. The value may be changed even when the result is false.
bool parse_int(const std::string& text, long long low, long long high, long long& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return *end == '\0' && value >= low && value <= high;
}

} // namespace

// Writes the fields as given, without checking them against each other. The header comes to
// 4+2+2+4+2+2+4+4+4+4 = 32 bytes whatever headerLength says.
std::string MakeIvf(const RawHeader& h, const std::vector<RawFrame>& frames) {
    std::string s = four(h.signature);
    put16(s, h.version);
    put16(s, h.headerLength);
    s += four(h.codec);
    put16(s, h.width);
    put16(s, h.height);
    put32(s, h.rate);
    put32(s, h.scale);
    put32(s, uint32_t(h.frameCount < 0 ? int64_t(frames.size()) : h.frameCount));
    // The last four header bytes carry no value but are needed to reach 32.
    put32(s, 0);
    // Each frame has a 12-byte header, a 32-bit size and a 64-bit timestamp; the size counts the
    // data alone.
    for (const RawFrame& f : frames) {
        put32(s, uint32_t(f.data.size()));
        put64(s, f.timestamp);
        s += f.data;
    }
    return s;
}

std::vector<RawFrame> EncodeFrames(const std::vector<Picture>& pictures, const Options& o,
                                   bool alphaMask) {
    if (pictures.empty())
        throw std::runtime_error("no pictures");
    const int w = pictures[0].width, h = pictures[0].height;
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide)
        throw std::runtime_error("picture size out of range (1 to 16383)");
    // The encoder and the image are set up once from the first picture, so the rest must match it.
    // The word count matters too, because fill_image reads width x height words unchecked.
    for (const Picture& p : pictures)
        if (p.width != w || p.height != h || p.argb.size() != size_t(w) * size_t(h))
            throw std::runtime_error("pictures of different sizes");
    if (!o.timebase && o.fps < 1)
        throw std::runtime_error("bad frame rate");
    if (o.timebase && (o.rate == 0 || o.scale == 0))
        throw std::runtime_error("bad time base");

    vpx_codec_iface_t* iface = vpx_codec_vp8_cx();
    vpx_codec_enc_cfg_t cfg;
    if (vpx_codec_enc_config_default(iface, &cfg, 0) != VPX_CODEC_OK)
        throw std::runtime_error("encoder error: no default configuration");
    cfg.g_w = unsigned(w);
    cfg.g_h = unsigned(h);
    // libvpx wants the seconds per tick, the inverse of the IVF rate/scale: rate 30000 and scale
    // 1001 become 1001/30000.
    cfg.g_timebase.num = o.timebase ? int(o.scale) : 1;
    cfg.g_timebase.den = o.timebase ? int(o.rate) : 1000;
    cfg.g_threads = 1;
    // Without look-ahead the encoder does not hold pictures back to study later ones.
    cfg.g_lag_in_frames = 0;
    cfg.rc_end_usage = VPX_CQ;
    cfg.rc_min_quantizer = 0;
    cfg.rc_max_quantizer = unsigned(o.maxQ);
    // The encoder places no key frames by itself; they come from the force flag in the loop below.
    cfg.kf_mode = VPX_KF_DISABLED;

    Codec codec;
    if (vpx_codec_enc_init(&codec.ctx, iface, &cfg, 0) != VPX_CODEC_OK)
        throw std::runtime_error(std::string("encoder error: ") + vpx_codec_error(&codec.ctx));
    codec.live = true;
    // Must come before the first encode: in constrained quality mode the level has to lie between
    // the minimum and maximum quantizer, and here it equals the maximum.
    vpx_codec_control(&codec.ctx, VP8E_SET_CQ_LEVEL, o.maxQ);

    VpxImage img;
    img.img = vpx_img_alloc(nullptr, VPX_IMG_FMT_I420, unsigned(w), unsigned(h), 1);
    if (!img.img)
        throw std::runtime_error("encoder error: out of memory");

    std::vector<RawFrame> out;
    // Below any real timestamp, so that the first frame can have 0.
    int64_t previous = -1;
    for (size_t i = 0; i < pictures.size(); ++i) {
        fill_image(img.img, pictures[i], alphaMask);
        // Computed from the index rather than summed up, so rounding errors do not accumulate: at
        // 30 fps the frames fall at 0, 33, 67 and 100 ms.
        int64_t pts = o.timebase ? int64_t(i) : std::llround(double(i) * 1000.0 / o.fps);
        // libvpx needs strictly rising timestamps. Above 1000 fps rounding repeats them: at 2000
        // fps frames 1 and 2 both round to 1, and frame 2 is moved to 2.
        if (pts <= previous)
            pts = previous + 1;
        // The duration reaches to the next frame's rounded time, such as 67 - 33 = 34 ms. After a
        // moved timestamp that can be zero or less, and 1 is used because a zero duration is
        // refused.
        int64_t next = o.timebase ? pts + 1 : std::llround(double(i + 1) * 1000.0 / o.fps);
        const unsigned long length = next > pts ? static_cast<unsigned long>(next - pts) : 1ul;
        previous = pts;
        // Frame 0 is forced whatever the list says, since decoding has to start at a key frame.
        // Indexes past the last picture have no effect.
        const vpx_enc_frame_flags_t flags =
            (i == 0 || o.keys.count(int(i))) ? VPX_EFLAG_FORCE_KF : 0;
        if (vpx_codec_encode(&codec.ctx, img.img, pts, length, flags, VPX_DL_GOOD_QUALITY) !=
            VPX_CODEC_OK)
            throw std::runtime_error(std::string("encoder error: ") +
                                     vpx_codec_error(&codec.ctx));
        collect(codec.ctx, out);
    }
    // A null picture tells the encoder that the input has ended. The call is repeated until a pass
    // adds no frame.
    for (;;) {
        const size_t before = out.size();
        if (vpx_codec_encode(&codec.ctx, nullptr, -1, 1, 0, VPX_DL_GOOD_QUALITY) != VPX_CODEC_OK)
            throw std::runtime_error(std::string("encoder error: ") +
                                     vpx_codec_error(&codec.ctx));
        collect(codec.ctx, out);
        if (out.size() == before)
            break;
    }
    return out;
}

std::string EncodeIvf(const std::vector<Picture>& pictures, const Options& o, bool alphaMask) {
    // Has to run first: it throws on an empty list and on sides over 16383, so pictures[0] exists
    // and the 16-bit casts below lose nothing.
    std::vector<RawFrame> frames = EncodeFrames(pictures, o, alphaMask);
    RawHeader h;
    h.width = uint16_t(pictures[0].width);
    h.height = uint16_t(pictures[0].height);
    // Must be the time base EncodeFrames gave the encoder, because the frame timestamps count its
    // ticks.
    h.rate = o.timebase ? o.rate : 1000;
    h.scale = o.timebase ? o.scale : 1;
    return MakeIvf(h, frames);
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Each call stands before "&& ok", so it runs even after an earlier failure; otherwise the
    // file could stay open.
    ok = std::fflush(f) == 0 && ok;
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    ok = ::fsync(::fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

int RunCommand(const std::vector<std::string>& args, std::string& errors) {
    const std::string usage =
        "usage: ivfenc [--fps N | --timebase RATE/SCALE] [--keys LIST] [--max-q Q] "
        "[--alpha | --alpha-only] OUT.ivf PICTURE...\n";
    Options o;
    bool alpha = false, alphaOnly = false, fpsGiven = false;
    size_t i = 0;
    auto fail = [&](const std::string& message) {
        errors += "ivfenc: " + message + "\n";
        return 1;
    };
    // Options end at the first argument without "--", which leaves i at the output name.
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
        const std::string& a = args[i];
        long long v = 0;
        if (a == "--alpha") {
            alpha = true;
        } else if (a == "--alpha-only") {
            alphaOnly = true;
        } else if (i + 1 >= args.size()) {
            return fail("missing value after " + a + "\n" + usage);
        } else if (a == "--fps") {
            if (!parse_int(args[++i], 1, 1000, v))
                return fail("bad --fps value: " + args[i]);
            o.fps = int(v);
            fpsGiven = true;
        } else if (a == "--timebase") {
            const std::string& t = args[++i];
            // For "30000/1001" the rate is before the slash and the scale after it. Both are held
            // to 31 bits because EncodeFrames hands them to libvpx as int.
            const size_t slash = t.find('/');
            long long rate = 0, scale = 0;
            if (slash == std::string::npos || !parse_int(t.substr(0, slash), 1, 0xFFFFFFFFll, rate) ||
                !parse_int(t.substr(slash + 1), 1, 0x7FFFFFFFll, scale) || rate > 0x7FFFFFFFll)
                return fail("bad --timebase value: " + t);
            o.timebase = true;
            o.rate = uint32_t(rate);
            o.scale = uint32_t(scale);
        } else if (a == "--keys") {
            const std::string& list = args[++i];
            size_t start = 0;
            // The test is <= so that a trailing comma yields one last empty item, which parse_int
            // refuses; "0,12," is an error.
            while (start <= list.size()) {
                const size_t comma = list.find(',', start);
                const std::string item =
                    list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (!parse_int(item, 0, 0x7FFFFFFF, v))
                    return fail("bad --keys value: " + list);
                o.keys.insert(int(v));
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        } else if (a == "--max-q") {
            if (!parse_int(args[++i], 0, 63, v))
                return fail("bad --max-q value: " + args[i]);
            o.maxQ = int(v);
        } else {
            return fail("unknown option " + a + "\n" + usage);
        }
    }
    if (alpha && alphaOnly)
        return fail("--alpha and --alpha-only exclude each other");
    // Checked after the loop, so the order of the options does not matter.
    if (fpsGiven && o.timebase)
        return fail("--fps and --timebase exclude each other");
    // i is at most args.size(), so the unsigned subtraction cannot wrap.
    if (args.size() - i < 2)
        return fail("an output and at least one picture are needed\n" + usage);
    const std::string out = args[i++];

    std::vector<Picture> pictures;
    for (; i < args.size(); ++i) {
        ImageLib::ImagePtr image = ImageLib::GetImage(args[i], true);
        if (!image)
            return fail("cannot read the picture " + args[i]);
        Picture p;
        p.width = image->GetWidth();
        p.height = image->GetHeight();
        p.argb.assign(image->GetBits(), image->GetBits() + size_t(p.width) * p.height);
        pictures.push_back(std::move(p));
    }
    try {
        if (alphaOnly)
            return WriteFileAtomically(out, EncodeIvf(pictures, o, true))
                       ? 0
                       : fail("cannot write " + out);
        // All encoding is done before the first write, so an encoder error leaves existing files
        // untouched.
        const std::string colour = EncodeIvf(pictures, o, false);
        std::string mask;
        if (alpha)
            mask = EncodeIvf(pictures, o, true);
        const std::string companion = Velk::VP8VideoImage::AlphaCompanionName(out);
        // The mask goes first, so that when the new clip appears its companion is already there.
        // If the clip then fails, the mask is removed.
        if (alpha && !WriteFileAtomically(companion, mask))
            return fail("cannot write " + companion);
        if (!WriteFileAtomically(out, colour)) {
            if (alpha)
                std::remove(companion.c_str());
            return fail("cannot write " + out);
        }
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return 0;
}

} // namespace ivfenc
