/*
 * Gives images their default behaviour. The plain drawing calls do nothing here, while outlines
 * and spans are broken down into FillRect calls. An image with a parent is a view: pixel access
 * climbs the parent chain, adding offsets, and the root does the work. Lock climbs once to acquire
 * and again to release, so the chain must not change while a lock is held.
 */
#include "velk/graphics/Image.h"

#include <algorithm>
#include <cstdint>

#include "t/Profiler.h"
#include "velk/images/ImageLinkCache.h"

namespace Velk {

// Works out the playing order, the delay of each step and the total time. Four PingPong frames
// with frameDelay 10, beginDelay 50 and endDelay 30 give the map 0 1 2 3 2 1, delays 50 10 10 10
// 10 30 and a total of 120.
void AnimationDescription::Compute(int count, int beginDelay, int endDelay) {
    frameCount = count < 1 ? 1 : count;
    if (frameDelay < 1)
        frameDelay = 1;
    if (type == PingPong && frameCount > 1) {
        frameMap.clear();
        for (int i = 0; i < frameCount; ++i)
            frameMap.push_back(i);
        // The way back leaves out both end frames, so a repeated cycle does not show either of
        // them twice in a row.
        for (int i = frameCount - 2; i >= 1; --i)
            frameMap.push_back(i);
    }
    // From here frameCount counts the steps played, not the cells of the strip.
    if (!frameMap.empty())
        frameCount = int(frameMap.size());
    if (beginDelay > 0) {
        if (frameDelays.empty())
            frameDelays.resize(1, 0);
        frameDelays[0] = beginDelay;
    }
    // Applied after beginDelay, so with a single step the end delay wins. Zeros padded in here
    // become frameDelay in the loop below.
    if (endDelay > 0) {
        if (int(frameDelays.size()) < frameCount)
            frameDelays.resize(size_t(frameCount), 0);
        frameDelays[size_t(frameCount - 1)] = endDelay;
    }
    // Summed in 64 bits and held at the int32 limit: manifest delays may lie
    // near 2^31.
    int64_t total = 0;
    if (frameDelays.empty()) {
        total = int64_t(frameCount) * frameDelay;
    } else {
        frameDelays.resize(size_t(frameCount), 0);
        for (int& d : frameDelays) {
            if (d < 1)
                d = frameDelay;
            total += d;
        }
    }
    totalTime = int(std::min<int64_t>(total, INT32_MAX));
    if (!frameMap.empty())
        frameMap.resize(size_t(frameCount), 0);
}

// ---------------------------------------------------------------------------
// Lock

Image::Lock::Lock(Image* img, const Rect& r, int m) {
    Acquire(img, r, m);
}

Image::Lock::~Lock() {
    Release();
}

void Image::Lock::Acquire(Image* img, const Rect& r, int m) {
    image = img;
    mode = m;
    // Reset first, so that a null image or a root that cannot lock leaves pixels null and Release
    // has nothing to undo.
    rect = Rect();
    pixels = nullptr;
    pitch = 0;
    if (!img)
        return;
    Image* root = img;
    Rect moved = r;
    // A view at (8, 4) inside a view at (10, 0) turns the point (1, 1) into (19, 5) of the root.
    while (root->parent) {
        moved.x += root->offsetX;
        moved.y += root->offsetY;
        root = root->parent.get();
    }
    root->do_lock(*this, moved, m);
}

void Image::Lock::Release() {
    // Null pixels mean a lock that failed or was already released, so a second call does nothing.
    if (!pixels || !image)
        return;
    Image* root = image;
    while (root->parent)
        root = root->parent.get();
    root->do_unlock(*this);
    pixels = nullptr;
}

// ---------------------------------------------------------------------------
// Image

Image::Image() = default;

// The animation data is copied deeply. fromImageLink keeps its default of false, so the copy's
// destructor does not release a cache link.
Image::Image(const Image& other)
    : parent(other.parent), name(other.name), width(other.width), height(other.height),
      rows(other.rows), columns(other.columns),
      animInfo(other.animInfo ? std::make_unique<AnimationDescription>(*other.animInfo) : nullptr),
      lastGraphics(other.lastGraphics), premultipliedAlpha(other.premultipliedAlpha) {}

Image::~Image() {
    if (parent && fromImageLink)
        ImageLinkCache::Release(parent.get());
}

int Image::GetMemorySize() {
    if (parent)
        return int(sizeof(*this));
    return int(sizeof(*this) + name.size() + 1 + int64_t(4) * width * height);
}

bool Image::FillPolygon(const int*, int, const Rect*, const Color&, int, int, int) {
    return false;
}

void Image::do_lock(Lock&, const Rect&, int) {}
void Image::do_unlock(Lock&) {}

Color Image::do_get_pixel(int x, int y) {
    tavik::ProfileScope scope("Image:do_get_pixel");
    Color result(0, 0, 0, 0);
    Lock lock(this, Rect(x, y, 1, 1), LockRead);
    if (lock.pixels)
        result = Color(*lock.pixels);
    return result;
}

bool Image::HitTest(int x, int y) {
    return GetPixel(x, y).alpha > 0;
}

void Image::FillRect(const Rect&, const Color&, int) {}

// The outline spans width + 1 by height + 1 pixels. The sides skip both corner rows, so a
// translucent colour is not blended there twice: a 4 x 3 rectangle at (10, 10) fills rows 10 and
// 13, with sides in rows 11 and 12.
void Image::DrawRect(const Rect& r, const Color& color, int mode) {
    FillRect(Rect(r.x, r.y, r.width + 1, 1), color, mode);
    FillRect(Rect(r.x, r.y + r.height, r.width + 1, 1), color, mode);
    FillRect(Rect(r.x, r.y + 1, 1, r.height - 1), color, mode);
    FillRect(Rect(r.x + r.width, r.y + 1, 1, r.height - 1), color, mode);
}

void Image::ClearRect(const Rect&) {}
void Image::DrawLine(double, double, double, double, const Color&, int) {}
void Image::DrawLineAntialiased(double, double, double, double, const Color&, int) {}

void Image::FillSpans(Span* spans, int count, const Color& color, int mode) {
    for (int i = 0; i < count; ++i)
        FillRect(Rect(spans[i].x, spans[i].y, spans[i].width, 1), color, mode);
}

void Image::FillCoverageSpans(Span*, int, const Color&, int, const uint8_t*, int, int, int, int) {}
void Image::BlitImage(Image*, int, int, const Rect&, const Color&, int) {}
void Image::BlitImageF(Image*, float, float, const Rect&, const Rect&, const Color&, int) {}
void Image::BlitImageRotated(Image*, float, float, const Rect&, const Rect&, const Color&, int,
                             double, float, float) {}
void Image::BlitImageStretched(Image*, const Rect&, const Rect&, const Rect&, const Color&, int,
                               bool) {}
void Image::BlitImageMatrix(Image*, float, float, const Matrix3&, const Rect&, const Color&, int,
                            const Rect&, bool) {}
void Image::DrawTexturedTriangles(Image*, const TriangleVertex*, int, const Rect&, const Color&,
                                  int, float, float, bool) {}
void Image::DrawMesh(Image*, const TriangleVertex*, int, const Rect&, const Color&, int, float,
                     float, bool) {}
void Image::BlitImageMirrored(Image*, int, int, const Rect&, const Color&, int) {}
void Image::BlitImageStretchedMirrored(Image*, const Rect&, const Rect&, const Rect&, const Color&,
                                       int, bool) {}
void Image::Create(int, int) {}
bool Image::IsAvailable() {
    return true;
}
void Image::begin_draw() {}
void Image::end_draw() {}
IDirect3DTexture9* Image::GetRenderTargetTexture() {
    return nullptr;
}

Color Image::GetPixel(int x, int y) {
    Image* img = this;
    while (img->parent) {
        x += img->offsetX;
        y += img->offsetY;
        img = img->parent.get();
    }
    // The upper limit comes before the lower one, so a zero-width image ends at 0 instead of -1.
    if (x >= img->width)
        x = img->width - 1;
    if (x < 0)
        x = 0;
    if (y >= img->height)
        y = img->height - 1;
    if (y < 0)
        y = 0;
    return img->do_get_pixel(x, y);
}

bool Image::IsOpaqueAt(int x, int y) {
    Image* img = this;
    // The point is tested at every level on the way up, so a view reaching beyond its parent gives
    // false there.
    while (x >= 0 && x < img->width && y >= 0 && y < img->height) {
        if (!img->parent)
            return img->HitTest(x, y);
        x += img->offsetX;
        y += img->offsetY;
        img = img->parent.get();
    }
    return false;
}

void Image::SetView(const std::shared_ptr<Image>& p, const Rect& rect) {
    parent = p;
    offsetX = rect.x;
    offsetY = rect.y;
    subWidth = width = rect.width;
    subHeight = height = rect.height;
}

// Built on the first call and kept until the program ends; callers must not delete it.
Image* GetEmptyImage() {
    static Image empty;
    return &empty;
}

} // namespace Velk
