// A picture kept in system memory as 32-bit ARGB words (or a palette, or a
// compressed copy), drawn into in software.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "velk/graphics/Image.h"
#include "velk/graphics/OpacityMap.h"

namespace Velk {

class VelkAppBase;
class TextureData;

// Red, green and blue of a native pixel format: mask, bit count and shift.
struct PixelFormatDesc {
    uint32_t redMask, greenMask, blueMask;
    int redBits, greenBits, blueBits;
    int redShift, greenShift, blueShift;
};

// Value of the word written after the last pixel of every bits buffer.
constexpr uint32_t kBitsGuard = 0x4BEEFADE;

// Lossless palette of the distinct words of pixels in order of first
// appearance; false when there are more than 256.
bool BuildExactPalette(const uint32_t* pixels, int width, int height, uint8_t* indices,
                       uint32_t* palette);

class MemoryImage : public Image {
public:
    MemoryImage();
    explicit MemoryImage(VelkAppBase* app);
    MemoryImage(const MemoryImage& other);
    MemoryImage& operator=(const MemoryImage&) = delete;
    ~MemoryImage() override;

    int GetMemorySize() override;
    void do_lock(Lock& lock, const Rect& rect, int mode) override;
    void do_unlock(Lock& lock) override;
    Color do_get_pixel(int x, int y) override;
    bool HitTest(int x, int y) override;
    void FillRect(const Rect& rect, const Color& color, int mode) override;
    void ClearRect(const Rect& rect) override;
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color,
                  int mode) override;
    void DrawLineAntialiased(double x1, double y1, double x2, double y2, const Color& color,
                             int mode) override;
    void FillCoverageSpans(Span* spans, int count, const Color& color, int mode,
                           const uint8_t* coverage, int coverageX, int coverageY, int coveragePitch,
                           int unused) override;
    void BlitImage(Image* image, int x, int y, const Rect& src, const Color& color,
                   int mode) override;
    void BlitImageF(Image* image, float x, float y, const Rect& src, const Rect& clip,
                    const Color& color, int mode) override;
    void BlitImageRotated(Image* image, float x, float y, const Rect& src, const Rect& clip,
                          const Color& color, int mode, double angle, float centreX,
                          float centreY) override;
    void BlitImageStretched(Image* image, const Rect& dest, const Rect& src, const Rect& clip,
                            const Color& color, int mode, bool fastStretch) override;
    void BlitImageMatrix(Image* image, float x, float y, const Matrix3& matrix, const Rect& clip,
                         const Color& color, int mode, const Rect& src, bool linearFilter) override;
    void DrawTexturedTriangles(Image* image, const TriangleVertex* vertices, int triangleCount,
                               const Rect& clip, const Color& color, int mode, float tx, float ty,
                               bool linearFilter) override;
    void BlitImageMirrored(Image* image, int x, int y, const Rect& src, const Color& color,
                           int mode) override;
    void Create(int width, int height) override;

    virtual uint32_t* GetPremultipliedNativeData(const PixelFormatDesc& format);
    virtual uint8_t* GetAlphaRunLengths();
    virtual uint8_t* GetAdditiveRunLengths(const PixelFormatDesc& format);
    virtual void PurgeBits();
    virtual void DeleteExtraBuffers();
    virtual void ReleaseTextures();
    virtual void DeleteAllDerived();
    virtual void ReattachRenderer();
    virtual void BitsChanged();
    virtual void ScanAlphaFlags();
    virtual void DeleteNativeData();
    virtual void Clear();
    virtual void SetBits(const uint32_t* bits, int width, int height, bool commit);
    virtual uint32_t* GetBits();
    virtual void SetAlphaFlags(bool hasTransparency, bool hasTranslucency);
    virtual void SetVolatile(bool flag);
    virtual bool Palettize();

