// Test doubles around the software Direct3D 9 device and a fixture that
// starts the device layer on an SDL window of the dummy video driver.
//
// The doubles forward every call to the software objects and record the
// calls; their options give the answers the software device never gives:
// hardware transform and lighting, other texture caps, more display modes,
// a CreateDevice that fails, a failing lock.
#pragma once
#include <gtest/gtest.h>
#include <SDL.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "g/d3d/d3d.h"
#include "g/d3d/Device.h"
#include "platform/d3d9/d3d9.h"
#include "platform/files/folders.h"
#include "platform/window/sdl_window.h"
#include "support/test_window.h"
#include "t/Log.h"
#include "t/Raise.h"

namespace d3d_test {

// The arguments a, b and c are the ones the logging method picks; those it does not pass stay 0.
struct Call {
    std::string name;
    DWORD a = 0, b = 0, c = 0;
};

// Forwards to one counted inner object, released with the last reference.
template <class I> class Wrapper : public I {
public:
    // Takes over the caller's reference to the inner object without adding one, so the caller must
    // not release it as well.
    explicit Wrapper(I* inner) : inner_(inner) {}
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count is copied first because the member is gone after the delete, and the result is
        // still needed.
        const ULONG n = --refs_;
        if (n == 0) {
            // The inner object gets exactly one Release, whatever the wrapper's own count was on
            // the way.
            inner_->Release();
            delete this;
        }
        return n;
    }

protected:
    I* inner_;

private:
    // Starts at 1 for whoever called new, as with objects a COM creation call returns.
    ULONG refs_ = 1;
};

// A surface that records its lock flags and, when told to, answers every
// LockRect with a chosen result and no pointer.
class SurfaceDouble final : public Wrapper<IDirect3DSurface9> {
public:
    // With the default D3D_OK the locks go through to the inner surface. Any other result makes
    // each lock fail with it.
    SurfaceDouble(IDirect3DSurface9* inner, HRESULT lock_result = D3D_OK)
        : Wrapper(inner), lock_result_(lock_result) {}
    std::vector<DWORD> lock_flags;

    HRESULT GetDesc(D3DSURFACE_DESC* desc) override { return inner_->GetDesc(desc); }
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        // Recorded before the outcome is chosen, so failed locks leave their flags too.
        lock_flags.push_back(flags);
        if (lock_result_ == D3D_OK)
            return inner_->LockRect(locked, rect, flags);
        // Cleared so that a caller which ignores the result finds a null pointer instead of old
        // contents.
        locked->pBits = nullptr;
        locked->Pitch = 0;
        return lock_result_;
    }
    HRESULT UnlockRect() override {
        // A refused lock never reached the inner surface, so there is nothing to unlock there.
        return lock_result_ == D3D_OK ? inner_->UnlockRect() : D3D_OK;
    }

private:
    HRESULT lock_result_;
};

struct Options {
    // Adds the transform-and-lighting bit to the Direct3D object's HAL caps only. The device's own
    // caps answer does not look at it, so a test that needs it there must use the caps hook.
    bool hardware_tnl = false;
    // Applied to every caps answer (the Direct3D object's and the device's).
    std::function<void(D3DCAPS9&)> caps;
    // Display modes added to the X8R8G8B8 list.
    std::vector<D3DDISPLAYMODE> extra_modes;
    // The number of coming CreateDevice calls to refuse. Each refusal takes one off, so with 2 the
    // third call goes through.
    int create_failures = 0;
    // Devices with hardware or mixed vertex processing are made as software
    // ones, which then answer the vertex-processing switch themselves.
    bool hardware_as_software = false;
    // SetRenderState of this state answers E_FAIL (0: none).
    DWORD failing_render_state = 0;
};

class DeviceDouble final : public Wrapper<IDirect3DDevice9> {
public:
    // The options are shared, not copied, and are read at each call. A test can change them while
    // the device exists, and they must outlive it.
    DeviceDouble(IDirect3DDevice9* inner, Options* options) : Wrapper(inner), options_(options) {}

