/*
 * Runs the Direct3D 9 renderer behind the image classes: it creates the device for a window, sets
 * device state before a draw, and shows finished frames. InitFromWindow must succeed before
 * drawing has an effect. In a frame, BeginFrame may choose to redraw parts, PrepareDraw opens the
 * scene on the first draw, and DrawCursorAndPresent or Present closes and shows it. Clearing is
 * put off through clearDue, so that an unchanged picture can survive into the next frame. Textures
 * and render targets are tracked in sets, from which they are purged when idle or released when
 * the device is lost.
 */
#include "velk/d3d/D3DInterface.h"

#include <cstring>
#include <mutex>

#include "g/d3d/d3d.h"
#include "g/d3d/Device.h"
#include "g/d3d/ExcD3d.h"
#include "platform/window/window.h"
#include "t/Clock.h"
#include "t/Log.h"
#include "velk/app/CursorDrawer.h"
#include "velk/app/VelkAppBase.h"
#include "velk/common/Common.h"
#include "velk/common/ScopedCriticalSection.h"
#include "velk/d3d/D3DImage.h"
#include "velk/d3d/KeptDrawing.h"
#include "velk/d3d/TextureData.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/text/TextRunCache.h"
#include "velk/widgets/DirtyAreas.h"

namespace Velk {

// Shared by the whole program rather than held per renderer: the constructor resets it and
// InitDevice fills it from the device's caps, so its values mean nothing before a device exists.
TextureLimits gTextureLimits;

namespace {

constexpr DWORD kOn = 1, kOff = 0;

tavik::Logger dx_log("CheckDXError", tavik::kLogError, 0);

// Guards both the text and the code below, so errors can be recorded on one thread and read on
// another.
std::mutex lastErrorLock;
std::string lastErrorText;
HRESULT lastError = 0;

void ClearLastError() {
    std::lock_guard<std::mutex> guard(lastErrorLock);
    lastErrorText.clear();
}

// Sets a render state, texture-stage state or sampler state only when the
// device's cache holds another value.
void RS(tavik::g::d3d::Device* d, D3DRENDERSTATETYPE s, DWORD v) {
    // The comparison trusts the wrapper's cache. A state set on the raw IDirect3DDevice9 would
    // leave that cache stale, and a needed change could then be skipped here.
    if (d->render_state(s) != v)
        d->set_render_state(s, v);
}
void TSS(tavik::g::d3d::Device* d, DWORD stage, D3DTEXTURESTAGESTATETYPE s, DWORD v) {
    if (d->texture_stage_state(stage, s) != v)
        d->set_texture_stage_state(stage, s, v);
}
void SS(tavik::g::d3d::Device* d, DWORD sampler, D3DSAMPLERSTATETYPE s, DWORD v) {
    if (d->sampler_state(sampler, s) != v)
        d->set_sampler_state(sampler, s, v);
}

// Builds the ARGB layout of D3DCOLOR: alpha 255, red 16, green 32, blue 48 gives 0xFF102030. Each
// component must lie in 0..255, or its bits run into the neighbouring one.
DWORD PackColor(const Color& c) {
    return DWORD(c.alpha) << 24 | DWORD(c.red) << 16 | DWORD(c.green) << 8 | DWORD(c.blue);
}

} // namespace

// Returns true on failure, so callers bail out with if (CheckDXError(...)). An HRESULT is a
// failure when negative; success codes such as S_FALSE, which is 1, pass as no error and leave the
// last recorded one untouched. A null text counts as empty.
bool CheckDXError(HRESULT hr, const char* text) {
    if (hr >= 0)
        return false;
    const std::string message = std::string(text ? text : "") + ": " + DirectXErrorText(hr);
    {
        // The lock covers just the two assignments. The registry write and the logging below run
        // after it is released, so readers of the last error don't wait for them.
        std::lock_guard<std::mutex> guard(lastErrorLock);
        lastErrorText = message;
        lastError = hr;
    }
    if (gVelkApp)
        gVelkApp->WriteRegistryText("Test3D\\RuntimeError", message);
    if (tavik::LogEntry e = dx_log.open_entry())
        e << message << "\n";
    return true;
}

// Returns a copy made under the lock, so the caller's string is unaffected by later errors.
std::string GetLastDXErrorText() {
    std::lock_guard<std::mutex> guard(lastErrorLock);
    return lastErrorText;
}

HRESULT GetLastDXError() {
    std::lock_guard<std::mutex> guard(lastErrorLock);
    return lastError;
}

// ------------------------------------------------------------------ life

D3DInterface::D3DInterface(VelkAppBase* application) : app(application) {
    // The lock belongs to the application and is borrowed, so the application must outlive this
    // renderer.
    if (app)
        lock = &app->GetRendererLock();
    gTextureLimits = TextureLimits{};
    device = new tavik::g::d3d::Device;
    // The callback captures this. The device therefore must not outlive the renderer, which is why
    // the destructor deletes it.
    device->set_free_video_mem_callback([this] { OnDeviceLost(); });
    try {
        tavik::g::d3d::init();
        direct3D = tavik::g::d3d::d3d_p;
    } catch (...) {
        // A failed start-up of Direct3D does not escape the constructor. The null pointer records
        // it, and InitDevice then returns false.
        direct3D = nullptr;
    }
}

// The order matters: cached drawings go first, while the device is still there, then the open
// scene is ended and the device freed. OnDeviceLost, which the device holds as a callback, uses
// screenImage and the image sets, so those are let go after the device.
D3DInterface::~D3DInterface() {
    textRuns.reset();
    // Relies on Clear taking the drawing out of keptDrawings; otherwise the loop would not end.
    // Taking begin() afresh each time avoids holding an iterator across that removal.
    while (!keptDrawings.empty())
        (*keptDrawings.begin())->Clear();
    if (sceneDepth > 0 && --sceneDepth == 0 && device->get_device()) {
        // end_scene can throw, and an exception leaving a destructor would terminate the program.
        try {
            device->end_scene();
        } catch (const tavik::Exception&) {
        }
    }
    device->free();
    delete device;
    device = nullptr;
    tavik::g::d3d::exit();
    delete screenImage;
    screenImage = nullptr;
    cursorDrawer.reset();
    texturedImages.clear();
    renderTargetImages.clear();
}

IDirect3DDevice9* D3DInterface::GetD3DDevice() const {
    return device ? device->get_device() : nullptr;
}

// Records two sizes that may differ: width and height are the application's logical size,
// clientWidth and clientHeight the real client area. The device is made for the client area, the
// screen image for the logical size.
bool D3DInterface::InitFromWindow(HWND w, bool isWindowed) {
    ClearLastError();
    window = w;
    if (app) {
        width = app->mWidth;
        height = app->mHeight;
    }
    RECT client{};
    if (app)
        app->GetClientRect(w, &client);
    else
        platform::GetClientRect(w, &client);
    clientWidth = int(client.right - client.left);
    clientHeight = int(client.bottom - client.top);
    windowed = isWindowed;
    return InitDevice();
}

// Creates the device, reads its limits and builds a new screen image, in that order, because the
// image needs a working device. Any failure up to the caps query returns false and leaves the
// previous screenImage in place.
bool D3DInterface::InitDevice() {
    if (!direct3D)
        return false;
    try {
        tavik::g::d3d::DeviceModeRequest request;
        request.window = window;
        // An empty client area, as a minimised window has, still asks for a size of at least 1 by
        // 1.
        request.width = uint32_t(std::max(1, clientWidth));
        request.height = uint32_t(std::max(1, clientHeight));
        request.full_screen = windowed ? 0 : 1;
        request.format_preference = 3;
        request.refresh_policy = 0;
        request.depth_class = 0;
        request.kind_wanted = 0;
        request.multisampling = 0;
        tavik::g::d3d::DeviceMode mode;
        mode.create(request);
        mode.adapter = 0;
        mode.multithreaded = 1;
        device->create(mode);
    } catch (const tavik::Exception&) {
        return false;
    }
    D3DDISPLAYMODE display{};
    if (CheckDXError(direct3D->GetAdapterDisplayMode(0, &display), "") ||
        display.Format == D3DFMT_UNKNOWN)
        return false;
    // A display that reports no rate counts as 60 Hz.
    refreshRate = display.RefreshRate > 0 ? int(display.RefreshRate) : 60;
    // Whole milliseconds, rounded down: 60 Hz gives 16, 144 Hz gives 6.
    refreshPeriod = 1000 / refreshRate;
    D3DCAPS9 caps{};
    if (CheckDXError(device->get_device()->GetDeviceCaps(&caps), ""))
        return false;
    TextureLimits& l = gTextureLimits;
    // Conditional support for other sizes also counts as needing powers of two, since such
    // textures come with restrictions, for instance on wrapping.
    l.powerOfTwo = (caps.TextureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL)) != 0;
    l.minWidth = l.minHeight = 2;
    // Sides are capped at 2048 even when the device allows more: a reported 8192 becomes 2048, a
    // reported 1024 stays.
    l.maxWidth = int(std::min<DWORD>(caps.MaxTextureWidth, 2048));
    l.maxHeight = int(std::min<DWORD>(caps.MaxTextureHeight, 2048));
    // A reported ratio of 0 means the device sets no limit, so a value too large to matter stands
    // in for it.
    l.maxAspect = caps.MaxTextureAspectRatio ? int(caps.MaxTextureAspectRatio) : 65536;
    l.currentFilter = false;
    // A device that reports no texture width gets fixed 64 by 64 square textures, with minimum and
    // maximum equal.
    if (caps.MaxTextureWidth == 0) {
        l.maxWidth = l.maxHeight = l.minWidth = l.minHeight = 64;
        l.maxAspect = 1;
    }
    l.formatsMask = kPiece8888 | kPiece4444 | kPiece565;
    UpdateViewport();
    device->clear(0, nullptr, D3DCLEAR_TARGET, 0, 0, 1.0f);
    delete screenImage;
    screenImage = new D3dScreenImage(this);
    screenImage->fillWindow = app && app->mFillWindow;
    screenImage->Create(width, height);
    // Turns the placement's edges into position and size: left 100 and right 700 give x 100 and
    // width 600. Present clears the bars outside this rectangle, and KeepsFrames compares it with
    // the full logical frame.
    screenRect = Rect(screenImage->placement.left, screenImage->placement.top,
                      screenImage->placement.right - screenImage->placement.left,
                      screenImage->placement.bottom - screenImage->placement.top);
    return true;
}

