/*
 * Holds a picture as 32-bit words that can change form to save memory: raw bits, an LZ4 copy made
 * by PurgeBits, or a palette with one index per pixel made by Palettize. GetBits brings raw bits
 * back on demand. Premultiplied words and run lengths are caches built on request from whichever
 * form is present. Code that writes pixels must finish with BitsChanged, which drops the caches
 * and the outdated compressed copy. purgeLock keeps restoring, purging and LookAtPixels from
 * running into each other.
 */
#include "velk/graphics/MemoryImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <lz4.h>

#include "g/d3d/Surface.h"
#include "t/Profiler.h"
#include "velk/app/VelkAppBase.h"
#include "velk/common/ScopedCriticalSection.h"
#include "velk/d3d/TextureData.h"

namespace Velk {

namespace {

// Bytes of width x height words plus the guard word; throws when the size is
// negative or does not fit 32 bits.
uint64_t CheckedBitsBytes(int width, int height) {
    if (width < 0 || height < 0)
        throw std::bad_alloc();
    // Even the largest int sizes do not wrap in 64 bits, so the limit test sees the true value.
    // 32768 x 32768 needs 2^32 + 4 bytes and throws.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4u + 4u;
    if (bytes > 0xFFFFFFFFull)
        throw std::bad_alloc();
    return bytes;
}

// Clamps the sum of two bytes by lookup: index 200 gives 200 and index 300 gives 255. Built once,
// on first use.
const uint8_t* FixedSaturationTable() {
    static const struct Table {
        uint8_t v[512];
        Table() {
            for (int i = 0; i < 512; ++i)
                v[i] = uint8_t(i < 256 ? i : 255);
        }
    } table;
    return table.v;
}

// Fills run lengths row by row: each byte counts the pixels from this one to
// the end of its run of equal class within the row, at most 255.
template <class ClassOf> void FillRunLengths(uint8_t* out, int width, int height, ClassOf classOf) {
    for (int y = 0; y < height; ++y) {
        const size_t row = size_t(y) * size_t(width);
        int run = 0;
        // No class is -1, so the last pixel of a row starts a new run. Walking from right to left
        // lets each pixel extend its right neighbour's count: classes 1 1 0 give 2 1 1.
        int nextClass = -1;
        for (int x = width - 1; x >= 0; --x) {
            const int c = classOf(row + size_t(x));
            run = (c == nextClass) ? run + 1 : 1;
            nextClass = c;
            out[row + size_t(x)] = uint8_t(run > 255 ? 255 : run);
        }
    }
}

// Class 0 is fully transparent, 1 fully opaque and 2 everything between.
int AlphaClass(uint32_t word) {
    const uint32_t a = word >> 24;
    return a == 0 ? 0 : (a == 255 ? 1 : 2);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

MemoryImage::MemoryImage() : app(gVelkApp) {
    Init();
}

MemoryImage::MemoryImage(VelkAppBase* application) : app(application) {
    Init();
}

// Sets the empty state before the image is registered with the application. purgeWanted starts
// true here, whereas Create turns it off.
void MemoryImage::Init() {
    bits.store(nullptr);
    compressedBits = nullptr;
    changeCount = 0;
    compressedSize = 0;
    textureData = nullptr;
    textureHints = 0;
    palette = nullptr;
    colorIndices = nullptr;
    premultipliedNativeData = nullptr;
    alphaRunLengths = nullptr;
    additiveRunLengths = nullptr;
    hasTransparency = hasTranslucency = isVolatile = palettizeWanted = false;
    alphaFlagsFixed = alphaScanPending = false;
    purgeWanted = true;
    if (app)
        app->AddMemoryImage(this);
}

MemoryImage::MemoryImage(const MemoryImage& other)
    : Image(other), changeCount(other.changeCount), textureHints(other.textureHints),
      hasTransparency(other.hasTransparency), hasTranslucency(other.hasTranslucency),
      isVolatile(other.isVolatile), purgeWanted(other.purgeWanted),
      palettizeWanted(other.palettizeWanted), alphaScanPending(other.alphaScanPending),
      app(other.app) {
    MemoryImage& src = const_cast<MemoryImage&>(other);
    bool purgeAgain = false;
    // A purged source is unpacked for the copy and purged again afterwards. A palettized source is
    // left alone, since its palette and indices hold the pixels.
    if (!src.HasBits() && !src.palette) {
        src.GetBits();
        purgeAgain = true;
    }
    if (const uint32_t* sb = src.bits.load()) {
        uint32_t* b = AllocateBits(width, height);
        // The extra word carries the guard across.
        std::memcpy(b, sb, (size_t(width) * size_t(height) + 1) * 4);
        bits.store(b);
    }
    if (purgeAgain)
        src.PurgeBits();
    const size_t pixels = size_t(width) * size_t(height);
    if (src.palette) {
        palette = new uint32_t[256];
        std::memcpy(palette, src.palette, 256 * 4);
    }
    if (src.colorIndices) {
        colorIndices = new uint8_t[pixels];
        std::memcpy(colorIndices, src.colorIndices, pixels);
    }
    if (src.premultipliedNativeData) {
        // Premultiplied data has one word per palette entry when there is a palette, otherwise one
        // per pixel.
        const size_t n = src.palette ? 256 : pixels;
        premultipliedNativeData = new uint32_t[n];
        std::memcpy(premultipliedNativeData, src.premultipliedNativeData, n * 4);
    }
    if (src.alphaRunLengths) {
        alphaRunLengths = new uint8_t[pixels];
        std::memcpy(alphaRunLengths, src.alphaRunLengths, pixels);
    }
    if (src.additiveRunLengths) {
        additiveRunLengths = new uint8_t[pixels];
        std::memcpy(additiveRunLengths, src.additiveRunLengths, pixels);
    }
    // Registered last, once the copied buffers are in place.
    if (app)
        app->AddMemoryImage(this);
}

MemoryImage::~MemoryImage() {
    if (app)
        app->RemoveMemoryImage(this);
    FreeBits();
    delete[] premultipliedNativeData;
    delete[] alphaRunLengths;
    delete[] additiveRunLengths;
    delete[] colorIndices;
    delete[] palette;
    // The compressed block comes from malloc and realloc, so it needs free and not delete[].
    std::free(compressedBits);
}

uint32_t* MemoryImage::AllocateBits(int w, int h) {
    const uint64_t bytes = CheckedBitsBytes(w, h);
    const size_t words = size_t(bytes / 4);
    uint32_t* b = new uint32_t[words];
    // The guard sits just past the last pixel, so even an image without pixels owns one word.
    b[words - 1] = kBitsGuard;
    return b;
}

void MemoryImage::FreeBits() {
    // The pointer is swapped out in one atomic step, so the same block cannot be deleted twice.
    delete[] bits.exchange(nullptr);
}

const uint8_t* MemoryImage::SaturationTable() const {
    return app ? app->saturationTable : FixedSaturationTable();
}

// ---------------------------------------------------------------------------
// Queries

int MemoryImage::GetMemorySize() {
    if (parent)
        return int(sizeof(*this));
    int64_t size = int64_t(sizeof(*this));
    if (HasBits())
        size += int64_t(width) * height * 4;
    if (compressedBits)
        size += compressedSize;
    if (textureData)
        size += textureData->byteTotal;
    // The sum runs in 64 bits and is capped, so a large image does not report a negative size.
    return int(std::min<int64_t>(size, 0x7FFFFFFF));
}

void MemoryImage::do_lock(Lock& lock, const Rect& rect, int mode) {
    uint32_t* b = GetBits();
    lock.rect = rect;
    lock.mode = mode;
    // Points at the top left pixel of the rectangle, while pitch stays the byte length of a full
    // row. With width 100, a lock at (5, 2) starts 205 words in and has pitch 400. Nothing is
    // clipped here, so the rectangle must lie inside the image.
    lock.pixels = b + (int64_t(rect.y) * width + rect.x);
    lock.pitch = width * 4;
}

void MemoryImage::do_unlock(Lock& lock) {
    // Writing under LockRead would go unnoticed: the compressed copy would stay, and the next
    // purge would keep that older copy and drop the change.
    if (lock.mode != LockRead) {
        BitsChanged();
        ScanAlphaFlags();
    }
}

Color MemoryImage::do_get_pixel(int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return Color(0, 0, 0, 0);
    // With textures the pixel is what the device draws, even beside bits.
    if (textureData && textureData->pixelFormat != kPieceNone) {
        int w = 1, h = 1;
        float u0, v0, u1, v1;
        IDirect3DTexture9* piece = textureData->GetPiece(x, y, w, h, u0, v0, u1, v1);
        IDirect3DSurface9* level = nullptr;
        // If the piece or its surface cannot be had, control falls through to the bits.
        if (piece && piece->GetSurfaceLevel(0, &level) >= 0 && level) {
            tavik::g::d3d::Surface surface(level, nullptr);
            const uint32_t native =
                surface.get_pixel(x % textureData->pieceWidth, y % textureData->pieceHeight);
            return Color(surface.format().convert(native, 3));
        }
    }
    return Color(GetBits()[int64_t(y) * width + x]);
}

bool MemoryImage::HitTest(int x, int y) {
    // The map is built by PurgeBits and cleared by BitsChanged, so a purged image can answer
    // without being unpacked.
    if (opacityMap.HasData())
        return opacityMap.Contains(x, y);
    return GetPixel(x, y).alpha > 0;
}

// Scanned flags are not enough for 0x888; the flags must have been fixed through SetAlphaFlags,
// because a scan result may change with the pixels.
int MemoryImage::GetRasterFormat() const {
    return (alphaFlagsFixed && !hasTransparency && !hasTranslucency) ? 0x888 : 0x8888;
}

// ---------------------------------------------------------------------------
// Pixel storage

void MemoryImage::Create(int w, int h) {
    // Checked before anything is freed, so a bad size throws and leaves the image as it was.
    // Storage itself is not allocated until GetBits needs it.
    CheckedBitsBytes(w, h);
    FreeBits();
    width = w;
    height = h;
    purgeWanted = false;
    // Both flags stay set until a scan of the real pixels replaces them.
    hasTransparency = true;
    hasTranslucency = true;
    BitsChanged();
}

uint32_t* MemoryImage::GetBits() {
    if (uint32_t* b = bits.load(std::memory_order_acquire))
        return b;
    ScopedCriticalSection guard(purgeLock);
    // A second thread that waited for the lock finds the bits restored.
    if (uint32_t* b = bits.load(std::memory_order_acquire))
        return b;
    uint32_t* b = AllocateBits(width, height);
    const size_t pixels = size_t(width) * size_t(height);
    if (compressedBits) {
        tavik::ProfileScope scope("MemoryImage::GetBits::qlz_decompress");
        const int n = LZ4_decompress_safe(compressedBits, reinterpret_cast<char*>(b),
                                          int(compressedSize), int(pixels * 4));
        // A failed or short unpack yields a fully transparent image instead of partly filled
        // memory.
        if (n != int(pixels * 4))
            std::memset(b, 0, pixels * 4);
    } else if (!textureData) {
        std::memset(b, 0, pixels * 4);
    }
    // Published only after the words are filled, because the first test in this method reads the
    // pointer without the lock. The compressed copy is kept, so purging an unchanged image again
    // needs no compression.
    bits.store(b, std::memory_order_release);
    return b;
}

void MemoryImage::SetBits(const uint32_t* src, int w, int h, bool commit) {
    // Passing the image its own buffer changes nothing and does not count as a change.
    if (src && src == bits.load())
        return;
    CheckedBitsBytes(w, h);
    // A palette left behind would still describe the old pixels, and several methods prefer it to
    // the bits.
    delete[] colorIndices;
    colorIndices = nullptr;
    delete[] palette;
    palette = nullptr;
    if (w != width || h != height || !HasBits()) {
        // The new block is allocated before the old one goes, so a failed allocation keeps the old
        // pixels. With a null src the new words are not initialised and the caller has to fill
        // them.
        uint32_t* b = AllocateBits(w, h);
        FreeBits();
        bits.store(b);
        width = w;
        height = h;
    }
    uint32_t* b = bits.load();
    const size_t pixels = size_t(w) * size_t(h);
    if (src && pixels)
        std::memcpy(b, src, pixels * 4);
    b[pixels] = kBitsGuard;
    BitsChanged();
    // Without commit the scan stays pending, and the flags keep their old values until something
    // calls ScanAlphaFlags.
    if (commit)
        ScanAlphaFlags();
}

void MemoryImage::Clear() {
    uint32_t* b = GetBits();
    if (!b)
        return;
    std::memset(b, 0, size_t(width) * size_t(height) * 4);
    BitsChanged();
}

void MemoryImage::BitsChanged() {
    // Without raw bits the compressed copy may be the only one, so it is kept.
    if (HasBits() && compressedBits) {
        std::free(compressedBits);
        compressedBits = nullptr;
        compressedSize = 0;
    }
    opacityMap.Clear();
    // Counting in unsigned avoids signed overflow; the value wraps from the largest int to the
    // smallest.
    changeCount = int32_t(uint32_t(changeCount) + 1u);
    alphaScanPending = true;
    delete[] premultipliedNativeData;
    premultipliedNativeData = nullptr;
    delete[] alphaRunLengths;
    alphaRunLengths = nullptr;
    delete[] additiveRunLengths;
    additiveRunLengths = nullptr;
}

void MemoryImage::ScanAlphaFlags() {
    if (!alphaScanPending || alphaFlagsFixed)
        return;
    const auto scan = [this](const uint32_t* p, size_t n) {
        hasTransparency = hasTranslucency = false;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t a = p[i] >> 24;
            if (a == 0)
                hasTransparency = true;
            else if (a != 255)
                hasTranslucency = true;
            if (hasTransparency && hasTranslucency)
                break;
        }
    };
    if (const uint32_t* b = bits.load()) {
        scan(b, size_t(width) * size_t(height));
    } else if (palette) {
        scan(palette, 256);
    } else {
        // With neither bits nor palette at hand, transparency is assumed, so a scan does not
        // unpack a purged image.
        hasTransparency = true;
        hasTranslucency = false;
    }
    alphaScanPending = false;
}

// Fixes the flags for good: ScanAlphaFlags returns early from now on, even after the pixels
// change.
void MemoryImage::SetAlphaFlags(bool transparency, bool translucency) {
    alphaFlagsFixed = true;
    hasTransparency = transparency;
    hasTranslucency = translucency;
}

void MemoryImage::SetVolatile(bool flag) {
    isVolatile = flag;
}

// ---------------------------------------------------------------------------
// Derived data

uint32_t* MemoryImage::GetPremultipliedNativeData(const PixelFormatDesc& f) {
    // The cached words are returned whatever f says, so a change of pixel format needs
    // FreeNativeBuffers first.
    if (premultipliedNativeData)
        return premultipliedNativeData;
    ScanAlphaFlags();
    const bool palettized = palette && colorIndices;
    const uint32_t* src = palettized ? palette : GetBits();
    const size_t n = palettized ? 256 : size_t(width) * size_t(height);
    uint32_t* out = new uint32_t[n ? n : 1];
    for (size_t i = 0; i < n; ++i) {
        const uint32_t w = src[i];
        // Adding 1 turns the division by 255 into a shift. Alpha 255 gives factor 256 and leaves a
        // channel unchanged; alpha 128 turns 200 into 200 * 129 >> 8 = 100; alpha 0 gives 0.
        const uint32_t fa = (w >> 24) + 1;
        const uint32_t b =
            ((((w & 0xFF) * fa) >> 8) >> (8 - f.blueBits) << f.blueShift) & f.blueMask;
        const uint32_t g =
            ((((w & 0xFF00) * fa) >> 8) >> (16 - f.greenBits) << f.greenShift) & f.greenMask;
        // Each channel is scaled in place, then moved down to its top bits and up to its target
        // position. With 5 red bits at shift 11, full red becomes 31 and then 0xF800.
        const uint32_t r =
            ((((w & 0xFF0000) * fa) >> 8) >> (24 - f.redBits) << f.redShift) & f.redMask;
        // Alpha stays unscaled in the top byte, so GetAlphaRunLengths can read its classes from
        // this buffer too.
        out[i] = r | g | b | (w & 0xFF000000);
    }
    premultipliedNativeData = out;
    return out;
}

uint8_t* MemoryImage::GetAlphaRunLengths() {
    ScanAlphaFlags();
    if (alphaRunLengths)
        return alphaRunLengths;
    const size_t pixels = size_t(width) * size_t(height);
    uint8_t* out = new uint8_t[pixels ? pixels : 1];
    if (palette && colorIndices) {
        FillRunLengths(out, width, height,
                       [&](size_t i) { return AlphaClass(palette[colorIndices[i]]); });
    } else {
        // Using the premultiplied words when they exist saves unpacking a purged image.
        const uint32_t* src = premultipliedNativeData ? premultipliedNativeData : GetBits();
        FillRunLengths(out, width, height, [&](size_t i) { return AlphaClass(src[i]); });
    }
    alphaRunLengths = out;
    return out;
}

uint8_t* MemoryImage::GetAdditiveRunLengths(const PixelFormatDesc& format) {
    if (additiveRunLengths)
        return additiveRunLengths;
    // Class 0 marks pixels whose scaled colour is zero and so add nothing. Fully transparent
    // pixels fall into it whatever their colour, because premultiplying has cleared them.
    const uint32_t* pm = GetPremultipliedNativeData(format);
    const size_t pixels = size_t(width) * size_t(height);
    uint8_t* out = new uint8_t[pixels ? pixels : 1];
    if (palette && colorIndices) {
        FillRunLengths(out, width, height,
                       [&](size_t i) { return (pm[colorIndices[i]] & 0xFFFFFF) ? 1 : 0; });
    } else {
        FillRunLengths(out, width, height, [&](size_t i) { return (pm[i] & 0xFFFFFF) ? 1 : 0; });
    }
    additiveRunLengths = out;
    return out;
}

void MemoryImage::FreeNativeBuffers() {
    if (!HasBits() && !colorIndices && !compressedBits)
        GetBits();
    // Only buffers that depend on the device format go here. Alpha run lengths depend on alpha
    // alone and stay until DeleteExtraBuffers.
    delete[] premultipliedNativeData;
    premultipliedNativeData = nullptr;
    delete[] additiveRunLengths;
    additiveRunLengths = nullptr;
}

void MemoryImage::DeleteExtraBuffers() {
    FreeNativeBuffers();
    delete[] alphaRunLengths;
    alphaRunLengths = nullptr;
}

void MemoryImage::DeleteNativeData() {
    FreeNativeBuffers();
}

void MemoryImage::ReleaseTextures() {
    if (app)
        app->ReleaseImageTextures(this);
}

void MemoryImage::DeleteAllDerived() {
    DeleteExtraBuffers();
    ReleaseTextures();
}

void MemoryImage::ReattachRenderer() {
    // palettizeWanted remembers that an exact palette was possible. PurgeBits may have dropped
    // that palette since, and this builds it again; if it is still there, Palettize returns at
    // once.
    if (palettizeWanted)
        Palettize();
}

bool MemoryImage::LookAtPixels(const std::function<void(const uint32_t*)>& look) {
    const size_t pixels = size_t(width) * size_t(height);
    // The callback runs under the lock, so the bits cannot be purged while it reads. The pointer
    // is valid only during the call. Pixels rebuilt below go into a temporary copy, so a purged
    // image stays purged.
    ScopedCriticalSection guard(purgeLock);
    if (const uint32_t* b = bits.load(std::memory_order_acquire)) {
        look(b);
        return true;
    }
    if (pixels == 0)
        return false;
    std::vector<uint32_t> copy(pixels);
    if (palette && colorIndices) {
        for (size_t i = 0; i < pixels; ++i)
            copy[i] = palette[colorIndices[i]];
        look(copy.data());
        return true;
    }
    // The limit keeps the byte count passed to LZ4 within int.
    if (!compressedBits || pixels > size_t(LZ4_MAX_INPUT_SIZE) / 4)
        return false;
    const int n = LZ4_decompress_safe(compressedBits, reinterpret_cast<char*>(copy.data()),
                                      int(compressedSize), int(pixels * 4));
    if (n != int(pixels * 4))
        return false;
    look(copy.data());
    return true;
}

bool MemoryImage::IsEveryPixelOpaque() {
    bool opaque = false;
    // LookAtPixels has to stand first, since it sets opaque before the right side reads it. Pixels
    // that cannot be read count as not opaque.
    return LookAtPixels([&](const uint32_t* p) {
               opaque = std::all_of(p, p + size_t(width) * size_t(height),
                                    [](uint32_t word) { return word >> 24 == 255; });
           }) &&
           opaque;
}

// ---------------------------------------------------------------------------
// Purging and palettizing

void MemoryImage::PurgeBits() {
    purgeWanted = true;
    if (!HasBits())
        return;
    // Built while the bits are still there, for HitTest to use after they are gone.
    opacityMap.Build(this, 1, 10);
    ScopedCriticalSection guard(purgeLock);
    // Read again under the lock, because another thread may have purged in the meantime.
    uint32_t* b = bits.load();
    if (!b)
        return;
    // A copy from an earlier purge is still valid, since BitsChanged would have freed it.
    if (!compressedBits) {
        tavik::ProfileScope scope("MemoryImage::PurgeBits:qlz_compress");
        const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4u;
        if (bytes > uint64_t(LZ4_MAX_INPUT_SIZE)) {
            purgeWanted = false;
            return;
        }
        const int n = int(bytes);
        char* buffer = static_cast<char*>(std::malloc(size_t(LZ4_compressBound(n)) + 1));
        if (!buffer)
            throw std::bad_alloc();
        const int result =
            LZ4_compress_default(reinterpret_cast<const char*>(b), buffer, n, LZ4_compressBound(n));
        // A result larger than the input saves nothing, so the raw bits stay and purgeWanted is
        // cleared.
        if (result <= 0 || result > n) {
            std::free(buffer);
            purgeWanted = false;
            compressedSize = 0;
            return;
        }
        char* shrunk = static_cast<char*>(std::realloc(buffer, size_t(result)));
        // When realloc fails the old block remains valid, so it is used unshrunk.
        compressedBits = shrunk ? shrunk : buffer;
        compressedSize = uint32_t(result);
    }
    FreeBits();
    if (textureData) {
        delete[] colorIndices;
        colorIndices = nullptr;
        delete[] palette;
        palette = nullptr;
    }
}

// Numbers colours in order of first appearance and finds them by binary search. Pixels 7 3 7 give
// palette 7 3 and indices 0 1 0, while values holds 3 7 and slots 1 0. The 257th distinct colour
// returns false with the outputs partly filled.
bool BuildExactPalette(const uint32_t* pixels, int width, int height, uint8_t* indices,
                       uint32_t* palette) {
    const size_t n = size_t(width) * size_t(height);
    if (n <= 1) {
        if (n == 1) {
            palette[0] = pixels[0];
            indices[0] = 0;
        }
        return true;
    }
    // Sorted (value, index) pairs of the values seen so far.
    uint32_t values[256];
    uint8_t slots[256];
    int count = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = pixels[i];
        int lo = 0;
        int hi = count;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (values[mid] < v)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < count && values[lo] == v) {
            indices[i] = slots[lo];
            continue;
        }
        if (count == 256)
            return false;
        // Opens a gap at lo to keep the values sorted; memmove is needed because the ranges
        // overlap.
        std::memmove(values + lo + 1, values + lo, size_t(count - lo) * 4);
        std::memmove(slots + lo + 1, slots + lo, size_t(count - lo));
        values[lo] = v;
        slots[lo] = uint8_t(count);
        palette[count] = v;
        indices[i] = uint8_t(count);
        ++count;
    }
    return true;
}