    // Adds no reference, so the pointer is good only as long as this double is.
    IDirect3DDevice9* inner() const { return inner_; }
    std::vector<Call> calls;
    // Compares whole names among the recorded calls. Methods that forward without log(), such as
    // BeginScene or SetFVF, give 0 however often they ran.
    int count(const std::string& name) const {
        int n = 0;
        for (const Call& c : calls)
            n += c.name == name;
        return n;
    }

    // The inner call is an argument of log(), so it has finished before its entry is added.
    // Entries therefore stand in order of completion, failed calls included.
    HRESULT TestCooperativeLevel() override { return log("TestCooperativeLevel", inner_->TestCooperativeLevel()); }
    HRESULT Reset(D3DPRESENT_PARAMETERS* p) override { return log("Reset", inner_->Reset(p)); }
    HRESULT Present(const RECT* s, const RECT* d, HWND w, const void* r) override {
        return log("Present", inner_->Present(s, d, w, r));
    }
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override {
        // The hook runs on the filled structure, so it can change single fields and keep the rest.
        const HRESULT hr = inner_->GetDeviceCaps(caps);
        if (options_->caps)
            options_->caps(*caps);
        return hr;
    }
    HRESULT BeginScene() override { return inner_->BeginScene(); }
    HRESULT EndScene() override { return inner_->EndScene(); }
    HRESULT Clear(DWORD n, const D3DRECT* r, DWORD f, D3DCOLOR c, float z, DWORD s) override {
        return inner_->Clear(n, r, f, c, z, s);
    }
    HRESULT SetViewport(const D3DVIEWPORT9* v) override { return inner_->SetViewport(v); }
    HRESULT GetViewport(D3DVIEWPORT9* v) override { return inner_->GetViewport(v); }
    HRESULT SetScissorRect(const RECT* r) override {
        return log("SetScissorRect", inner_->SetScissorRect(r));
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX* m) override {
        return inner_->SetTransform(t, m);
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
        // The refused value never reaches the inner device, which keeps its earlier state, but the
        // attempt is still recorded. Direct3D 9 has no render state 0, so 0 can mean none.
        if (s == options_->failing_render_state)
            return log("SetRenderState", E_FAIL, s, v);
        return log("SetRenderState", inner_->SetRenderState(s, v), s, v);
    }
    HRESULT SetTextureStageState(DWORD st, D3DTEXTURESTAGESTATETYPE t, DWORD v) override {
        return log("SetTextureStageState", inner_->SetTextureStageState(st, t, v), st, t, v);
    }
    HRESULT SetSamplerState(DWORD st, D3DSAMPLERSTATETYPE t, DWORD v) override {
        return log("SetSamplerState", inner_->SetSamplerState(st, t, v), st, t, v);
    }
    HRESULT SetTexture(DWORD st, IDirect3DBaseTexture9* t) override {
        // The second argument is 1 for a texture and 0 for unbinding; which texture it was is not
        // kept.
        return log("SetTexture", inner_->SetTexture(st, t), st, t != nullptr);
    }
    HRESULT SetStreamSource(UINT n, IDirect3DVertexBuffer9* b, UINT o, UINT s) override {
        // Records stream number, offset and stride. The buffer itself is left out.
        return log("SetStreamSource", inner_->SetStreamSource(n, b, o, s), n, o, s);
    }
    HRESULT SetFVF(DWORD f) override { return inner_->SetFVF(f); }
    HRESULT SetVertexShader(IDirect3DVertexShader9* s) override { return inner_->SetVertexShader(s); }
    HRESULT SetPixelShader(IDirect3DPixelShader9* s) override { return inner_->SetPixelShader(s); }
    BOOL GetSoftwareVertexProcessing() override {
        // When a hardware device was replaced by a software one, the answer comes from the
        // remembered switch, because the inner device only knows software processing.
        return options_->hardware_as_software ? software_ : inner_->GetSoftwareVertexProcessing();
    }
    HRESULT SetSoftwareVertexProcessing(BOOL s) override {
        if (!options_->hardware_as_software)
            return inner_->SetSoftwareVertexProcessing(s);
        // The switch is stored and recorded here and the inner device is not told. In the
        // forwarding case above nothing is recorded.
        software_ = s;
        return log("SetSoftwareVertexProcessing", D3D_OK, DWORD(s));
    }
    HRESULT SetPaletteEntries(UINT slot, const PALETTEENTRY* e) override {
        return log("SetPaletteEntries", inner_->SetPaletteEntries(slot, e), slot);
    }
    HRESULT SetCurrentTexturePalette(UINT slot) override {
        return inner_->SetCurrentTexturePalette(slot);
    }
    HRESULT SetRenderTarget(DWORD i, IDirect3DSurface9* s) override {
        return inner_->SetRenderTarget(i, s);
    }
    HRESULT GetRenderTarget(DWORD i, IDirect3DSurface9** s) override {
        return inner_->GetRenderTarget(i, s);
    }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* s) override {
        return inner_->SetDepthStencilSurface(s);
    }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** s) override {
        return inner_->GetDepthStencilSurface(s);
    }
    HRESULT CreateTexture(UINT w, UINT h, UINT l, DWORD u, D3DFORMAT f, D3DPOOL p,
                          IDirect3DTexture9** t) override {
        // Keeps width, height and pool; levels, usage and format are not in the entry.
        return log("CreateTexture", inner_->CreateTexture(w, h, l, u, f, p, t), w, h, p);
    }
    HRESULT CreateVertexBuffer(UINT n, DWORD u, DWORD f, D3DPOOL p,
                               IDirect3DVertexBuffer9** b) override {
        // Keeps length, usage and pool. An entry is added for each attempt, so a count of this
        // name includes failed creations.
        return log("CreateVertexBuffer", inner_->CreateVertexBuffer(n, u, f, p, b), n, u, p);
    }
    HRESULT UpdateTexture(IDirect3DBaseTexture9* s, IDirect3DBaseTexture9* d) override {
        return log("UpdateTexture", inner_->UpdateTexture(s, d));
    }
    HRESULT GetRenderTargetData(IDirect3DSurface9* t, IDirect3DSurface9* d) override {
        return inner_->GetRenderTargetData(t, d);
    }
    HRESULT StretchRect(IDirect3DSurface9* s, const RECT* sr, IDirect3DSurface9* d,
                        const RECT* dr, D3DTEXTUREFILTERTYPE f) override {
        return inner_->StretchRect(s, sr, d, dr, f);
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE t, UINT s, UINT n) override {
        return log("DrawPrimitive", inner_->DrawPrimitive(t, s, n), t, s, n);
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE t, UINT n, const void* d, UINT s) override {
        return log("DrawPrimitiveUP", inner_->DrawPrimitiveUP(t, n, d, s), t, n, s);
    }

