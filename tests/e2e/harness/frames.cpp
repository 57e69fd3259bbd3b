/*
 * Gives a frame two forms for comparison: an exact hash of its pixels, and a reduced picture that
 * can be kept as a PNG. A reference read back from disk is set against a newly reduced frame,
 * first to find where they part, then to draw the differences. The functions share no state, and
 * they rely on a picture's words holding width × height entries.
 */
#include "frames.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "sha256.h"
#include "velk/images/ImageLib.h"

namespace qv_e2e {

std::string frame_hash(const Picture& frame) {
    std::vector<uint8_t> bytes;
    bytes.reserve(frame.words.size() * 4);
    // Shifting out each byte keeps the hash the same whatever the host's byte order.
    for (uint32_t w : frame.words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(w >> (8 * i)));
    return sha256_hex(bytes.data(), bytes.size());
}

// The factor must be positive; rows and columns left over after the division are dropped.
Picture box_reduce(const Picture& frame, int factor) {
    Picture out;
    out.width = frame.width / factor;
    out.height = frame.height / factor;
    out.words.resize(std::size_t(out.width) * std::size_t(out.height));
    const uint32_t count = uint32_t(factor * factor);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int dy = 0; dy < factor; ++dy)
                for (int dx = 0; dx < factor; ++dx) {
                    const uint32_t w =
                        frame.words[std::size_t(y * factor + dy) * std::size_t(frame.width) +
                                    std::size_t(x * factor + dx)];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += (w >> (8 * c)) & 0xFF;
                }
            uint32_t w = 0;
            // Adding half the count rounds halves up: with factor 4, a sum of 40 gives (40 + 8) /
            // 16 = 3. A mean never exceeds 255, so no channel spills into the next.
            for (int c = 0; c < 4; ++c)
                w |= ((sum[c] + count / 2) / count) << (8 * c);
            out.words[std::size_t(y) * std::size_t(out.width) + std::size_t(x)] = w;
        }
    return out;
}

long first_difference(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height)
        return 0;
    const auto at = std::mismatch(a.words.begin(), a.words.end(), b.words.begin());
    return at.first == a.words.end() ? -1 : long(at.first - a.words.begin());
}

Picture difference_picture(const Picture& expected, const Picture& actual) {
    Picture out = actual;
    for (std::size_t i = 0; i < out.words.size(); ++i) {
        // Pixels past the end of the expected picture count as differing, so an empty reference
        // gives solid magenta.
        const bool differs = i >= expected.words.size() || expected.words[i] != actual.words[i];
        // The mask drops bits shifted in from the neighbouring channel: 0xFF8040 becomes 0x3FE010,
        // then 0x3F2010, a quarter of each.
        out.words[i] = differs ? 0xFFFF00FF : 0xFF000000 | ((actual.words[i] >> 2) & 0x3F3F3F);
    }
    return out;
}

bool write_png(const std::string& path, const Picture& picture) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    auto* words = new uint32_t[picture.words.size()];
    std::copy(picture.words.begin(), picture.words.end(), words);
    ImageLib::Image image(picture.width, picture.height, words);
    return ImageLib::WritePNGImage(path, &image);
}

Picture read_png(const std::string& path) {
    Picture out;
    ImageLib::ImagePtr image = ImageLib::GetPNGImage(path);
    if (!image)
        return out;
    out.width = image->GetWidth();
    out.height = image->GetHeight();
    out.words.assign(image->GetBits(), image->GetBits() + std::size_t(out.width) * std::size_t(out.height));
    return out;
}

} // namespace qv_e2e
