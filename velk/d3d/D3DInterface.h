// The framework's Direct3D 9 renderer. It owns the device of the graphics
// library, the screen image that stands for the back buffer, the set of
// memory images that hold texture pieces, the set of render-target images
// and the cursor drawer. It brackets a frame's drawing in one scene that
// the first draw opens, applies a drawing context's state before each draw
// (every state only when the device's cache differs), presents the frame,
// frees textures not drawn for 50 frames and gives up all video memory when
// the device is lost. Drawing runs on the main thread; the image sets and
// the cursor drawer are guarded by the application's renderer lock, so an
// image deleted on a loader thread leaves the sets safely.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "velk/d3d/VertexList.h"
#include "velk/graphics/Color.h"
#include "velk/graphics/Image.h"

namespace tavik::g::d3d {
class Device;
}

namespace Velk {

class BaseCursorDrawer;
class DirtyAreas;
class D3dScreenImage;
class Graphics;
class Image;
class Matrix3;
class MemoryImage;
class KeptDrawing;
class RTImage;
class TextRunCache;
class TextureData;
class VelkAppBase;

// Process-wide texture limits the interface reads from the device's caps;
// the texture pieces are cut to them.
struct TextureLimits {
    int maxWidth = 64, maxHeight = 64;
    int minWidth = 64, minHeight = 64;
    int maxAspect = 1;
    bool powerOfTwo = false;
    // Bit value 1 A8R8G8B8, 2 A4R4G4B4, 4 R5G6B5.
    int formatsMask = 0;
    // Whether sampler 0 filters linearly right now.
    bool currentFilter = false;
};
extern TextureLimits gTextureLimits;

// False for a success code. Otherwise records text + ": " + the result's
// name as the last error, writes it to the registry value
// "Test3D\RuntimeError" and to the log channel "CheckDXError", and answers
// true.
bool CheckDXError(HRESULT hr, const char* text);
std::string GetLastDXErrorText();
HRESULT GetLastDXError();

class D3DInterface {
public:
    explicit D3DInterface(VelkAppBase* app);
    D3DInterface(const D3DInterface&) = delete;
    D3DInterface& operator=(const D3DInterface&) = delete;
    virtual ~D3DInterface();

    // ---- device
    bool InitFromWindow(HWND window, bool windowed);
    bool InitDevice();
    void UpdateViewport();
    void ReleaseDevice();
    void ResetDirect3D();

    // ---- frame
    bool PrepareDraw(Graphics* g);
    bool ApplyGraphicsState(Graphics* g);
    void EnterScene();
    void LeaveScene();
    bool Present();
    bool DrawCursorAndPresent();
    // Whether a frame may draw and present only parts of the screen over
    // the last one: the game fills the window unscaled and the cursor drawn
    // into it (if any) tells its area.
    bool CanKeepFrame();
    // A frame is about to draw these areas of the screen image (or all of
    // it): the clear a frame starts with covers only them, and the next
    // Present shows only them.
    void BeginFrame(const DirtyAreas& areas);
    // A partial frame is about to draw one of its parts, whole: cleared
    // first, so that parts may overlap.
    void BeginPart(const Rect& part);
    // Where the cursor was drawn into the last presented frame (empty when
    // none was).
    Rect DrawnCursorArea();

    // ---- images and textures
    bool PrepareImageTexture(MemoryImage* image);
    void RemoveMemoryImage(MemoryImage* image);
    void PurgeUnusedTextures();
    int GetTextureMemorySize();
    // The runs of text this renderer draws from pictures (made on first use).
    TextRunCache& TextRuns();
    // Drawings kept as pictures of this renderer: let go with it.
    void AddKeptDrawing(KeptDrawing* drawing) { keptDrawings.insert(drawing); }
    void RemoveKeptDrawing(KeptDrawing* drawing) { keptDrawings.erase(drawing); }
    void AddRenderTargetImage(RTImage* image);
    void RemoveRenderTargetImage(RTImage* image);
    void OnDeviceLost();
    // What a device loss releases, on purpose: every textured image and
    // render target gives up its texture (re-made from memory pixels when
    // next drawn) and the screen image its surface.
    void ReleaseDeviceObjects() { OnDeviceLost(); }
    static void CopyImageToTexture(IDirect3DTexture9* texture, MemoryImage* image, int x, int y,
                                   int width, int height, int pixelFormat);

