// The image kinds that draw through the Direct3D renderer instead of in
// software:
// - D3DImage: a memory image whose drawing lands in the device's current
//   render target (pictures loaded for display are of this kind);
// - RTImage: a D3DImage that is a render target of its own; drawing into it
//   switches the device to its texture, reading its pixels copies the
//   texture back to system memory;
// - D3dScreenImage: the screen. It has no pixels to read; when the logical
//   size differs from the client area it draws into an off-screen target
//   that the frame's end stretches onto the back buffer, centred with its
//   aspect kept (or filling the window).
// Every drawing operation goes to the renderer with the context that last
// drew into the image. Without a renderer (or device) they draw nothing.
// Main thread only.
#pragma once
#include <memory>

#include "platform/d3d9/d3d9.h"
#include "velk/graphics/MemoryImage.h"

namespace tavik::g::d3d {
class Device;
class Surface;
}

namespace Velk {

class D3DInterface;

// What a drawing bracket into a target of its own replaces: the viewport,
// render target 0 and the depth-stencil surface, put back at its end.
struct SavedTarget {
    D3DVIEWPORT9 viewport{};
    std::shared_ptr<tavik::g::d3d::Surface> renderTarget, depthStencil;

    // Saves the device's binding, then draws into target (no depth) with vp.
    void Switch(tavik::g::d3d::Device* device, IDirect3DSurface9* target, const D3DVIEWPORT9& vp);
    // Puts the saved binding back and lets go of it.
    void Restore(tavik::g::d3d::Device* device);
    void Reset() {
        renderTarget.reset();
        depthStencil.reset();
    }
};

// The drawing operations shared by the three kinds, over either base.
template <class Base>
class D3DDrawing : public Base {
public:
    using Base::Base;

    bool FillPolygon(const int* points, int count, const Rect* clip, const Color& color, int mode,
                     int offsetX, int offsetY) override;
    void FillRect(const Rect& rect, const Color& color, int mode) override;
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color,
                  int mode) override;
    void DrawLineAntialiased(double x1, double y1, double x2, double y2, const Color& color,
                             int mode) override;
    void BlitImage(Image* image, int x, int y, const Rect& src, const Color& color,
                   int mode) override;
    void BlitImageF(Image* image, float x, float y, const Rect& src, const Rect& clip,
                    const Color& color, int mode) override;
    void BlitImageRotated(Image* image, float x, float y, const Rect& src, const Rect& clip,
                          const Color& color, int mode, double angle, float centreX,
                          float centreY) override;
    void BlitImageStretched(Image* image, const Rect& dest, const Rect& src, const Rect& clip,
                            const Color& color, int mode, bool fastStretch) override;
    void BlitImageStretchedMirrored(Image* image, const Rect& dest, const Rect& src,
                                    const Rect& clip, const Color& color, int mode,
                                    bool fastStretch) override;
    void BlitImageMatrix(Image* image, float x, float y, const Matrix3& matrix, const Rect& clip,
                         const Color& color, int mode, const Rect& src, bool linearFilter) override;
    void BlitImageMirrored(Image* image, int x, int y, const Rect& src, const Color& color,
                           int mode) override;
    void DrawTexturedTriangles(Image* image, const TriangleVertex* vertices, int triangleCount,
                               const Rect& clip, const Color& color, int mode, float tx, float ty,
                               bool linearFilter) override;
    void DrawMesh(Image* image, const TriangleVertex* vertices, int triangleCount,
                  const Rect& clip, const Color& color, int mode, float tx, float ty,
                  bool linearFilter) override;

    D3DInterface* renderer = nullptr;

protected:
    // The renderer when it has a device; null otherwise.
    D3DInterface* Drawing() const;
    void Triangles(bool mesh, Image* image, const TriangleVertex* vertices, int triangleCount,
                   const Color& color, int mode, float tx, float ty, bool linearFilter);
};

class D3DImage : public D3DDrawing<MemoryImage> {
public:
    D3DImage(VelkAppBase* application, D3DInterface* renderer);
    ~D3DImage() override = default;
    void ReattachRenderer() override;
};

class RTImage : public D3DImage {
public:
    RTImage();
    explicit RTImage(D3DInterface* renderer);
    ~RTImage() override;

    void Create(int width, int height) override;
    bool IsAvailable() override;
    void begin_draw() override;
    void end_draw() override;
    IDirect3DTexture9* GetRenderTargetTexture() override { return targetTexture; }
    void do_lock(Lock& lock, const Rect& rect, int mode) override;
    void do_unlock(Lock& lock) override;
    Color do_get_pixel(int x, int y) override;
    void Clear() override;
    uint32_t* GetBits() override;
    // Drops every Direct3D resource (device loss); the next drawing makes a
    // new target.
    virtual void cleanup();

    void SetViewport(int x, int y, int width, int height, float minZ, float maxZ);
    bool IsClearPending() const { return clearPending; }
    // A target made by the next Create keeps no alpha, as the screen keeps
    // none: what is drawn into it is what the screen would show, and it is
    // shown again with a copy of its rows.
    void SetOpaque(bool on) { opaque = on; }

private:
    bool HasDevice() const;
    void ClearTarget();
    void ReleaseDrawingSurfaces();

    IDirect3DTexture9* targetTexture = nullptr;
    IDirect3DTexture9* readbackTexture = nullptr;
    IDirect3DSurface9* readbackSurface = nullptr;
    IDirect3DSurface9* targetSurface = nullptr;
    D3DVIEWPORT9 viewport{};
    SavedTarget saved;
    DWORD savedStates[5] = {};
    bool drawing = false;
    bool clearPending = false;
    bool opaque = false;
};

class D3dScreenImage : public D3DDrawing<Image> {
public:
    explicit D3dScreenImage(D3DInterface* renderer = nullptr);
    ~D3dScreenImage() override;

    bool FillPolygon(const int* points, int count, const Rect* clip, const Color& color, int mode,
                     int offsetX, int offsetY) override;
    void ClearRect(const Rect&) override {}
    void FillCoverageSpans(Span* spans, int count, const Color& color, int mode,
                           const uint8_t* coverage, int coverageX, int coverageY,
                           int coverageWidth, int coverageHeight) override;
    void Create(int width, int height) override;
    void begin_draw() override;
    void end_draw() override;

    void FinishFrame();
    void ReleaseResources();
    bool HasOffscreenTarget() const { return offscreenTexture != nullptr; }

    struct Placement {
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    bool fillWindow = false;
    Placement placement;
    int clientWidth = 0, clientHeight = 0;

private:
    IDirect3DTexture9* offscreenTexture = nullptr;
    IDirect3DSurface9* offscreenSurface = nullptr;
    D3DVIEWPORT9 viewport{};
    SavedTarget saved;
    bool drawing = false;
};

} // namespace Velk
