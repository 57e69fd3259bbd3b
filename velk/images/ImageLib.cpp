#include "velk/images/ImageLib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "paklib/PakInterface.h"
#include "platform/text/text.h"
#include "t/ByteReader.h"
#include "t/Log.h"
#include "t/Profiler.h"
#include "t/SafeWrite.h"
#include "velk/graphics/PixelOps.h"
#include "velk/images/ImageLibDetail.h"

namespace ImageLib {

std::atomic<bool> UseAlphaFiles{true};
std::atomic<uint32_t> AlphaOnlyColor{0xFFFFFFu};

namespace detail {

uint32_t* AllocatePixels(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0 || width > kMaxPixels || height > kMaxPixels ||
        width * height > kMaxPixels)
        return nullptr;
    const size_t count = size_t(width) * size_t(height);
    uint32_t* bits = new (std::nothrow) uint32_t[count];
    if (bits)
        std::memset(bits, 0, count * 4);
    return bits;
}

ImagePtr AdoptPixels(int width, int height, uint32_t* bits) {
    if (!bits)
        return nullptr;
    ImagePtr image(new (std::nothrow) Image(width, height, bits));
    if (!image)
        delete[] bits;
    return image;
}

ImagePtr NewImage(int width, int height) {
    return AdoptPixels(width, height, AllocatePixels(width, height));
}

void LogLibraryMessage(const char* library, const char* path, const char* message) {
    tavik::log_text_entry(tavik::warning_log, library)
        << " (" << (path ? path : "") << "): " << (message ? message : "") << std::endl;
}

bool BeginWrite(PendingFile& pending, const std::string& path) {
    pending.path = path;
    pending.file = ::open_memstream(&pending.bytes, &pending.size);
    return pending.file != nullptr;
}

bool EndWrite(PendingFile& pending, bool ok) {
    if (pending.file) {
        ok = (std::fclose(pending.file) == 0) && ok;
        pending.file = nullptr;
    }
    const std::string_view bytes(pending.bytes, pending.size);
    ok = ok && tavik::write_file_safely(pending.path, bytes);
    std::free(pending.bytes);
    pending.bytes = nullptr;
    pending.size = 0;
    return ok;
}

// Whole files above this size are not read into memory by the readers that
// need the whole file (a picture within kMaxPixels is far smaller).
constexpr long kMaxWholeFile = 1L << 30;

// Reads a whole file through the pak layer; false when it is missing, empty
// or cannot be read completely.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    paklib::PakFileHandle* f = paklib::pak_fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bool ok = false;
    if (paklib::pak_fseek(f, 0, SEEK_END) == 0) {
        const long size = paklib::pak_ftell(f);
        if (size > 0 && size <= kMaxWholeFile && paklib::pak_fseek(f, 0, SEEK_SET) == 0) {
            try {
                out.resize(size_t(size));
                ok = paklib::pak_fread(out.data(), 1, out.size(), f) == out.size();
            } catch (const std::bad_alloc&) {
                ok = false;
            }
        }
    }
    paklib::pak_fclose(f);
    return ok;
}

} // namespace detail

namespace {

using detail::ReadWholeFile;

// The extension (from the last "." after the last separator) and the rest.
void SplitExtension(const std::string& path, std::string& base, std::string& ext) {
    const size_t dot = path.rfind('.');
    const size_t sep = path.find_last_of("/\\");
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) {
        base = path.substr(0, dot);
        ext = path.substr(dot);
    } else {
        base = path;
        ext.clear();
    }
}

struct Reader {
    const char* ext;
    ImagePtr (*read)(const std::string&);
};
constexpr Reader kReaders[] = {{".webp", &GetWEBPImage},
                               {".png", &GetPNGImage},
                               {".jpg", &GetJPEGImage},
                               {".gif", &GetGIFImage},
                               {".tga", &GetTGAImage}};

bool TriesExtension(const std::string& ext, const char* candidate) {
    return ext.empty() || platform::ascii_lower(ext) == candidate;
}

// The two names of an alpha companion: folder + "_" + file name, and the
// base + "_".
std::string AlphaNameInFolder(const std::string& path) {
    const size_t sep = path.find_last_of("/\\");
    const size_t cut = (sep == std::string::npos) ? 0 : sep + 1;
    return path.substr(0, cut) + "_" + path.substr(cut);
}

ImagePtr ReadByExtension(const std::string& path) {
    std::string base, ext;
    SplitExtension(path, base, ext);
    for (const Reader& r : kReaders) {
        if (!TriesExtension(ext, r.ext))
            continue;
        if (ImagePtr img = r.read(base + r.ext))
            return img;
    }
    return nullptr;
}