    // ---- drawing (into the device's current render target)
    void BlitImage(MemoryImage* image, float x, float y, const Rect& src, const Color& color,
                   int mode, Graphics* g, bool linearFilter);
    void BlitImageF(MemoryImage* image, float x, float y, const Rect& src, const Rect& clip,
                    const Color& color, int mode, Graphics* g);
    void BlitImageMirrored(MemoryImage* image, float x, float y, const Rect& src,
                           const Color& color, int mode, Graphics* g, bool linearFilter);
    void BlitImageStretched(MemoryImage* image, const Rect& dest, const Rect& src,
                            const Rect& clip, const Color& color, int mode, bool fastStretch,
                            Graphics* g, bool mirror);
    void BlitImageRotated(MemoryImage* image, float x, float y, const Rect& clip,
                          const Color& color, int mode, double angle, float centerX,
                          float centerY, const Rect& src, Graphics* g);
    bool BlitImageMatrix(MemoryImage* image, const Rect* clip, const Color& color, int mode,
                         const Rect& src, const Matrix3& m, bool linearFilter, Graphics* g,
                         float offsetX, float offsetY, bool centred);
    void FillRect(const Rect& r, const Color& color, int mode, Graphics* g);
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int mode,
                  Graphics* g);
    void FillPolygon(const int* points, int count, const Rect* clip, const Color& color, int mode,
                     int offsetX, int offsetY, Graphics* g);
    // Texture coordinates run 0..1 over the drawn image; the mapping puts
    // them into the root image (offset, scale) for stage 0 and stage 1.
    struct Mapping {
        float uOffset = 0, vOffset = 0, uScale = 1, vScale = 1;
        float uOffset2 = 0, vOffset2 = 0, uScale2 = 1, vScale2 = 1;
    };
    void DrawTexturedTriangles(const TriangleVertex* v, int triangles, const Color& color, int mode,
                               MemoryImage* image, Graphics* g, float tx, float ty,
                               bool linearFilter, const Mapping& mapping);
    void DrawMesh(const TriangleVertex* v, int triangles, const Color& color, int mode,
                  MemoryImage* image, Graphics* g, float tx, float ty, bool linearFilter,
                  const Mapping& mapping);
    void SetupDrawMode(int mode, const Color& color, Image* image, Graphics* g);
    static void SetLinearFilter(tavik::g::d3d::Device* device, bool on);

    // ---- cursor
    void SetCursorPos(int x, int y);
    int GetCursorX() const { return cursorX.load(std::memory_order_relaxed); }
    int GetCursorY() const { return cursorY.load(std::memory_order_relaxed); }
    bool SetCursorDrawer(const std::shared_ptr<BaseCursorDrawer>& drawer);
    // The drawer that draws the cursor now, or null; for comparison only.
    const BaseCursorDrawer* CursorDrawerInUse();
    // Draws the picture on every frame; null removes the cursor drawer.
    bool SetCursorImage(const std::shared_ptr<Image>& picture);

    // ---- reading
    D3dScreenImage* GetScreenImage() { return screenImage; }
    tavik::g::d3d::Device* GetDevice() { return device; }
    // The Direct3D device, or null before one exists.
    IDirect3DDevice9* GetD3DDevice() const;
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetClientWidth() const { return clientWidth; }
    int GetClientHeight() const { return clientHeight; }
    int GetRefreshRate() const { return refreshRate; }
    int GetRefreshPeriod() const { return refreshPeriod; }
    int GetFrameCount() const { return frameCount; }
    int GetSceneDepth() const { return sceneDepth; }
    bool IsSceneOpen() const { return sceneOpen; }
    const Rect& GetScreenRect() const { return screenRect; }
    const D3DVIEWPORT9& GetViewport() const { return viewport; }
    std::recursive_mutex& GetLock() { return *lock; }
    // Copies of the two sets, taken under the lock.
    std::vector<MemoryImage*> TexturedImages();
    size_t RenderTargetImageCount() const { return renderTargetImages.size(); }
    HWND GetWindow() const { return window; }

private:
    // The common start of triangle and mesh drawing; ready is false when
    // nothing may be drawn. Answers the image's texture data (null without
    // an image).
    TextureData* PrepareTriangles(const TriangleVertex* v, int triangles, const Color& color,
                                  int mode, MemoryImage* image, Graphics* g, bool linearFilter,
                                  bool& ready);

    HWND window = nullptr;
    int width = 640, height = 480;
    int clientWidth = 0, clientHeight = 0;
    int refreshRate = 60;
    int sceneDepth = 0;
    IDirect3D9* direct3D = nullptr;
    D3DVIEWPORT9 viewport{};
    Rect screenRect;
    bool sceneOpen = false;
    // The clear a new frame starts with, waiting for the frame to say what
    // it draws.
    bool clearDue = false;
    // The whole frame was cleared since the last Present.
    bool frameCleared = false;
    // The device and window keep frames as CanKeepFrame says, cleared or not.
    bool KeepsFrames();
    // What the frame being drawn covers; whole unless BeginFrame said less.
    std::vector<Rect> frameParts;
    bool framePartial = false;
    Rect cursorArea;
    void SettleClear();
    bool windowed = true;
    std::set<MemoryImage*> texturedImages;
    std::set<RTImage*> renderTargetImages;
    int frameCount = 0;
    int refreshPeriod = 16;
    std::atomic<int> cursorX{0};
    std::atomic<int> cursorY{0};
    std::recursive_mutex ownLock;
    std::recursive_mutex* lock = &ownLock;
    VelkAppBase* app;
    tavik::g::d3d::Device* device = nullptr;
    std::shared_ptr<BaseCursorDrawer> cursorDrawer;
    D3dScreenImage* screenImage = nullptr;
    // Let go before the device: its pictures are render targets.
    std::unique_ptr<TextRunCache> textRuns;
    std::set<KeptDrawing*> keptDrawings;
};

} // namespace Velk