private:
    // Passes the result through unchanged, which lets the callers record and return in one
    // expression.
    HRESULT log(const char* name, HRESULT hr, DWORD a = 0, DWORD b = 0, DWORD c = 0) {
        calls.push_back({name, a, b, c});
        return hr;
    }

    Options* options_;
    BOOL software_ = 0;
};

class Direct3DDouble final : public Wrapper<IDirect3D9> {
public:
    // The reference from Direct3DCreate9 goes to the wrapper, which releases it with its own last
    // reference.
    explicit Direct3DDouble(Options* options)
        : Wrapper(Direct3DCreate9(D3D_SDK_VERSION)), options_(options) {}

    // Holds no reference. It is null until a creation succeeds and then names the newest device,
    // which belongs to whoever asked for it.
    DeviceDouble* last_device = nullptr;
    // Refused and failed attempts count too.
    int create_calls = 0;
    UINT GetAdapterCount() override { return inner_->GetAdapterCount(); }
    HRESULT GetAdapterIdentifier(UINT a, DWORD f, D3DADAPTER_IDENTIFIER9* id) override {
        return inner_->GetAdapterIdentifier(a, f, id);
    }
    UINT GetAdapterModeCount(UINT a, D3DFORMAT f) override {
        const UINT n = inner_->GetAdapterModeCount(a, f);
        // Must agree with EnumAdapterModes, which places the extra modes directly behind the real
        // ones.
        return f == D3DFMT_X8R8G8B8 ? n + UINT(options_->extra_modes.size()) : n;
    }
    HRESULT EnumAdapterModes(UINT a, D3DFORMAT f, UINT i, D3DDISPLAYMODE* m) override {
        const UINT n = inner_->GetAdapterModeCount(a, f);
        // With 3 real modes and 2 extra, indexes 3 and 4 give extras 0 and 1, and index 5 is left
        // to the inner object. Testing i >= n first keeps the unsigned subtraction from wrapping.
        if (f == D3DFMT_X8R8G8B8 && i >= n && i - n < options_->extra_modes.size()) {
            *m = options_->extra_modes[i - n];
            return D3D_OK;
        }
        return inner_->EnumAdapterModes(a, f, i, m);
    }
    HRESULT GetAdapterDisplayMode(UINT a, D3DDISPLAYMODE* m) override {
        return inner_->GetAdapterDisplayMode(a, m);
    }
    HRESULT CheckDeviceType(UINT a, D3DDEVTYPE t, D3DFORMAT d, D3DFORMAT b, BOOL w) override {
        return inner_->CheckDeviceType(a, t, d, b, w);
    }
    HRESULT CheckDeviceFormat(UINT a, D3DDEVTYPE t, D3DFORMAT af, DWORD u, D3DRESOURCETYPE r,
                              D3DFORMAT f) override {
        return inner_->CheckDeviceFormat(a, t, af, u, r, f);
    }
    HRESULT CheckDeviceMultiSampleType(UINT a, D3DDEVTYPE t, D3DFORMAT f, BOOL w,
                                       D3DMULTISAMPLE_TYPE s, DWORD* q) override {
        return inner_->CheckDeviceMultiSampleType(a, t, f, w, s, q);
    }
    HRESULT CheckDepthStencilMatch(UINT a, D3DDEVTYPE t, D3DFORMAT af, D3DFORMAT tf,
                                   D3DFORMAT df) override {
        return inner_->CheckDepthStencilMatch(a, t, af, tf, df);
    }
    HRESULT GetDeviceCaps(UINT a, D3DDEVTYPE t, D3DCAPS9* caps) override {
        const HRESULT hr = inner_->GetDeviceCaps(a, t, caps);
        // Set before the hook runs, so the hook has the last word and can take the bit away again.
        if (options_->hardware_tnl && t == D3DDEVTYPE_HAL)
            caps->DevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        if (options_->caps)
            options_->caps(*caps);
        return hr;
    }
    HRESULT CreateDevice(UINT a, D3DDEVTYPE t, HWND w, DWORD b, D3DPRESENT_PARAMETERS* p,
                         IDirect3DDevice9** out) override {
        ++create_calls;
        // Comes before anything else is tried, so a refused call makes no inner device and leaves
        // last_device as it was.
        if (options_->create_failures > 0) {
            --options_->create_failures;
            *out = nullptr;
            return D3DERR_NOTAVAILABLE;
        }
        // The creation flags are rebuilt, not edited: only the multithreaded bit survives beside
        // software processing. The double then plays the vertex-processing switch itself.
        if (options_->hardware_as_software &&
            (b & (D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING)))
            b = (b & D3DCREATE_MULTITHREADED) | D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        IDirect3DDevice9* inner = nullptr;
        const HRESULT hr = inner_->CreateDevice(a, t, w, b, p, &inner);
        *out = nullptr;
        // Only a successful creation is wrapped. Otherwise the caller gets the inner result and a
        // null pointer.
        if (hr == D3D_OK) {
            // The double's first reference goes to the caller through the out pointer, and the
            // inner device's reference goes to the double.
            last_device = new DeviceDouble(inner, options_);
            *out = last_device;
        }
        return hr;
    }

private:
    Options* options_;
};

