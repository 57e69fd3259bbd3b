// VP8 video in IVF files as the video image plays it: the stream opened,
// frames decoded forwards, by seeks back and past the end, and copied out as
// colour and as alpha.
#include <t/Exception.h>
#include <velk/graphics/MemoryImage.h>
#include <velk/video/VP8Stream.h>

#include <IvfEncoder.h>

#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    const std::string path = qv_fuzz::write_file("clip.ivf", data, size);
    try {
        Velk::VP8Stream stream(path);
        stream.isAlpha = size % 2 == 1;
        const int count = stream.GetFrameCount();
        qv_fuzz::tell(count > 0 ? "frames" : "no frames");
        const int w = stream.GetWidth();
        const int h = stream.GetHeight();
        std::vector<uint32_t> pixels(w > 0 && h > 0 && int64_t(w) * h <= (1 << 22)
                                         ? std::size_t(w) * std::size_t(h)
                                         : 0);
        for (const int frame : {0, 1, count - 1, count / 2, 0, count + 3}) {
            stream.DecodeToFrame(frame);
            if (!pixels.empty())
                stream.CopyFrameToBuffer(pixels.data(), w * 4, w, h);
        }
        Velk::MemoryImage image;
        image.Create(8, 8);
        stream.CopyFrameToImage(&image);
    } catch (const tavik::Exception&) {
        // "Failed to initialize decoder".
    }
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    std::vector<ivfenc::Picture> pictures;
    for (int i = 0; i < 6; ++i) {
        ivfenc::Picture p;
        p.width = 16;
        p.height = 8;
        p.argb.assign(16 * 8, 0x80000000u | uint32_t(40 * i) << 16 | 0x4020u);
        pictures.push_back(p);
    }
    ivfenc::Options options;
    options.keys = {3};
    seeds.add("six_frames.ivf", ivfenc::EncodeIvf(pictures, options, false));
    seeds.add("alpha.ivf", ivfenc::EncodeIvf(pictures, options, true));
}
