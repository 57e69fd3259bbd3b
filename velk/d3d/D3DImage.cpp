/*
 * Passes the drawing calls of images on to the Direct3D renderer, and runs the render targets that
 * images and the screen draw into. A blit first resolves its source to a memory image and a
 * rectangle, then hands both over with the image's graphics. Drawing into a target happens between
 * begin_draw and end_draw: the first saves the device's current target and viewport and binds its
 * own, the second puts them back. Reading a target copies it through a system-memory texture into
 * the image's bits. A screen image whose size differs from the window draws offscreen, and
 * FinishFrame stretches the result onto the back buffer.
 */
#include "velk/d3d/D3DImage.h"

#include <algorithm>

#include "g/d3d/Device.h"
#include "g/d3d/ExcD3d.h"
#include "g/d3d/Surface.h"
#include "t/Profiler.h"
#include "velk/app/VelkAppBase.h"
#include "velk/d3d/D3DInterface.h"
#include "velk/d3d/TextureData.h"
#include "velk/graphics/Graphics.h"

namespace Velk {

namespace {

constexpr DWORD kOn = 1, kOff = 0;

// A texture of the device, or null when it cannot be made.
IDirect3DTexture9* MakeTexture(tavik::g::d3d::Device* d, int w, int h, D3DFORMAT f, DWORD usage,
                               D3DPOOL pool) {
    // Bad sizes are refused before the conversion to unsigned, which would turn -1 into a huge
    // texture. A Direct3D exception also becomes null, so callers need to test just the pointer.
    if (w <= 0 || h <= 0)
        return nullptr;
    try {
        return d->create_direct3d_texture(uint32_t(w), uint32_t(h), f, 1, usage, pool);
    } catch (const tavik::g::d3d::ExcD3d&) {
        return nullptr;
    }
}

// GetSurfaceLevel adds a reference, so whoever receives the surface must release it. A null
// texture gives a null surface.
IDirect3DSurface9* LevelZero(IDirect3DTexture9* t) {
    IDirect3DSurface9* s = nullptr;
    if (t && t->GetSurfaceLevel(0, &s) < 0)
        s = nullptr;
    return s;
}

// Takes the pointer by reference and clears it, so a second call does nothing and the null tests
// elsewhere stay true.
template <class T>
void ReleaseAndNull(T*& p) {
    if (p)
        p->Release();
    p = nullptr;
}

// Texture-coordinate mapping of a view into its parent; (0, 0, 1, 1) for a
// whole image.
void ViewMapping(const Image* image, float& uOffset, float& vOffset, float& uScale,
                 float& vScale) {
    // A view 100 wide at offset 50 in a parent 200 wide gives offset 0.25 and scale 0.5, so its
    // coordinates 0 to 1 become 0.25 to 0.75 of the parent. The size checks keep the divisions
    // from meeting zero.
    if (image && image->parent && image->parent->width > 0 && image->parent->height > 0) {
        const float pw = float(image->parent->width), ph = float(image->parent->height);
        uOffset = float(image->offsetX) / pw;
        vOffset = float(image->offsetY) / ph;
        uScale = float(image->width) / pw;
        vScale = float(image->height) / ph;
    } else {
        uOffset = vOffset = 0;
        uScale = vScale = 1;
    }
}

// Matched by index with kTargetValues and with the savedStates array of RTImage, so the order and
// the count of 5 must stay the same in all of them.
constexpr D3DRENDERSTATETYPE kTargetStates[5] = {D3DRS_SEPARATEALPHABLENDENABLE,
                                                 D3DRS_BLENDOPALPHA, D3DRS_DESTBLENDALPHA,
                                                 D3DRS_SRCBLENDALPHA, D3DRS_BLENDOP};
constexpr DWORD kTargetValues[5] = {kOn, D3DBLENDOP_ADD, D3DBLEND_INVSRCALPHA, D3DBLEND_ONE,
                                    D3DBLENDOP_ADD};

void SetState(tavik::g::d3d::Device* d, D3DRENDERSTATETYPE s, DWORD v) {
    if (d->render_state(s) != v)
        d->set_render_state(s, v);
}

} // namespace

// The old state has to be read before the new target is set. The null depth surface means drawing
// into the target runs without a depth buffer.
void SavedTarget::Switch(tavik::g::d3d::Device* d, IDirect3DSurface9* target,
                         const D3DVIEWPORT9& vp) {
    d->get_viewport(viewport);
    renderTarget = d->get_render_target(0);
    depthStencil = d->get_depth_stencil_surface();
    d->set_render_target(target, static_cast<IDirect3DSurface9*>(nullptr));
    // Set after the target, because Direct3D resets the viewport to the full surface whenever
    // render target 0 changes.
    d->set_viewport(vp);
}

// Needs an earlier Switch whose saved values are still held. The viewport again follows the
// target, and the final Reset lets go of the saved surfaces.
void SavedTarget::Restore(tavik::g::d3d::Device* d) {
    d->set_render_target(renderTarget.get(), depthStencil.get());
    d->set_viewport(viewport);
    Reset();
}

// ------------------------------------------------------------------ shared drawing

template <class Base>
D3DInterface* D3DDrawing<Base>::Drawing() const {
    // One test covers both a missing renderer and a renderer without a device, so the drawing
    // methods below just check for null.
    return renderer && renderer->GetD3DDevice() ? renderer : nullptr;
}

template <class Base>
bool D3DDrawing<Base>::FillPolygon(const int* points, int count, const Rect* clip,
                                   const Color& color, int mode, int offsetX, int offsetY) {
    D3DInterface* r = Drawing();
    // False tells the caller that nothing was drawn. True means that the polygon was passed on,
    // not that any pixel changed.
    if (!r)
        return false;
    r->FillPolygon(points, count, clip, color, mode, offsetX, offsetY, this->GetGraphics());
    return true;
}

template <class Base>
void D3DDrawing<Base>::FillRect(const Rect& rect, const Color& color, int mode) {
    if (D3DInterface* r = Drawing())
        r->FillRect(rect, color, mode, this->GetGraphics());
}

template <class Base>
void D3DDrawing<Base>::DrawLine(double x1, double y1, double x2, double y2, const Color& color,
                                int mode) {
    if (D3DInterface* r = Drawing())
        r->DrawLine(x1, y1, x2, y2, color, mode, this->GetGraphics());
}

template <class Base>
void D3DDrawing<Base>::DrawLineAntialiased(double x1, double y1, double x2, double y2,
                                           const Color& color, int mode) {
    // Draws the same plain line as DrawLine, without smoothing.
    DrawLine(x1, y1, x2, y2, color, mode);
}

template <class Base>
void D3DDrawing<Base>::BlitImage(Image* image, int x, int y, const Rect& source,
                                 const Color& color, int mode) {
    D3DInterface* r = Drawing();
    // ResolveSource works on a copy of the caller's rectangle, and from there on src counts, not
    // source.
    Rect src = source;
    MemoryImage* m = r ? ResolveSource(image, src) : nullptr;
    if (!m)
        return;
    // The blit is unscaled, so clipping to this image is done by trimming the rectangles, and the
    // renderer needs no clip of its own.
    const Rect dest = Rect(x, y, src.width, src.height).Intersection(Rect(0, 0, this->width, this->height));
    if (dest.width <= 0 || dest.height <= 0)
        return;
    // The source start moves by as much as the destination was trimmed. At x = -10 with a source
    // from 0 and 50 wide, dest starts at 0, and cut starts at 10 and is 40 wide.
    const Rect cut(src.x + (dest.x - x), src.y + (dest.y - y), dest.width, dest.height);
    r->BlitImage(m, float(dest.x), float(dest.y), cut, color, mode, this->GetGraphics(), false);
}

template <class Base>
void D3DDrawing<Base>::BlitImageF(Image* image, float x, float y, const Rect& source,
                                  const Rect& clip, const Color& color, int mode) {
    D3DInterface* r = Drawing();
    Rect src = source;
    MemoryImage* m = r ? ResolveSource(image, src) : nullptr;
    if (!m)
        return;
    const FRect box(x, y, src.width, src.height);
    const FRect in = box.Intersection(FRect(clip));
    // A box wholly inside the clip takes the plain blit, which skips the corner tests. One that
    // overlaps partly goes through the clipped path, and one with no overlap is dropped.
    if (in.width == box.width && in.height == box.height && in.x == box.x && in.y == box.y)
        r->BlitImage(m, x, y, src, color, mode, this->GetGraphics(), true);
    else if (in.width != 0 && in.height != 0)
        r->BlitImageF(m, x, y, src, clip, color, mode, this->GetGraphics());
}

template <class Base>
void D3DDrawing<Base>::BlitImageRotated(Image* image, float x, float y, const Rect& source,
                                        const Rect& clip, const Color& color, int mode,
                                        double angle, float centreX, float centreY) {
    D3DInterface* r = Drawing();
    Rect src = source;
    // The source is resolved only when there is a device, and a null result draws nothing. The
    // stretched, matrix and mirrored blits below follow the same pattern.
    if (MemoryImage* m = r ? ResolveSource(image, src) : nullptr)
        r->BlitImageRotated(m, x, y, clip, color, mode, angle, centreX, centreY, src,
                            this->GetGraphics());
}

template <class Base>
void D3DDrawing<Base>::BlitImageStretched(Image* image, const Rect& dest, const Rect& source,
                                          const Rect& clip, const Color& color, int mode,
                                          bool fastStretch) {
    D3DInterface* r = Drawing();
    Rect src = source;
    if (MemoryImage* m = r ? ResolveSource(image, src) : nullptr)
        r->BlitImageStretched(m, dest, src, clip, color, mode, fastStretch, this->GetGraphics(),
                              false);
}

template <class Base>
void D3DDrawing<Base>::BlitImageStretchedMirrored(Image* image, const Rect& dest,
                                                  const Rect& source, const Rect& clip,
                                                  const Color& color, int mode, bool fastStretch) {
    D3DInterface* r = Drawing();
    Rect src = source;
    if (MemoryImage* m = r ? ResolveSource(image, src) : nullptr)
        r->BlitImageStretched(m, dest, src, clip, color, mode, fastStretch, this->GetGraphics(),
                              true);
}

template <class Base>
void D3DDrawing<Base>::BlitImageMatrix(Image* image, float x, float y, const Matrix3& matrix,
                                       const Rect& clip, const Color& color, int mode,
                                       const Rect& source, bool linearFilter) {
    D3DInterface* r = Drawing();
    Rect src = source;
    if (MemoryImage* m = r ? ResolveSource(image, src) : nullptr)
        r->BlitImageMatrix(m, &clip, color, mode, src, matrix, linearFilter, this->GetGraphics(), x,
                           y, true);
}

template <class Base>
void D3DDrawing<Base>::BlitImageMirrored(Image* image, int x, int y, const Rect& source,
                                         const Color& color, int mode) {
    D3DInterface* r = Drawing();
    Rect src = source;
    // Point filtering is enough here, since a flip at whole positions maps pixels one to one. No
    // clip rectangle is passed.
    if (MemoryImage* m = r ? ResolveSource(image, src) : nullptr)
        r->BlitImageMirrored(m, float(x), float(y), src, color, mode, this->GetGraphics(), false);
}

template <class Base>
void D3DDrawing<Base>::Triangles(bool mesh, Image* image, const TriangleVertex* vertices,
                                 int triangleCount, const Color& color, int mode, float tx,
                                 float ty, bool linearFilter) {
    D3DInterface* r = Drawing();
    if (!r)
        return;
    D3DInterface::Mapping mp;
    // The mapping is taken from the image as the caller gave it, so coordinates of a view select
    // its part of the parent.
    ViewMapping(image, mp.uOffset, mp.vOffset, mp.uScale, mp.vScale);
    // Triangles carry their own texture coordinates, so the rectangle from ResolveSource is thrown
    // away.
    Rect unused;
    MemoryImage* m = nullptr;
    // A null image is allowed and gives triangles filled with their colours. An image that cannot
    // be resolved stops the draw instead of falling back to that.
    if (image) {
        m = ResolveSource(image, unused);
        if (!m)
            return;
    }
    Graphics* g = this->GetGraphics();
    if (g && g->textureImage) {
        ViewMapping(g->textureImage, mp.uOffset2, mp.vOffset2, mp.uScale2, mp.vScale2);
        if (g->textureImage->parent)
            g->textureImage = g->textureImage->parent.get();
    }
    if (mesh)
        r->DrawMesh(vertices, triangleCount, color, mode, m, g, tx, ty, linearFilter, mp);
    else
        r->DrawTexturedTriangles(vertices, triangleCount, color, mode, m, g, tx, ty, linearFilter,
                                 mp);
}

template <class Base>
void D3DDrawing<Base>::DrawTexturedTriangles(Image* image, const TriangleVertex* vertices,
                                             int triangleCount, const Rect&, const Color& color,
                                             int mode, float tx, float ty, bool linearFilter) {
    Triangles(false, image, vertices, triangleCount, color, mode, tx, ty, linearFilter);
}

template <class Base>
void D3DDrawing<Base>::DrawMesh(Image* image, const TriangleVertex* vertices, int triangleCount,
                                const Rect&, const Color& color, int mode, float tx, float ty,
                                bool linearFilter) {
    Triangles(true, image, vertices, triangleCount, color, mode, tx, ty, linearFilter);
}

// The template bodies live here, so these two instantiations supply the code for other files. A
// further base class needs its own line.
template class D3DDrawing<MemoryImage>;
template class D3DDrawing<Image>;

// ------------------------------------------------------------------ D3DImage

D3DImage::D3DImage(VelkAppBase* application, D3DInterface* r) : D3DDrawing<MemoryImage>(application) {
    // Assigned in the body because the member belongs to a base class and cannot appear in the
    // initialiser list.
    renderer = r;
}

// Takes the application's current renderer. Without an application it becomes null, and the
// drawing methods then do nothing.
void D3DImage::ReattachRenderer() { renderer = app ? app->mD3DInterface : nullptr; }

// ------------------------------------------------------------------ RTImage

RTImage::RTImage() : D3DImage(gVelkApp, gVelkApp ? gVelkApp->mD3DInterface : nullptr) {
    // Alpha blending onto a cleared target leaves colours already multiplied by their alpha. The
    // flag makes a later white blit use them as they are, not scale them again.
    premultipliedAlpha = true;
}

RTImage::RTImage(D3DInterface* r) : D3DImage(gVelkApp, r) { premultipliedAlpha = true; }

// The device resources go first, then the image leaves the renderer's list, which would otherwise
// keep a pointer to a destroyed object.
RTImage::~RTImage() {
    cleanup();
    if (renderer)
        renderer->RemoveRenderTargetImage(this);
}

bool RTImage::HasDevice() const { return renderer && renderer->GetD3DDevice(); }

void RTImage::Create(int w, int h) {
    tavik::ProfileScope scope("RTImage:Create");
    if (!HasDevice())
        return;
    // Remaking an existing target releases its surfaces and drops the texture data built for the
    // old contents and size.
    if (targetTexture) {
        cleanup();
        delete textureData;
        textureData = nullptr;
    }
    width = w;
    height = h;
    // An opaque image gets the format without alpha. The same choice is made for the readback
    // texture in do_lock, as the two must match.
    targetTexture = MakeTexture(renderer->GetDevice(), w, h, opaque ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8,
                                D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    // Negative sizes are held at 0, since the conversion to DWORD would wrap them to huge values.
    viewport = D3DVIEWPORT9{0, 0, DWORD(std::max(0, w)), DWORD(std::max(0, h)), 0.f, 1.f};
    MemoryImage::Create(w, h);
    // The target is listed with the renderer only if its texture was made; on failure the image
    // still has its memory side.
    if (targetTexture)
        renderer->AddRenderTargetImage(this);
    // The qualified call gets the memory buffer alone. RTImage's own GetBits would read back from
    // the target that was just made.
    MemoryImage::GetBits();
}

bool RTImage::IsAvailable() { return targetTexture != nullptr; }

void RTImage::SetViewport(int x, int y, int w, int h, float minZ, float maxZ) {
    if (!HasDevice() || !targetTexture)
        return;
    // The viewport is stored as well as set, because begin_draw applies the stored one. Create
    // puts it back to the full image.
    viewport = D3DVIEWPORT9{DWORD(x), DWORD(y), DWORD(w), DWORD(h), minZ, maxZ};
    renderer->GetDevice()->set_viewport(viewport);
}

void RTImage::ClearTarget() {
    // Fills with transparent black whatever target is bound, within its viewport, so callers make
    // sure it is this one. Only the colour target is named, as no depth surface is bound while
    // drawing here.
    renderer->GetDevice()->clear(0, nullptr, D3DCLEAR_TARGET, 0, 0, 1.0f);
}

void RTImage::begin_draw() {
    tavik::ProfileScope scope("RTImage:begin_draw");
    // A second begin is ignored. It would otherwise save this image's own surface as the target to
    // return to.
    if (!HasDevice() || drawing)
        return;
    // The target is made on first use, or again after cleanup, from the size the image already
    // has.
    if (!targetTexture)
        Create(width, height);
    if (!targetTexture)
        return;
    tavik::g::d3d::Device* d = renderer->GetDevice();
    // The reference taken here is held until end_draw or cleanup releases it.
    targetSurface = LevelZero(targetTexture);
    if (!targetSurface)
        return;
    saved.Switch(d, targetSurface, viewport);
    drawing = true;
    renderer->ApplyGraphicsState(GetGraphics());
    renderer->EnterScene();
    // A clear asked for while this target was not bound is carried out now, before the first draw.
    if (clearPending) {
        ClearTarget();
        clearPending = false;
    }
    for (int i = 0; i < 5; ++i) {
        // The old value is read before it is replaced, and end_draw writes it back from the same
        // index.
        savedStates[i] = d->render_state(kTargetStates[i]);
        SetState(d, kTargetStates[i], kTargetValues[i]);
    }
}

void RTImage::end_draw() {
    tavik::ProfileScope scope("RTImage:end_draw");
    if (!HasDevice() || !drawing)
        return;
    tavik::g::d3d::Device* d = renderer->GetDevice();
    // Undoes begin_draw: the five states first, then the scene, then the old target. The saved
    // target must be restored before ReleaseDrawingSurfaces, which resets it.
    for (int i = 0; i < 5; ++i)
        SetState(d, kTargetStates[i], savedStates[i]);
    renderer->LeaveScene();
    saved.Restore(d);
    ReleaseDrawingSurfaces();
    drawing = false;
    // Copies of the pixels made before this point are out of date, so the image is marked as
    // changed.
    BitsChanged();
}

void RTImage::ReleaseDrawingSurfaces() {
    ReleaseAndNull(targetSurface);
    saved.Reset();
}

// Copies the target into a system-memory texture and locks the wanted part. Null pixels in the
// lock mean failure, so they are cleared before the first return.
void RTImage::do_lock(Lock& lock, const Rect& rect, int mode) {
    tavik::ProfileScope scope("RTImage:do_lock");
    lock.rect = rect;
    lock.mode = mode;
    lock.pixels = nullptr;
    lock.pitch = 0;
    // A readback surface that is still set means a lock is open, so a second one fails until
    // do_unlock.
    if (!HasDevice() || !targetTexture || readbackSurface)
        return;
    tavik::g::d3d::Device* d = renderer->GetDevice();
    // Made once and kept for later locks. GetRenderTargetData needs a system-memory surface with
    // the size and format of the target.
    if (!readbackTexture)
        readbackTexture = MakeTexture(d, width, height, opaque ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8, 0, D3DPOOL_SYSTEMMEM);
    if (!readbackTexture)
        return;
    IDirect3DSurface9* target = LevelZero(targetTexture);
    readbackSurface = LevelZero(readbackTexture);
    if (target && readbackSurface) {
        {
            tavik::ProfileScope copy("RTImage:do_lock:CopyRects");
            d->get_device()->GetRenderTargetData(target, readbackSurface);
        }
        tavik::ProfileScope lockScope("RTImage:do_lock:LockRect");
        // A RECT holds exclusive ends, not sizes: x 10, y 20, 30 wide and 40 high becomes 10, 20,
        // 40, 60.
        const RECT r{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
        D3DLOCKED_RECT locked{0, nullptr};
        // The lock is read-only and on the copy, so writing through these pixels would not change
        // the target.
        if (readbackSurface->LockRect(&locked, &r, D3DLOCK_READONLY) >= 0 && locked.pBits) {
            lock.pixels = static_cast<uint32_t*>(locked.pBits);
            lock.pitch = locked.Pitch;
        }
    }
    // The target surface was needed just for the copy. The readback surface stays until do_unlock,
    // but after a failed lock it goes at once, or later locks would be refused.
    ReleaseAndNull(target);
    if (!lock.pixels)
        ReleaseAndNull(readbackSurface);
}

void RTImage::do_unlock(Lock& lock) {
    // The pixel test keeps a lock that failed from closing the one that holds the surface.
    if (readbackSurface && lock.pixels) {
        readbackSurface->UnlockRect();
        ReleaseAndNull(readbackSurface);
    }
}

Color RTImage::do_get_pixel(int x, int y) { return Image::do_get_pixel(x, y); }

uint32_t* RTImage::GetBits() {
    tavik::ProfileScope scope("RTImage:GetBits");
    uint32_t* bits = MemoryImage::GetBits();
    // Without a device, a target or a buffer there is nothing to read back, and the memory image's
    // own bits are returned as they are.
    if (!HasDevice() || !targetTexture || !bits)
        return bits;
    Lock lock(this, Rect(0, 0, width, height), LockRead);
    if (lock.pixels) {
        const auto* row = reinterpret_cast<const uint8_t*>(lock.pixels);
        // Rows are copied one at a time because the pitch, in bytes, may exceed the row: with
        // width 100, 400 bytes are copied even if rows lie 512 apart. If the lock failed, the bits
        // keep their earlier contents.
        for (int y = 0; y < height; ++y)
            std::memcpy(bits + size_t(y) * size_t(width), row + size_t(y) * size_t(lock.pitch),
                        size_t(width) * 4);
    }
    return bits;
}

void RTImage::Clear() {
    if (drawing && targetSurface && HasDevice()) {
        // The drawing flag alone is not enough, since another target may have been bound in the
        // meantime and would be cleared instead. In that case the clear waits for the next
        // begin_draw.
        auto current = renderer->GetDevice()->get_render_target(0);
        if (current && current->surface() == targetSurface) {
            ClearTarget();
            BitsChanged();
            return;
        }
    }
    clearPending = true;
}

// Can be called repeatedly, as each pointer is cleared on release. It does not put back the
// device's old target; it only lets go of it. Resources in the default pool must be gone before a
// device reset.
void RTImage::cleanup() {
    tavik::ProfileScope scope("RTImage:cleanup");
    // Outside do_lock a readback surface exists only while it is locked, so it is unlocked before
    // its release.
    if (readbackSurface)
        CheckDXError(readbackSurface->UnlockRect(), "RTImage::cleanup UnlockRect");
    ReleaseDrawingSurfaces();
    drawing = false;
    ReleaseAndNull(readbackSurface);
    ReleaseAndNull(readbackTexture);
    ReleaseAndNull(targetTexture);
}

// ------------------------------------------------------------------ D3dScreenImage

D3dScreenImage::D3dScreenImage(D3DInterface* r) { renderer = r; }

D3dScreenImage::~D3dScreenImage() { ReleaseResources(); }

bool D3dScreenImage::FillPolygon(const int* points, int count, const Rect* clip,
                                 const Color& color, int mode, int offsetX, int offsetY) {
    // The base's result is dropped and true returned, so the caller takes the polygon as handled
    // even when there was no device.
    D3DDrawing<Image>::FillPolygon(points, count, clip, color, mode, offsetX, offsetY);
    return true;
}

// Fills the spans in a temporary memory image the size of their bounding box, then blits that to
// the screen. The caller's spans are changed: afterwards they count from the corner of the box.
void D3dScreenImage::FillCoverageSpans(Span* spans, int count, const Color& color, int mode,
                                       const uint8_t* coverage, int coverageX, int coverageY,
                                       int coverageWidth, int coverageHeight) {
    if (count <= 0 || !spans)
        return;
    // The right and bottom bounds are the last pixels included, so x = 5 with width 3 ends at 7.
    int left = spans[0].x, right = spans[0].x + spans[0].width - 1;
    int top = spans[0].y, bottom = spans[0].y;
    for (int i = 1; i < count; ++i) {
        left = std::min(left, spans[i].x);
        right = std::max(right, spans[i].x + spans[i].width - 1);
        top = std::min(top, spans[i].y);
        bottom = std::max(bottom, spans[i].y);
    }
    for (int i = 0; i < count; ++i) {
        spans[i].x -= left;
        spans[i].y -= top;
    }
    // One is added because both bounds are inclusive: left 5 and right 14 give a width of 10.
    const int w = right - left + 1, h = bottom - top + 1;
    if (w <= 0 || h <= 0)
        return;
    MemoryImage temp(gVelkApp);
    temp.Create(w, h);
    // The coverage origin moves by the same amount as the spans, so each pixel still meets its own
    // coverage value.
    temp.FillCoverageSpans(spans, count, color, mode, coverage, coverageX - left, coverageY - top,
                           coverageWidth, coverageHeight);
    // The span colour is already in the temporary image, so it is blitted with white, which leaves
    // it unchanged.
    BlitImage(&temp, left, top, Rect(0, 0, w, h), Color(255, 255, 255, 255), mode);
    // The blit hands the temporary to the renderer, so it must be taken out again before it is
    // destroyed at the end of this method.
    if (renderer)
        renderer->RemoveMemoryImage(&temp);
}

void D3dScreenImage::Create(int w, int h) {
    width = w;
    height = h;
    clientWidth = renderer ? renderer->GetClientWidth() : w;
    clientHeight = renderer ? renderer->GetClientHeight() : h;
    // Filling the window ignores the proportions. Empty sizes come here too, because the scale
    // below divides by them.
    if (fillWindow || w <= 0 || h <= 0) {
        placement = {0, 0, clientWidth, clientHeight};
        return;
    }
    // The smaller ratio lets the whole image fit with its proportions kept. For 800 by 600 in 1920
    // by 1080 it is 1.8, which gives 1440 by 1080 at left 240, top 0, with equal bars at the
    // sides.
    const float scale = std::min(float(clientHeight) / float(h), float(clientWidth) / float(w));
    const int pw = int(float(w) * scale + 0.5f), ph = int(float(h) * scale + 0.5f);
    const int left = (clientWidth - pw) / 2, top = (clientHeight - ph) / 2;
    placement = {left, top, left + pw, top + ph};
}

void D3dScreenImage::begin_draw() {
    if (!renderer || !renderer->GetD3DDevice() || drawing)
        return;
    tavik::g::d3d::Device* d = renderer->GetDevice();
    // An image as large as the client area gets no offscreen texture. This method then returns
    // with drawing still false, and draws go to the target already bound.
    if (!offscreenTexture &&
        (width != renderer->GetClientWidth() || height != renderer->GetClientHeight())) {
        offscreenTexture = MakeTexture(d, width, height, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                       D3DPOOL_DEFAULT);
        viewport = D3DVIEWPORT9{0, 0, DWORD(width), DWORD(height), 0.f, 1.f};
    }
    if (!offscreenTexture)
        return;
    offscreenSurface = LevelZero(offscreenTexture);
    if (!offscreenSurface)
        return;
    // Works like RTImage's begin_draw, but without a pending clear and without changing the alpha
    // blend states.
    saved.Switch(d, offscreenSurface, viewport);
    drawing = true;
    renderer->ApplyGraphicsState(GetGraphics());
    renderer->EnterScene();
}

void D3dScreenImage::end_draw() {
    if (!drawing || !renderer || !renderer->GetD3DDevice())
        return;
    // Restores the window's target before the offscreen surface is released, so the device is not
    // left on a surface given up here.
    saved.Restore(renderer->GetDevice());
    ReleaseAndNull(offscreenSurface);
    drawing = false;
    renderer->LeaveScene();
}

void D3dScreenImage::FinishFrame() {
    // Without an offscreen texture the frame was drawn directly and there is nothing to stretch.
    if (!offscreenTexture || !renderer || !renderer->GetD3DDevice())
        return;
    // A context still drawing into the target gives the back buffer back
    // first: the frame ends here.
    end_draw();
    tavik::g::d3d::Device* d = renderer->GetDevice();
    IDirect3DSurface9* source = LevelZero(offscreenTexture);
    IDirect3DSurface9* back = nullptr;
    // With the old target restored, this is the back buffer. The call adds a reference, which is
    // released below.
    d->get_device()->GetRenderTarget(0, &back);
    if (source && back) {
        const RECT to{placement.left, placement.top, placement.right, placement.bottom};
        // The null source rectangle means the whole offscreen image. Only the placement area is
        // written, so any bars around it keep what the back buffer held.
        CheckDXError(d->get_device()->StretchRect(source, nullptr, back, &to, D3DTEXF_LINEAR),
                     "StretchRect");
    }
    ReleaseAndNull(source);
    ReleaseAndNull(back);
}

// Lets go of the saved target without binding it again. The texture is in the default pool, so
// this must happen before the device is reset.
void D3dScreenImage::ReleaseResources() {
    ReleaseAndNull(offscreenSurface);
    saved.Reset();
    drawing = false;
    ReleaseAndNull(offscreenTexture);
}

} // namespace Velk