// The device layer on a dummy-driver window, logging into a folder of the
// test's own.
class D3dTest : public ::testing::Test {
protected:
    // The order matters: the logs point into the new folder before the layer runs, and SDL video
    // is up before the window is made. A failed ASSERT here skips the test body, but TearDown
    // still runs, possibly without a window.
    void SetUp() override {
        static int counter = 0;
        // The process id separates test programs running at the same time, and the counter
        // separates tests within one process.
        dir_ = platform::temp_folder() + "qv_d3d_" + std::to_string(::getpid()) + "_" +
               std::to_string(++counter);
        // A process id can come round again, so leftovers of an earlier run are cleared first.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        tavik::reset_log_state_for_tests(dir_ + "/test.log");
        tavik::g::d3d::redirect_d3d_log_for_tests(dir_ + "/d3d.log");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
        window_ = std::make_unique<qv_test::TestWindow>(800, 600);
        ASSERT_NE(window_->handle(), nullptr);
        // The lambda captures the fixture, so it must not stay installed after the test; TearDown
        // replaces it with null.
        tavik::g::d3d::set_create_function([this](UINT version) -> IDirect3D9* {
            if (version != D3D_SDK_VERSION)
                return nullptr;
            // The single reference goes to the device layer. The fixture keeps a plain pointer for
            // looking at the calls.
            d3d_ = new Direct3DDouble(&options_);
            return d3d_;
        });
    }