std::string FindByExtension(const std::string& path) {
    std::string base, ext;
    SplitExtension(path, base, ext);
    for (const Reader& r : kReaders) {
        if (!TriesExtension(ext, r.ext))
            continue;
        const std::string candidate = base + r.ext;
        if (paklib::pak_file_exists(candidate.c_str()))
            return candidate;
    }
    return std::string();
}

} // namespace

ImagePtr GetImage(const std::string& path, bool withAlpha) {
    return GetImage(path, withAlpha, AlphaOnlyColor.load(std::memory_order_relaxed));
}

ImagePtr GetImage(const std::string& path, bool withAlpha, uint32_t alphaOnlyColor) {
    ImagePtr image = ReadByExtension(path);
    if (!withAlpha || !UseAlphaFiles.load(std::memory_order_relaxed))
        return image;

    ImagePtr alpha = ReadByExtension(AlphaNameInFolder(path));
    if (!alpha) {
        std::string base, ext;
        SplitExtension(path, base, ext);
        alpha = ReadByExtension(base + "_");
    }
    if (!alpha)
        return image;

    const size_t count = size_t(alpha->GetWidth()) * size_t(alpha->GetHeight());
    uint32_t* a = alpha->GetBits();
    if (image) {
        if (image->GetWidth() == alpha->GetWidth() && image->GetHeight() == alpha->GetHeight()) {
            uint32_t* p = image->GetBits();
            for (size_t i = 0; i < count; ++i)
                p[i] = (p[i] & 0x00FFFFFFu) | ((a[i] & 0xFFu) << 24);
        }
        return image;
    }
    const uint32_t rgb = alphaOnlyColor & 0x00FFFFFFu;
    for (size_t i = 0; i < count; ++i)
        a[i] = ((a[i] & 0xFFu) << 24) | rgb;
    return alpha;
}

std::pair<std::string, std::string> FindImageFile(const std::string& path, bool withAlpha) {
    std::pair<std::string, std::string> found(FindByExtension(path), std::string());
    if (withAlpha && UseAlphaFiles.load(std::memory_order_relaxed)) {
        found.second = FindByExtension(AlphaNameInFolder(path));
        if (found.second.empty()) {
            std::string base, ext;
            SplitExtension(path, base, ext);
            found.second = FindByExtension(base + "_");
        }
    }
    return found;
}

bool GetImageSize(const std::string& path, int& width, int& height) {
    width = height = 0;
    const std::string file = FindImageFile(path, false).first;
    if (file.empty())
        return false;
    std::string base, ext;
    SplitExtension(file, base, ext);
    if (platform::ascii_lower(ext) == ".png")
        return GetPNGSize(file, width, height);
    const ImagePtr image = ReadByExtension(file);
    if (!image)
        return false;
    width = image->GetWidth();
    height = image->GetHeight();
    return true;
}

// ---------------------------------------------------------------------------
// TGA: uncompressed 32-bit true colour, rows from the bottom.