    // Software blitters behind BlitImage and BlitImageMirrored.
    void BlitNormal(Image* image, int x, int y, const Rect& src, const Color& color, bool mirror);
    void BlitAdditive(Image* image, int x, int y, const Rect& src, const Color& color, bool mirror);
    // Diagonal lines.
    void DrawLineNormal(double x1, double y1, double x2, double y2, const Color& color);
    void DrawLineAdditive(double x1, double y1, double x2, double y2, const Color& color);
    void DrawLineAntialiasedNormal(double x1, double y1, double x2, double y2, const Color& color);
    // Transformed drawing.
    bool GetRotatedBounds(float x, float y, const Rect& src, const Rect& clip, double angle,
                          float centreX, float centreY, FRect& bounds);
    // The source rectangle centred on (x, y) through matrix, as two triangles.
    void DrawImageMatrixSW(Image* image, float x, float y, const Matrix3& matrix, const Rect& clip,
                           const Color& color, int mode, const Rect& src, void* bits, int pitch,
                           int format, bool linearFilter);
    void DrawTrianglesSW(Image* image, const TriangleVertex* vertices, int triangleCount,
                         const Rect& clip, const Color& color, int mode, void* bits, int pitch,
                         int format, float tx, float ty, bool linearFilter, float uOffset,
                         float vOffset, float uScale, float vScale);
    // Stretched drawing.
    bool MapStretchArea(const Rect& src, const Rect& clip, const Rect& dest, Rect& clipped,
                        FRect& area);
    void StretchFast(Image* image, const Rect& clipped, const FRect& area, const Color& color,
                     int mode);
    void StretchFiltered(Image* image, const Rect& clipped, const FRect& area, const Color& color,
                         int mode);

    // Calls look with the pixels from memory or, when purged, from their
    // palette or compressed copy, the image left as it was; false when they
    // cannot be read.
    bool LookAtPixels(const std::function<void(const uint32_t*)>& look);

    bool HasBits() const { return bits.load(std::memory_order_acquire) != nullptr; }
    bool HasCompressedBits() const { return compressedBits != nullptr; }
    int32_t GetChangeCount() const { return changeCount; }
    // Whether every pixel has alpha 255, read from the pixels in memory or,
    // when purged, from their compressed copy; the image is left as it was.
    bool IsEveryPixelOpaque();
    bool HasTransparency() const { return hasTransparency; }
    bool HasTranslucency() const { return hasTranslucency; }
    bool IsPurgeWanted() const { return purgeWanted; }
    const uint32_t* GetPalette() const { return palette; }
    const uint8_t* GetColorIndices() const { return colorIndices; }
    // Destination format code for the triangle rasteriser.
    int GetRasterFormat() const;

    // Serialises compressing and restoring the bits.
    std::recursive_mutex purgeLock;
    std::atomic<uint32_t*> bits{nullptr};
    char* compressedBits = nullptr;
    int32_t changeCount = 0;
    uint32_t compressedSize = 0;
    TextureData* textureData = nullptr;
    uint32_t textureHints = 0;
    uint32_t* palette = nullptr;
    uint8_t* colorIndices = nullptr;
    bool alphaFlagsFixed = false;
    bool hasTransparency = false;
    bool hasTranslucency = false;
    bool isVolatile = false;
    bool purgeWanted = true;
    bool palettizeWanted = false;
    uint32_t* premultipliedNativeData = nullptr;
    uint8_t* alphaRunLengths = nullptr;
    uint8_t* additiveRunLengths = nullptr;
    bool alphaScanPending = false;
    VelkAppBase* app = nullptr;
    OpacityMap opacityMap;

protected:
    // The saturation table of additive drawing.
    const uint8_t* SaturationTable() const;
    // Intersects a clip rectangle with (0, 0, width, height).
    Rect ClipToImage(const Rect& r) const { return r.Intersection(Rect(0, 0, width, height)); }

private:
    void Init();
    // Normal (mode 0) or additive (mode 1) blit; other modes draw nothing.
    void BlitByMode(Image* image, int x, int y, const Rect& src, const Color& color, int mode,
                    bool mirror);
    // A vertical or horizontal line (or a point) as a fill.
    void FillStraightLine(double x1, double y1, double x2, double y2, const Color& color, int mode);
    // Makes sure one form of the pixels exists, then frees the premultiplied
    // data and the additive run lengths.
    void FreeNativeBuffers();
    void FreeBits();
    static uint32_t* AllocateBits(int width, int height);
};

// The image drawn for a source: the parent of a view with src moved by the
// view's offset, else the image itself.
Image* ResolveView(Image* image, Rect& src);
// The same, as a memory image; null when it is none.
MemoryImage* ResolveSource(Image* image, Rect& src);

} // namespace Velk
