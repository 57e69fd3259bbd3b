// The abstract drawable picture of the framework, its pixel lock and the small
// records that drawing calls hand to it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velk/graphics/Color.h"

class IDirect3DTexture9;

namespace Velk {

class Graphics;
class Matrix3;

// Vertex of textured triangles and meshes; three per triangle, back to back.
struct TriangleVertex {
    float x, y, z, rhw;
    float tu, tv;   // 0..1 over the image
    float tu2, tv2; // 0..1 over the second-stage image
    uint32_t color; // packed ARGB; 0 means the call's colour
};
static_assert(sizeof(TriangleVertex) == 36, "TriangleVertex is nine 32-bit fields");

// The row segment x .. x + width - 1 of row y.
struct Span {
    int y;
    int x;
    int width;
};

// Cell animation of a strip image, copied from the resource manifest.
struct AnimationDescription {
    enum Type { None = 0, Once = 1, PingPong = 2, Loop = 3 };
    int type = None;
    int frameDelay = 0;
    int frameCount = 0;
    std::vector<int> frameDelays;
    std::vector<int> frameMap;
    int totalTime = 0;

    void Compute(int frameCount, int beginDelay, int endDelay);
};

class Image {
public:
    // Scoped access to the pixels of an image (root coordinates). The pixel
    // pointer stays null when the image kind cannot lock.
    class Lock {
    public:
        Lock(Image* image, const Rect& rect, int mode);
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        virtual ~Lock();

        Image* image = nullptr;
        Rect rect;
        int mode = 0;
        uint32_t* pixels = nullptr;
        int pitch = 0;

    private:
        friend class Image;
        Lock() = default;
        void Acquire(Image* image, const Rect& rect, int mode);
        void Release();
    };

    // Lock modes: 0 read and write, 1 read only, 2 and 3 write.
    enum LockMode { LockReadWrite = 0, LockRead = 1, LockWrite = 2, LockDiscard = 3 };

    Image();
    Image(const Image& other);
    Image& operator=(const Image&) = delete;
    virtual ~Image();

    virtual int GetMemorySize();
    virtual bool FillPolygon(const int* points, int count, const Rect* clip, const Color& color,
                             int mode, int offsetX, int offsetY);
    virtual void do_lock(Lock& lock, const Rect& rect, int mode);
    virtual void do_unlock(Lock& lock);
    virtual Color do_get_pixel(int x, int y);
    virtual bool HitTest(int x, int y);
    virtual void FillRect(const Rect& rect, const Color& color, int mode);
    virtual void DrawRect(const Rect& rect, const Color& color, int mode);
    virtual void ClearRect(const Rect& rect);
    virtual void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int mode);
    virtual void DrawLineAntialiased(double x1, double y1, double x2, double y2, const Color& color,
                                     int mode);
    virtual void FillSpans(Span* spans, int count, const Color& color, int mode);
    virtual void FillCoverageSpans(Span* spans, int count, const Color& color, int mode,
                                   const uint8_t* coverage, int coverageX, int coverageY,
                                   int coverageWidth, int coverageHeight);
    virtual void BlitImage(Image* image, int x, int y, const Rect& src, const Color& color,
                           int mode);
    virtual void BlitImageF(Image* image, float x, float y, const Rect& src, const Rect& clip,
                            const Color& color, int mode);
    virtual void BlitImageRotated(Image* image, float x, float y, const Rect& src, const Rect& clip,
                                  const Color& color, int mode, double angle, float centreX,
                                  float centreY);
    virtual void BlitImageStretched(Image* image, const Rect& dest, const Rect& src,
                                    const Rect& clip, const Color& color, int mode,
                                    bool fastStretch);
    virtual void BlitImageMatrix(Image* image, float x, float y, const Matrix3& matrix,
                                 const Rect& clip, const Color& color, int mode, const Rect& src,
                                 bool linearFilter);
    virtual void DrawTexturedTriangles(Image* image, const TriangleVertex* vertices,
                                       int triangleCount, const Rect& clip, const Color& color,
                                       int mode, float tx, float ty, bool linearFilter);
    virtual void DrawMesh(Image* image, const TriangleVertex* vertices, int triangleCount,
                          const Rect& clip, const Color& color, int mode, float tx, float ty,
                          bool linearFilter);
    virtual void BlitImageMirrored(Image* image, int x, int y, const Rect& src, const Color& color,
                                   int mode);
    virtual void BlitImageStretchedMirrored(Image* image, const Rect& dest, const Rect& src,
                                            const Rect& clip, const Color& color, int mode,
                                            bool fastStretch);
    virtual void Create(int width, int height);
    virtual bool IsAvailable();
    virtual void begin_draw();
    virtual void end_draw();
    virtual IDirect3DTexture9* GetRenderTargetTexture();

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    void SetPremultipliedAlpha(bool premultiplied) { premultipliedAlpha = premultiplied; }

    // Pixel at (x, y), clamped into the root image.
    Color GetPixel(int x, int y);
    // HitTest of the root image for a point inside this image; false outside.
    bool IsOpaqueAt(int x, int y);
    Graphics* GetGraphics() const { return lastGraphics; }
    void SetGraphics(Graphics* g) { lastGraphics = g; }

    // Makes this image a view of the rectangle of parent.
    void SetView(const std::shared_ptr<Image>& parent, const Rect& rect);

    std::shared_ptr<Image> parent;
    int offsetX = 0;
    int offsetY = 0;
    int subWidth = 0;
    int subHeight = 0;
    bool fromImageLink = false;
    std::string name;
    int width = 0;
    int height = 0;
    int rows = 1;
    int columns = 1;
    std::unique_ptr<AnimationDescription> animInfo;
    Graphics* lastGraphics = nullptr;
    bool premultipliedAlpha = false;
};

using ImagePtr = std::shared_ptr<Image>;

// The shared image without pixels that stands in for a missing destination.
Image* GetEmptyImage();

} // namespace Velk