void D3DInterface::UpdateViewport() {
    RECT client{};
    if (app)
        app->GetClientRect(window, &client);
    else
        platform::GetClientRect(window, &client);
    POINT tl{client.left, client.top}, br{client.right, client.bottom};
    platform::ClientToScreen(window, &tl);
    platform::ClientToScreen(window, &br);
    // The difference of the two converted corners is the client size; the window's position
    // cancels out. A client area spanning 100 to 900 on the screen gives a width of 800, and the
    // viewport itself starts at 0, 0.
    viewport = D3DVIEWPORT9{0, 0, DWORD(br.x - tl.x), DWORD(br.y - tl.y), 0.f, 1.f};
    device->set_viewport(viewport);
}

void D3DInterface::ReleaseDevice() {
    if (sceneDepth > 0 && --sceneDepth == 0 && device->get_device()) {
        try {
            device->end_scene();
        } catch (const tavik::Exception&) {
        }
    }
    sceneOpen = false;
    device->free();
}

// Leaves the renderer without a device: the old one is freed before Direct3D is started again, and
// InitDevice has to run before anything can be drawn.
void D3DInterface::ResetDirect3D() {
    ReleaseDevice();
    try {
        tavik::g::d3d::init();
        direct3D = tavik::g::d3d::d3d_p;
    } catch (...) {
        direct3D = nullptr;
    }
}