ImagePtr GetTGAImage(const std::string& path) {
    try {
        std::vector<uint8_t> d;
        if (!ReadWholeFile(path, d))
            return nullptr;
        // The 18-byte header: id length, colour map type, image type, colour
        // map first entry, length and entry bits, origin, size, depth and
        // descriptor; then the id, the colour map and the pixels.
        tavik::ByteReader in{std::span<const uint8_t>(d)};
        uint8_t idLength = 0, colorMapType = 0, imageType = 0, mapEntryBits = 0, depth = 0;
        uint16_t mapLength = 0, width = 0, height = 0;
        in.le(idLength);
        in.le(colorMapType);
        in.le(imageType);
        in.skip(2);
        in.le(mapLength);
        in.le(mapEntryBits);
        in.skip(4);
        in.le(width);
        in.le(height);
        in.le(depth);
        in.skip(1);
        if (!in.ok() || depth != 32 || imageType != 2)
            return nullptr;
        in.skip(idLength);
        if (colorMapType != 0)
            in.skip(size_t(mapLength) * size_t((mapEntryBits + 7) / 8));
        std::span<const uint8_t> pixels;
        if (!in.view(pixels, size_t(width) * size_t(height) * 4))
            return nullptr;
        ImagePtr image = detail::NewImage(width, height);
        if (!image)
            return nullptr;
        uint32_t* bits = image->GetBits();
        // The first row of the file is the bottom row of the picture.
        for (int y = 0; y < height; ++y) {
            const uint8_t* src = pixels.data() + size_t(y) * size_t(width) * 4;
            uint32_t* row = bits + size_t(height - 1 - y) * size_t(width);
            for (int x = 0; x < width; ++x, src += 4)
                row[x] = tavik::load_le<uint32_t>(src);
        }
        return image;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// GIF: the first image of the file, LZW-decoded.

namespace {

// The file's fields over the bounded reader, -1 for a field past the end.
class GifReader {
public:
    explicit GifReader(const std::vector<uint8_t>& data) : in_(std::span<const uint8_t>(data)) {}

    int Byte() {
        uint8_t v = 0;
        return in_.le(v) ? v : -1;
    }
    int U16() {
        uint16_t v = 0;
        return in_.le(v) ? v : -1;
    }
    // Reads a colour table of `count` entries; false when the file is short.
    bool ColorTable(int count, std::vector<uint32_t>& palette) {
        std::span<const uint8_t> rgb;
        if (!in_.view(rgb, size_t(count) * 3))
            return false;
        palette.resize(size_t(count));
        for (size_t i = 0; i < palette.size(); ++i)
            palette[i] = Velk::pixel::Pack(255, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
        return true;
    }
    // Skips data sub-blocks up to the empty one; false at end of file.
    bool SkipSubBlocks() {
        for (;;) {
            const int n = Byte();
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            if (!in_.skip(size_t(n)))
                return false;
        }
    }
    const uint8_t* Peek(size_t n) const { return in_.peek(n); }
    size_t Left() const { return in_.left(); }

    // Next byte of the image data sub-blocks, -1 when the data ends.
    int DataByte() {
        if (blockLeft_ == 0) {
            const int n = Byte();
            if (n <= 0)
                return -1;
            blockLeft_ = n;
        }
        const int b = Byte();
        if (b < 0)
            return -1;
        --blockLeft_;
        return b;
    }

private:
    tavik::ByteReader in_;
    int blockLeft_ = 0;
};

constexpr int kMaxCodes = 4096;

// The most pixels `bytes` of LZW data can give with codes of at least
// `minCodeSize` + 1 bits: the n-th code after a clear gives at most n
// pixels (a new string is an old one and one more), and no string is longer
// than the table.
uint64_t MostLzwPixels(size_t bytes, int minCodeSize) {
    const uint64_t codes = uint64_t(bytes) * 8 / uint64_t(minCodeSize + 1);
    constexpr uint64_t kLongest = kMaxCodes + 1;
    if (codes <= kLongest)
        return codes * (codes + 1) / 2;
    return kLongest * (kLongest + 1) / 2 + (codes - kLongest) * kLongest;
}

// Places decoded indices into the rows of the picture, in display order
// for an interlaced image.
class GifRows {
public:
    GifRows(uint32_t* bits, int width, int height, bool interlaced,
            const std::vector<uint32_t>& palette, int transparent)
        : bits_(bits), width_(width), height_(height), interlaced_(interlaced), palette_(palette),
          transparent_(transparent) {}

    bool Done() const { return rowsDone_ >= height_; }

    void Put(int index) {
        uint32_t word = 0;
        if (index != transparent_ && size_t(index) < palette_.size())
            word = palette_[size_t(index)];
        bits_[size_t(row_) * size_t(width_) + size_t(x_)] = word;
        if (++x_ < width_)
            return;
        x_ = 0;
        if (++rowsDone_ >= height_)
            return;
        if (!interlaced_) {
            ++row_;
            return;
        }
        static constexpr int kStart[4] = {0, 4, 2, 1};
        static constexpr int kStep[4] = {8, 8, 4, 2};
        row_ += kStep[pass_];
        while (row_ >= height_ && pass_ < 3)
            row_ = kStart[++pass_];
        if (row_ >= height_)
            rowsDone_ = height_;
    }

private:
    uint32_t* bits_;
    int width_, height_;
    bool interlaced_;
    const std::vector<uint32_t>& palette_;
    int transparent_;
    int x_ = 0;
    int row_ = 0;
    int pass_ = 0;
    int rowsDone_ = 0;
};

// LZW decoding of the image data into `rows`; stops at the end code, an
// invalid code, a full table or the end of the data.
void DecodeLzw(GifReader& in, int minCodeSize, GifRows& rows) {
    std::vector<uint16_t> prefix(kMaxCodes);
    std::vector<uint16_t> suffix(kMaxCodes);
    std::vector<uint16_t> stack(kMaxCodes + 1);

    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    int freeCode = clear + 2;
    int codeSize = minCodeSize + 1;
    int mask = (1 << codeSize) - 1;
    int previous = -1;
    int firstChar = 0;
    uint32_t bitBuffer = 0;
    int bitCount = 0;

    while (!rows.Done()) {
        while (bitCount < codeSize) {
            const int b = in.DataByte();
            if (b < 0)
                return;
            bitBuffer |= uint32_t(b) << bitCount;
            bitCount += 8;
        }
        const int code = int(bitBuffer & uint32_t(mask));
        bitBuffer >>= codeSize;
        bitCount -= codeSize;

        if (code > freeCode || code == end)
            return;
        if (code == clear) {
            codeSize = minCodeSize + 1;
            mask = (1 << codeSize) - 1;
            freeCode = clear + 2;
            previous = -1;
            continue;
        }
        if (previous < 0) {
            // The first code after a clear must be a plain index.
            if (code >= clear)
                return;
            rows.Put(code);
            previous = firstChar = code;
            continue;
        }
        size_t depth = 0;
        int cur = code;
        if (code >= freeCode) {
            stack[depth++] = uint16_t(firstChar);
            cur = previous;
        }
        while (cur >= clear) {
            if (depth >= stack.size() - 1)
                return;
            stack[depth++] = suffix[size_t(cur)];
            cur = prefix[size_t(cur)];
        }
        stack[depth++] = uint16_t(cur);
        firstChar = cur;
        while (depth > 0 && !rows.Done())
            rows.Put(stack[--depth]);
        if (freeCode >= kMaxCodes)
            return;
        prefix[size_t(freeCode)] = uint16_t(previous);
        suffix[size_t(freeCode)] = uint16_t(firstChar);
        ++freeCode;
        if ((freeCode & mask) == 0 && freeCode < kMaxCodes) {
            ++codeSize;
            mask = mask * 2 + 1;
        }
        previous = code;
    }
}

ImagePtr DecodeGif(const std::vector<uint8_t>& data) {
    GifReader in(data);
    const uint8_t* sig = in.Peek(6);
    if (!sig || (std::memcmp(sig, "GIF87", 5) != 0 && std::memcmp(sig, "GIF89", 5) != 0))
        return nullptr;
    for (int i = 0; i < 6; ++i)
        in.Byte();
    const int screenWidth = in.U16(), screenHeight = in.U16();
    if (screenWidth < 0 || screenHeight < 0)
        return nullptr;
    const int screenFlags = in.Byte();
    if (in.Byte() < 0 || in.Byte() < 0)
        return nullptr;
    std::vector<uint32_t> palette;
    if ((screenFlags & 0x80) && !in.ColorTable(1 << ((screenFlags & 7) + 1), palette))
        return nullptr;

    int transparent = -1;
    for (;;) {
        const int b = in.Byte();
        if (b < 0 || b == 0x3B)
            return nullptr;
        if (b == 0x2C)
            break;
        if (b != 0x21)
            continue;
        const int label = in.Byte();
        if (label < 0)
            return nullptr;
        if (label == 0xF9) {
            const int n = in.Byte();
            if (n < 0)
                return nullptr;
            const uint8_t* block = in.Peek(size_t(n));
            if (!block)
                return nullptr;
            if (n >= 4 && (block[0] & 1))
                transparent = block[3];
            for (int i = 0; i < n; ++i)
                in.Byte();
            if (n == 0)
                continue;
        }
        if (!in.SkipSubBlocks())
            return nullptr;
    }

    const int left = in.U16(), top = in.U16();
    const int width = in.U16(), height = in.U16();
    const int flags = in.Byte();
    if (left < 0 || top < 0 || width <= 0 || height <= 0 || flags < 0)
        return nullptr;
    // The image is drawn on its logical screen: one reaching past it is
    // damage, and could ask for a picture thousands of times the screen.
    if (left + width > screenWidth || top + height > screenHeight)
        return nullptr;
    if ((flags & 0x80) && !in.ColorTable(1 << ((flags & 7) + 1), palette))
        return nullptr;
    const int minCodeSize = in.Byte();
    if (minCodeSize > 11)
        return nullptr;
    // A frame the rest of the file could never fill is damage too: its
    // picture would be mostly empty, and as large as the header claims.
    const uint64_t most = minCodeSize < 0 ? 0 : MostLzwPixels(in.Left(), minCodeSize);
    if (uint64_t(width) * uint64_t(height) > most)
        return nullptr;

    ImagePtr image = detail::NewImage(width, height);
    if (!image)
        return nullptr;
    GifRows rows(image->GetBits(), width, height, (flags & 0x40) != 0, palette, transparent);
    DecodeLzw(in, minCodeSize, rows);
    return image;
}

} // namespace

ImagePtr GetGIFImage(const std::string& path) {
    tavik::ProfileScope scope("GetGIFImage");
    try {
        std::vector<uint8_t> data;
        if (!ReadWholeFile(path, data))
            return nullptr;
        return DecodeGif(data);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace ImageLib