    void TearDown() override {
        // The device goes first, while the Direct3D object and the window it was made with still
        // exist. Then the layer shuts down, the window closes and SDL video ends.
        device_.reset();
        tavik::g::d3d::exit();
        tavik::g::d3d::set_create_function(nullptr);
        window_.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        tavik::g::d3d::redirect_d3d_log_for_tests(dir_ + "/closed.log");
        tavik::reset_log_state_for_tests(dir_ + "/closed_test.log");
        std::filesystem::remove_all(dir_);
    }

    HWND window() const { return window_->handle(); }

    // The renderer's request: X8R8G8B8 formats, no depth, any kind.
    tavik::g::d3d::DeviceModeRequest request(bool windowed = true) const {
        tavik::g::d3d::DeviceModeRequest r;
        r.window = window();
        r.width = 800;
        r.height = 600;
        r.format_preference = 3;
        r.depth_class = 0;
        r.full_screen = windowed ? 0 : 1;
        return r;
    }

    // init, a windowed mode and a created device.
    tavik::g::d3d::Device& start() {
        tavik::g::d3d::init();
        mode_.create(request());
        device_ = std::make_unique<tavik::g::d3d::Device>();
        device_->create(mode_);
        return *device_;
    }

    // Valid only after a device was created, because both pointers are null before that. It is the
    // double to ask for recorded calls.
    DeviceDouble& double_device() const { return *d3d_->last_device; }
    // The device behind the double, for steering the software implementation directly, as when a
    // test makes it lose its device.
    IDirect3DDevice9* software_device() const { return d3d_->last_device->inner(); }

    // A file that cannot be opened gives an empty string, so a log nobody wrote reads as having no
    // lines.
    static std::string read_file(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // The lines of "d3d.log" without their channel prefix.
    std::vector<std::string> d3d_lines() const {
        std::vector<std::string> lines;
        std::istringstream in(read_file(dir_ + "/d3d.log"));
        // The prefix is cut only at the very start of a line: "[] Summary" becomes "Summary", and
        // lines without it are kept whole.
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.rfind("[] ", 0) == 0 ? line.substr(3) : line);
        return lines;
    }
    // True when `wanted` appear in this order among the lines from `from` on.
    static bool in_order(const std::vector<std::string>& lines,
                         const std::vector<std::string>& wanted, size_t from = 0) {
        // Counts the wanted lines found so far. Other lines may lie between them: A, B, C contains
        // A, C but not C, A. One line satisfies one entry, so a line wanted twice must appear
        // twice, and an empty list is true.
        size_t w = 0;
        for (size_t i = from; i < lines.size() && w < wanted.size(); ++i)
            if (lines[i] == wanted[w])
                ++w;
        return w == wanted.size();
    }
    std::string main_log() const { return read_file(dir_ + "/test.log"); }

    std::string dir_;
    std::unique_ptr<qv_test::TestWindow> window_;
    // The doubles hold a pointer to this member, so it has to stay in place while they live.
    Options options_;
    // Not owned. It is usable from the create function's call until the layer gives up its last
    // reference.
    Direct3DDouble* d3d_ = nullptr;
    tavik::g::d3d::DeviceMode mode_;
    std::unique_ptr<tavik::g::d3d::Device> device_;
};

} // namespace d3d_test