bool MemoryImage::Palettize() {
    // Done before the bits are freed: a later scan of the palette would also count its unused zero
    // entries as transparent.
    ScanAlphaFlags();
    if (palette)
        return true;
    uint32_t* b = GetBits();
    if (!b)
        return false;
    const size_t pixels = size_t(width) * size_t(height);
    colorIndices = new uint8_t[pixels ? pixels : 1];
    palette = new uint32_t[256]();
    if (BuildExactPalette(b, width, height, colorIndices, palette)) {
        FreeBits();
        // These words were laid out per pixel, but with a palette they must be per entry. The run
        // lengths remain one byte per pixel and stay valid.
        delete[] premultipliedNativeData;
        premultipliedNativeData = nullptr;
        palettizeWanted = true;
        return true;
    }
    delete[] colorIndices;
    colorIndices = nullptr;
    delete[] palette;
    palette = nullptr;
    palettizeWanted = false;
    return false;
}

// Climbs one level only, so src ends up in the coordinates of the direct parent.
Image* ResolveView(Image* image, Rect& src) {
    if (image && image->parent) {
        src.x += image->offsetX;
        src.y += image->offsetY;
        return image->parent.get();
    }
    return image;
}

// Gives null for null or another kind of image; src may already have been shifted by then.
MemoryImage* ResolveSource(Image* image, Rect& src) {
    return dynamic_cast<MemoryImage*>(ResolveView(image, src));
}

} // namespace Velk