// ------------------------------------------------------------------ frame

bool D3DInterface::PrepareDraw(Graphics* g) {
    // The graphics state is applied for every draw, even within an open scene. False means the
    // draw must be skipped, and no scene is opened for it.
    if (!ApplyGraphicsState(g))
        return false;
    SettleClear();
    if (sceneOpen)
        return true;
    // The scene is begun before the count goes up, so if begin_scene throws, sceneDepth still says
    // that no scene is open. If EnterScene has already begun one, this draw joins it.
    if (sceneDepth == 0)
        device->begin_scene();
    ++sceneDepth;
    auto* d = device;
    // From here on the states are set once, on the first draw of a scene. Later draws return
    // above, so code that changes one of them in mid-scene leaves it changed for the draws that
    // follow.
    RS(d, D3DRS_ALPHABLENDENABLE, kOn);
    RS(d, D3DRS_LIGHTING, kOff);
    SS(d, 0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    SS(d, 0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    SS(d, 0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    TSS(d, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    TSS(d, 0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    TSS(d, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    TSS(d, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    TSS(d, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    SS(d, 0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    SS(d, 0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    RS(d, D3DRS_DITHERENABLE, kOn);
    RS(d, D3DRS_SPECULARENABLE, kOff);
    RS(d, D3DRS_ZWRITEENABLE, kOff);
    RS(d, D3DRS_ZENABLE, D3DZB_FALSE);
    RS(d, D3DRS_FILLMODE, D3DFILL_SOLID);
    // The alpha test stays as the graphics state set it just before: the
    // first draw of a scene tests alpha only when its graphics asks, as
    // every other draw does.
    sceneOpen = true;
    // Matches the point filters set above; false stands for unfiltered sampling, and the flag has
    // to follow the sampler state.
    gTextureLimits.currentFilter = false;
    return true;
}

// Translates one Graphics into device state; a null g gets plain alpha blending without culling or
// clipping. Returns false without a device, while the application is minimised, or when the second
// texture can't be used. States set before such a failure stay set, which does no harm as the next
// call sets them again.
bool D3DInterface::ApplyGraphicsState(Graphics* g) {
    if (!device || !device->get_device())
        return false;
    if (app && app->mMinimized)
        return false;
    auto* d = device;
    RS(d, D3DRS_CLIPPING, kOn);
    if (g && g->fogEnabled) {
        RS(d, D3DRS_FOGENABLE, kOn);
        RS(d, D3DRS_FOGVERTEXMODE, D3DFOG_EXP);
        RS(d, D3DRS_FOGTABLEMODE, D3DFOG_EXP);
        RS(d, D3DRS_FOGCOLOR, PackColor(g->fogColor));
        DWORD density;
        // Direct3D takes the density as the bits of a float inside a DWORD, so they are copied,
        // not converted: 1.0f becomes 0x3F800000, whereas a cast would give 1.
        std::memcpy(&density, &g->fogDensity, sizeof density);
        RS(d, D3DRS_FOGDENSITY, density);
        RS(d, D3DRS_RANGEFOGENABLE, kOn);
    } else {
        RS(d, D3DRS_FOGENABLE, kOff);
    }
    if (g && g->textureImage) {
        Image* t = g->textureImage;
        auto* mt = dynamic_cast<MemoryImage*>(t);
        // The second texture must be a memory image with power-of-two sides that has been
        // uploaded. Just its first piece is bound below, so the picture has to fit into one piece.
        if (!IsPowerOfTwo(t->width) || !IsPowerOfTwo(t->height) || !mt ||
            !PrepareImageTexture(mt) || !mt->textureData || mt->textureData->pieces.empty())
            return false;
        IDirect3DTexture9* tex = mt->textureData->pieces[0].texture;
        if (d->texture(1) != tex)
            d->set_texture(1, tex);
        TSS(d, 1, D3DTSS_TEXCOORDINDEX, 1);
        TSS(d, 1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        TSS(d, 1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        // The second texture acts as an alpha mask: colour passes through from stage 0 unchanged,
        // while alpha is multiplied. A pixel with alpha 0.8 under a mask value of 0.5 ends up with
        // 0.4.
        TSS(d, 1, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        TSS(d, 1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
        TSS(d, 1, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
        TSS(d, 1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    } else {
        TSS(d, 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        TSS(d, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        // Unbinding matters beyond drawing, as a bound texture is kept referenced by the device.
        if (d->texture(1))
            d->set_texture(1, nullptr);
    }
    if (!g) {
        RS(d, D3DRS_CULLMODE, D3DCULL_NONE);
        TSS(d, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        TSS(d, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        RS(d, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        RS(d, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        RS(d, D3DRS_ALPHATESTENABLE, kOff);
        for (DWORD s = 0; s < 2; ++s) {
            SS(d, s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
            SS(d, s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        }
        RS(d, D3DRS_SCISSORTESTENABLE, kOff);
        return true;
    }
    TSS(d, 0, D3DTSS_COLOROP, DWORD(g->colorOp));
    TSS(d, 0, D3DTSS_ALPHAOP, DWORD(g->alphaOp));
    RS(d, D3DRS_SRCBLEND, DWORD(g->srcBlend));
    RS(d, D3DRS_DESTBLEND, DWORD(g->destBlend));
    RS(d, D3DRS_SCISSORTESTENABLE, kOn);
    const Rect& c = g->clipRect;
    // A RECT's right and bottom edges are exclusive: a clip at 10, 20 of size 100 by 50 becomes
    // 10, 20, 110, 70.
    d->set_scissor_rect(RECT{c.x, c.y, c.x + c.width, c.y + c.height});
    RS(d, D3DRS_CULLMODE, g->cullDisabled ? D3DCULL_NONE : D3DCULL_CCW);
    SS(d, 0, D3DSAMP_ADDRESSU, g->wrapU ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    SS(d, 0, D3DSAMP_ADDRESSV, g->wrapV ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    SS(d, 1, D3DSAMP_ADDRESSU, g->wrap2U ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    SS(d, 1, D3DSAMP_ADDRESSV, g->wrap2V ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    if (g->alphaTestEnabled) {
        RS(d, D3DRS_ALPHATESTENABLE, kOn);
        RS(d, D3DRS_ALPHAREF, DWORD(g->alphaRef));
        RS(d, D3DRS_ALPHAFUNC, DWORD(g->alphaFunc));
    } else {
        RS(d, D3DRS_ALPHATESTENABLE, kOff);
    }
    return true;
}

// Scenes nest by counting: the first entry begins the Direct3D scene and the matching last
// LeaveScene ends it. The scene PrepareDraw opens counts as one level, which Present gives back.
void D3DInterface::EnterScene() {
    if (sceneDepth == 0)
        device->begin_scene();
    ++sceneDepth;
}

void D3DInterface::LeaveScene() {
    // An extra call is ignored, so the count can't go negative.
    if (sceneDepth <= 0)
        return;
    if (--sceneDepth == 0)
        device->end_scene();
}

// Ends the scene, shows the frame and prepares the next one. The result is true on every path; a
// failed present shows itself through MakeWindow instead.
bool D3DInterface::Present() {
    if (app)
        app->mUpdatesSinceDraw = 0;
    if (!device->get_device())
        return true;
    if (sceneOpen) {
        // Must come before end_scene, since finishing the frame may still draw the off-screen
        // target onto the back buffer.
        if (screenImage)
            screenImage->FinishFrame();
        if (sceneDepth > 0 && --sceneDepth == 0)
            device->end_scene();
        sceneOpen = false;
        ClearLastError();
    }
    // A frame nothing was drawn into shows cleared.
    SettleClear();
    bool presented = false;
    try {
        // Three parts take 32 bytes of header plus 3 times 16 bytes of RECT. The data is assembled
        // in a byte buffer because RGNDATA has a variable length.
        if (framePartial) {
            // The frame's parts as a dirty region.
            std::vector<char> region(sizeof(RGNDATAHEADER) + frameParts.size() * sizeof(RECT) + 1);
            RGNDATAHEADER header{};
            header.dwSize = sizeof(RGNDATAHEADER);
            header.iType = RDH_RECTANGLES;
            header.nCount = DWORD(frameParts.size());
            header.nRgnSize = DWORD(frameParts.size() * sizeof(RECT));
            std::memcpy(region.data(), &header, sizeof header);
            char* out = region.data() + offsetof(RGNDATA, Buffer);
            for (const Rect& r : frameParts) {
                const RECT rect{r.x, r.y, r.x + r.width, r.y + r.height};
                std::memcpy(out, &rect, sizeof rect);
                out += sizeof rect;
            }
            presented = device->present(nullptr, nullptr, nullptr,
                                        reinterpret_cast<const RGNDATA*>(region.data()));
        } else {
            presented = device->present();
        }
    } catch (const tavik::Exception&) {
        presented = false;
    }
    framePartial = false;
    frameParts.clear();
    frameCleared = false;
    // MakeWindow may change the device, which is why it is asked for again below.
    if (!presented && app)
        app->MakeWindow();
    if (device->get_device() && KeepsFrames()) {
        // The next frame clears what it draws, when it starts.
        clearDue = true;
    } else if (device->get_device()) {
        // Without kept frames, the bars around the screen rectangle are cleared at once. With a
        // client area of 800 by 600 and a screen at x 100 of width 600, two rectangles result: 0
        // to 100 and 700 to 800. With no bars n is 0, and Direct3D then clears the whole target.
        D3DRECT rects[4];
        DWORD n = 0;
        const Rect& s = screenRect;
        if (s.x > 0)
            rects[n++] = {0, 0, s.x, clientHeight};
        if (s.x + s.width < clientWidth)
            rects[n++] = {s.x + s.width, 0, clientWidth, clientHeight};
        if (s.y > 0)
            rects[n++] = {0, 0, clientWidth, s.y};
        if (s.y + s.height < clientHeight)
            rects[n++] = {0, s.y + s.height, clientWidth, clientHeight};
        device->clear(n, n ? rects : nullptr, D3DCLEAR_TARGET, 0, 0, 1.0f);
    }
    // Counts presented frames, including failed attempts, but not calls made without a device.
    if (++frameCount % 50 == 0)
        PurgeUnusedTextures();
    return true;
}

bool D3DInterface::DrawCursorAndPresent() {
    ScopedCriticalSection guard(*lock);
    cursorArea = Rect();
    if (cursorDrawer && screenImage) {
        static tavik::Stopwatch watch;
        // Time since the previous call, so the drawer can advance an animation independently of
        // the frame rate. The watch is static and starts with the first call, which thus passes
        // about 0.
        const float seconds = float(watch.elapsed_ms()) / 1000.f;
        cursorDrawer->Update(seconds);
        watch.restart();
        Graphics g(screenImage);
        cursorDrawer->Draw(g, GetCursorX(), GetCursorY());
        // A drawer that can't tell its area is taken to cover the whole frame.
        if (!cursorDrawer->Area(GetCursorX(), GetCursorY(), cursorArea))
            cursorArea = Rect(0, 0, width, height);
    }
    return Present();
}

Rect D3DInterface::DrawnCursorArea() {
    ScopedCriticalSection guard(*lock);
    return cursorArea;
}

bool D3DInterface::CanKeepFrame() {
    ScopedCriticalSection guard(*lock);
    // A clear of the whole frame since the last Present left nothing to keep.
    return KeepsFrames() && !frameCleared;
}

// Tells whether the back buffer can serve as the start of the next frame: no off-screen target, no
// scaling or bars, and a cursor drawer, if there is one, that can name the area it covers. Takes
// no lock itself; CanKeepFrame adds it.
bool D3DInterface::KeepsFrames() {
    Rect unused;
    return device && device->get_device() && screenImage && !screenImage->HasOffscreenTarget() &&
           screenRect == Rect(0, 0, width, height) && clientWidth == width && clientHeight == height &&
           (!cursorDrawer || cursorDrawer->Area(0, 0, unused));
}

void D3DInterface::BeginFrame(const DirtyAreas& areas) {
    ScopedCriticalSection guard(*lock);
    // CanKeepFrame takes the lock again while it is held here, so the lock has to be re-entrant.
    framePartial = !areas.Whole() && CanKeepFrame();
    frameParts = framePartial ? areas.Rects() : std::vector<Rect>{};
    if (!framePartial)
        SettleClear();
    // A partial frame clears each part as it draws it (BeginPart).
    clearDue = false;
}

void D3DInterface::BeginPart(const Rect& part) {
    ScopedCriticalSection guard(*lock);
    // A whole frame has already been cleared by BeginFrame, and clearing a part again would wipe
    // what was drawn there since.
    if (!framePartial || !device->get_device())
        return;
    const D3DRECT rect{part.x, part.y, part.x + part.width, part.y + part.height};
    device->clear(1, &rect, D3DCLEAR_TARGET, 0, 0, 1.0f);
}

// Carries out a postponed clear at most once. It also sets frameCleared, so CanKeepFrame answers
// false until Present resets it: after this clear the old picture is gone.
void D3DInterface::SettleClear() {
    if (!clearDue)
        return;
    clearDue = false;
    frameCleared = true;
    if (device->get_device())
        device->clear(0, nullptr, D3DCLEAR_TARGET, 0, 0, 1.0f);
}

// ------------------------------------------------------------------ images

void D3DInterface::PurgeUnusedTextures() {
    ScopedCriticalSection guard(*lock);
    for (auto it = texturedImages.begin(); it != texturedImages.end();) {
        MemoryImage* image = *it;
        // The iterator moves on first, because RemoveMemoryImage takes the image out of the set
        // and would invalidate it.
        ++it;
        // At frame 200 a texture last used in frame 149 goes, one used in frame 150 stays.
        if (image->textureData && image->textureData->lastUsedFrame < frameCount - 50)
            RemoveMemoryImage(image);
    }
    // Collected first and cleared afterwards, since Clear changes keptDrawings and would break the
    // loop over it.
    std::vector<KeptDrawing*> unused;
    for (KeptDrawing* drawing : keptDrawings)
        if (drawing->LastFrame() < frameCount - 50)
            unused.push_back(drawing);
    for (KeptDrawing* drawing : unused)
        drawing->Clear();
}

int D3DInterface::GetTextureMemorySize() {
    ScopedCriticalSection guard(*lock);
    int total = 0;
    for (MemoryImage* image : texturedImages)
        if (image->textureData)
            total += image->textureData->byteTotal;
    return total;
}

std::vector<MemoryImage*> D3DInterface::TexturedImages() {
    ScopedCriticalSection guard(*lock);
    // A copy of the set, so the caller can go through it while images come and go. The pointers
    // are not owned and don't keep the images alive.
    return {texturedImages.begin(), texturedImages.end()};
}

void D3DInterface::AddRenderTargetImage(RTImage* image) { renderTargetImages.insert(image); }

void D3DInterface::RemoveRenderTargetImage(RTImage* image) { renderTargetImages.erase(image); }

TextRunCache& D3DInterface::TextRuns() {
    if (!textRuns)
        textRuns = std::make_unique<TextRunCache>(this);
    return *textRuns;
}

// Releases what lives in video memory: text runs, image textures, render targets and the screen's
// off-screen target. The images themselves survive.
void D3DInterface::OnDeviceLost() {
    if (textRuns)
        textRuns->Clear();
    {
        ScopedCriticalSection guard(*lock);
        while (!texturedImages.empty())
            RemoveMemoryImage(*texturedImages.begin());
    }
    // cleanup must not call RemoveRenderTargetImage, which would change the set during this loop.
    // The set is emptied afterwards, so an image has to be added again once it has a new target.
    for (RTImage* image : renderTargetImages) {
        delete image->textureData;
        image->textureData = nullptr;
        image->cleanup();
    }
    renderTargetImages.clear();
    if (screenImage)
        screenImage->ReleaseResources();
}

// ------------------------------------------------------------------ cursor

void D3DInterface::SetCursorPos(int x, int y) {
    cursorX.store(x, std::memory_order_relaxed);
    cursorY.store(y, std::memory_order_relaxed);
}

// The lock is released on return, so the pointer is good only until the drawer is replaced.
const BaseCursorDrawer* D3DInterface::CursorDrawerInUse() {
    ScopedCriticalSection guard(*lock);
    return cursorDrawer.get();
}

// Returns whether the drawer changed; handing in the one already in use gives false.
bool D3DInterface::SetCursorDrawer(const std::shared_ptr<BaseCursorDrawer>& drawer) {
    ScopedCriticalSection guard(*lock);
    if (drawer == cursorDrawer)
        return false;
    cursorDrawer = drawer;
    return true;
}

bool D3DInterface::SetCursorImage(const std::shared_ptr<Image>& picture) {
    if (!picture) {
        return SetCursorDrawer(nullptr);
    }
    // A new drawer is made on each call, so setting the same picture twice returns true both
    // times.
    return SetCursorDrawer(std::make_shared<CursorImageDrawer>(picture));
}

} // namespace Velk
