/*
 * Wraps one Direct3D 9 device and keeps a record of its render, stage, sampler, texture and stream
 * state, so that state can be sent again after the device forgets it. The constructor fills the
 * record in memory; create opens the device, looks up its capability records and sends the record
 * in bulk. From then on the state setters send a value first and record it second. When present
 * finds the device lost, restore releases video memory, resets with the parameters saved by create
 * and resends states and palettes. Stage and stream loops take their bounds from device_caps_, so
 * they do nothing while it is null.
 */
#include "g/d3d/Device.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <thread>

#include "g/d3d/ExcD3d.h"
#include "g/d3d/Font.h"
#include "g/d3d/Resource.h"
#include "g/d3d/Shaders.h"
#include "g/d3d/Surface.h"
#include "g/d3d/VertexBuffer.h"
#include "t/Exception.h"
#include "t/Raise.h"

namespace tavik::g::d3d {

static_assert(sizeof(PALETTEENTRY) == 4, "a palette block is 256 words");

namespace {

// Direct3D takes float states as a DWORD that holds the raw float bits, not a converted number:
// 1.0f becomes 0x3F800000, where a plain cast would send 1.
DWORD bits(float f) { return std::bit_cast<uint32_t>(f); }

// The states sent in bulk, in the order they are sent.
constexpr D3DRENDERSTATETYPE kRenderStateList[] = {
    D3DRS_ZENABLE,
    D3DRS_FILLMODE,
    D3DRS_SHADEMODE,
    D3DRS_ZWRITEENABLE,
    D3DRS_ALPHATESTENABLE,
    D3DRS_LASTPIXEL,
    D3DRS_SRCBLEND,
    D3DRS_DESTBLEND,
    D3DRS_CULLMODE,
    D3DRS_ZFUNC,
    D3DRS_ALPHAREF,
    D3DRS_ALPHAFUNC,
    D3DRS_DITHERENABLE,
    D3DRS_ALPHABLENDENABLE,
    D3DRS_FOGENABLE,
    D3DRS_SPECULARENABLE,
    D3DRS_FOGCOLOR,
    D3DRS_FOGTABLEMODE,
    D3DRS_FOGSTART,
    D3DRS_FOGEND,
    D3DRS_FOGDENSITY,
    D3DRS_RANGEFOGENABLE,
    D3DRS_STENCILENABLE,
    D3DRS_STENCILFAIL,
    D3DRS_STENCILZFAIL,
    D3DRS_STENCILPASS,
    D3DRS_STENCILFUNC,
    D3DRS_STENCILREF,
    D3DRS_STENCILMASK,
    D3DRS_STENCILWRITEMASK,
    D3DRS_TEXTUREFACTOR,
    D3DRS_WRAP0,
    D3DRS_WRAP1,
    D3DRS_WRAP2,
    D3DRS_WRAP3,
    D3DRS_WRAP4,
    D3DRS_WRAP5,
    D3DRS_WRAP6,
    D3DRS_WRAP7,
    D3DRS_CLIPPING,
    D3DRS_LIGHTING,
    D3DRS_AMBIENT,
    D3DRS_FOGVERTEXMODE,
    D3DRS_COLORVERTEX,
    D3DRS_LOCALVIEWER,
    D3DRS_NORMALIZENORMALS,
    D3DRS_DIFFUSEMATERIALSOURCE,
    D3DRS_SPECULARMATERIALSOURCE,
    D3DRS_AMBIENTMATERIALSOURCE,
    D3DRS_EMISSIVEMATERIALSOURCE,
    D3DRS_VERTEXBLEND,
    D3DRS_CLIPPLANEENABLE,
    D3DRS_POINTSIZE,
    D3DRS_POINTSIZE_MIN,
    D3DRS_POINTSPRITEENABLE,
    D3DRS_POINTSCALEENABLE,
    D3DRS_POINTSCALE_A,
    D3DRS_POINTSCALE_B,
    D3DRS_POINTSCALE_C,
    D3DRS_MULTISAMPLEANTIALIAS,
    D3DRS_MULTISAMPLEMASK,
    D3DRS_PATCHEDGESTYLE,
    D3DRS_DEBUGMONITORTOKEN,
    D3DRS_POINTSIZE_MAX,
    D3DRS_INDEXEDVERTEXBLENDENABLE,
    D3DRS_COLORWRITEENABLE,
    D3DRS_TWEENFACTOR,
    D3DRS_BLENDOP,
    D3DRS_POSITIONDEGREE,
    D3DRS_NORMALDEGREE,
    D3DRS_SCISSORTESTENABLE,
    D3DRS_SLOPESCALEDEPTHBIAS,
    D3DRS_ANTIALIASEDLINEENABLE,
    D3DRS_MINTESSELLATIONLEVEL,
    D3DRS_MAXTESSELLATIONLEVEL,
    D3DRS_ADAPTIVETESS_X,
    D3DRS_ADAPTIVETESS_Y,
    D3DRS_ADAPTIVETESS_Z,
    D3DRS_ADAPTIVETESS_W,
    D3DRS_ENABLEADAPTIVETESSELLATION,
    D3DRS_TWOSIDEDSTENCILMODE,
    D3DRS_CCW_STENCILFAIL,
    D3DRS_CCW_STENCILZFAIL,
    D3DRS_CCW_STENCILPASS,
    D3DRS_CCW_STENCILFUNC,
    D3DRS_COLORWRITEENABLE1,
    D3DRS_COLORWRITEENABLE2,
    D3DRS_COLORWRITEENABLE3,
    D3DRS_BLENDFACTOR,
    D3DRS_SRGBWRITEENABLE,
    D3DRS_DEPTHBIAS,
    D3DRS_WRAP8,
    D3DRS_WRAP9,
    D3DRS_WRAP10,
    D3DRS_WRAP11,
    D3DRS_WRAP12,
    D3DRS_WRAP13,
    D3DRS_WRAP14,
    D3DRS_WRAP15,
    D3DRS_SEPARATEALPHABLENDENABLE,
    D3DRS_SRCBLENDALPHA,
    D3DRS_DESTBLENDALPHA,
    D3DRS_BLENDOPALPHA,
};
// The count catches an entry dropped or doubled by mistake. A new state needs this number changed
// and a start value in set_initial_states, because the bulk senders read the cache for every entry
// of the list.
static_assert(std::size(kRenderStateList) == 103);

// Sent once for each stage below max_stages(), right before the sampler list for the same index.
constexpr D3DTEXTURESTAGESTATETYPE kStageStateList[] = {
    D3DTSS_COLOROP,       D3DTSS_COLORARG1,      D3DTSS_COLORARG2,
    D3DTSS_ALPHAOP,       D3DTSS_ALPHAARG1,      D3DTSS_ALPHAARG2,
    D3DTSS_BUMPENVMAT00,  D3DTSS_BUMPENVMAT01,   D3DTSS_BUMPENVMAT10,
    D3DTSS_BUMPENVMAT11,  D3DTSS_TEXCOORDINDEX,  D3DTSS_BUMPENVLSCALE,
    D3DTSS_BUMPENVLOFFSET, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTSS_COLORARG0,
    D3DTSS_ALPHAARG0,     D3DTSS_RESULTARG,      D3DTSS_CONSTANT,
};
static_assert(std::size(kStageStateList) == 18);

// Samplers are sent with the stage number as sampler number, so the bulk senders reach no sampler
// at or above max_stages().
constexpr D3DSAMPLERSTATETYPE kSamplerStateList[] = {
    D3DSAMP_ADDRESSU,      D3DSAMP_ADDRESSV,    D3DSAMP_ADDRESSW,   D3DSAMP_BORDERCOLOR,
    D3DSAMP_MAGFILTER,     D3DSAMP_MINFILTER,   D3DSAMP_MIPFILTER,  D3DSAMP_MIPMAPLODBIAS,
    D3DSAMP_MAXMIPLEVEL,   D3DSAMP_MAXANISOTROPY, D3DSAMP_SRGBTEXTURE, D3DSAMP_ELEMENTINDEX,
    D3DSAMP_DMAPOFFSET,
};
static_assert(std::size(kSamplerStateList) == 13);

// The bulk senders' test: as check_res, inside their loops.
void check_bulk(HRESULT hr) { check_res(hr); }

bool is_triangles(D3DPRIMITIVETYPE type) {
    return type == D3DPT_TRIANGLELIST || type == D3DPT_TRIANGLESTRIP ||
           type == D3DPT_TRIANGLEFAN;
}

// Rounds down: 3000 gives 2048, and 4096 stays 4096.
uint32_t floor_pow2(uint32_t v) { return v == 0 ? 0 : std::bit_floor(v); }

// The smallest power of two not below v, capped at the largest not above max.
uint32_t fit_pow2(uint32_t v, uint32_t max) {
    // max need not be a power of two itself: with max 3000 the cap is 2048, so 2500 gives 2048 and
    // not 4096, which would exceed the limit. With max 4096, 300 gives 512. A max of 0 still makes
    // a cap of 1, so the result is never 0.
    const uint32_t cap = std::max(1u, floor_pow2(max));
    if (v >= cap)
        return cap;
    return std::bit_ceil(std::max(1u, v));
}

} // namespace

// No device exists yet at this point. The start states go into the caches alone, and create sends
// them later.
Device::Device()
    : data_(std::make_unique<Data>()), shaders_(std::make_unique<ShadersDictionary>()) {
    set_initial_states();
    shaders_processor_ = std::make_shared<ShadersProcessor>(this);
}

Device::~Device() {
    // Must come first: free still walks the resource list, buffers and palettes held in data_.
    free();
    shaders_.reset();
    shaders_processor_.reset();
    data_.reset();
}

// Writes the caches directly and makes no device call, so it can run before create. The arrays are
// indexed by the Direct3D enum value itself, not by position in the bulk lists.
void Device::set_initial_states() {
    auto& rs = render_states_;
    rs[D3DRS_ZENABLE] = D3DZB_TRUE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = 1;
    rs[D3DRS_ALPHATESTENABLE] = 0;
    rs[D3DRS_LASTPIXEL] = 1;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAREF] = 0;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_DITHERENABLE] = 0;
    rs[D3DRS_ALPHABLENDENABLE] = 0;
    rs[D3DRS_FOGENABLE] = 0;
    rs[D3DRS_SPECULARENABLE] = 0;
    rs[D3DRS_FOGCOLOR] = 0;
    rs[D3DRS_FOGTABLEMODE] = D3DFOG_NONE;
    rs[D3DRS_FOGSTART] = bits(0.0f);
    rs[D3DRS_FOGEND] = bits(1.0f);
    rs[D3DRS_FOGDENSITY] = bits(1.0f);
    rs[D3DRS_RANGEFOGENABLE] = 0;
    rs[D3DRS_STENCILENABLE] = 0;
    rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILREF] = 0;
    rs[D3DRS_STENCILMASK] = 0xFFFFFFFF;
    rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    // The sixteen wrap states lie in two separate ranges of the enum, so one loop from WRAP0 to
    // WRAP15 would overwrite unrelated states in between.
    for (DWORD w = D3DRS_WRAP0; w <= D3DRS_WRAP7; ++w)
        rs[w] = 0;
    for (DWORD w = D3DRS_WRAP8; w <= D3DRS_WRAP15; ++w)
        rs[w] = 0;
    rs[D3DRS_CLIPPING] = 1;
    rs[D3DRS_LIGHTING] = 1;
    rs[D3DRS_AMBIENT] = 0;
    rs[D3DRS_FOGVERTEXMODE] = D3DFOG_NONE;
    rs[D3DRS_COLORVERTEX] = 1;
    rs[D3DRS_LOCALVIEWER] = 1;
    rs[D3DRS_NORMALIZENORMALS] = 0;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_VERTEXBLEND] = D3DVBF_DISABLE;
    rs[D3DRS_CLIPPLANEENABLE] = 0;
    rs[D3DRS_POINTSIZE] = bits(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = bits(1.0f);
    rs[D3DRS_POINTSPRITEENABLE] = 0;
    rs[D3DRS_POINTSCALEENABLE] = 0;
    rs[D3DRS_POINTSCALE_A] = bits(1.0f);
    rs[D3DRS_POINTSCALE_B] = bits(0.0f);
    rs[D3DRS_POINTSCALE_C] = bits(0.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    rs[D3DRS_PATCHEDGESTYLE] = D3DPATCHEDGE_DISCRETE;
    rs[D3DRS_DEBUGMONITORTOKEN] = 0;
    rs[D3DRS_POINTSIZE_MAX] = bits(64.0f);
    rs[D3DRS_INDEXEDVERTEXBLENDENABLE] = 0;
    // Four bits, one each for red, green, blue and alpha, so all channels are written.
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_COLORWRITEENABLE1] = 0xF;
    rs[D3DRS_COLORWRITEENABLE2] = 0xF;
    rs[D3DRS_COLORWRITEENABLE3] = 0xF;
    rs[D3DRS_TWEENFACTOR] = bits(0.0f);
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[D3DRS_POSITIONDEGREE] = D3DDEGREE_CUBIC;
    rs[D3DRS_NORMALDEGREE] = D3DDEGREE_LINEAR;
    rs[D3DRS_SCISSORTESTENABLE] = 0;
    rs[D3DRS_SLOPESCALEDEPTHBIAS] = bits(0.0f);
    rs[D3DRS_ANTIALIASEDLINEENABLE] = 0;
    rs[D3DRS_MINTESSELLATIONLEVEL] = bits(1.0f);
    rs[D3DRS_MAXTESSELLATIONLEVEL] = bits(1.0f);
    rs[D3DRS_ADAPTIVETESS_X] = bits(0.0f);
    rs[D3DRS_ADAPTIVETESS_Y] = bits(0.0f);
    rs[D3DRS_ADAPTIVETESS_Z] = bits(1.0f);
    rs[D3DRS_ADAPTIVETESS_W] = bits(0.0f);
    rs[D3DRS_ENABLEADAPTIVETESSELLATION] = 0;
    rs[D3DRS_TWOSIDEDSTENCILMODE] = 0;
    rs[D3DRS_CCW_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_SRGBWRITEENABLE] = 0;
    rs[D3DRS_DEPTHBIAS] = bits(0.0f);
    rs[D3DRS_SEPARATEALPHABLENDENABLE] = 0;
    rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;

    for (uint32_t s = 0; s < kStages; ++s) {
        auto& t = stage_states_[s];
        // Only stage 0 starts active: it multiplies the texture by the current colour, which in
        // the first stage is the diffuse colour. A disabled colour operation ends the stage
        // cascade, so a later stage has no effect until its operation is set.
        t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        // Stage 0 takes alpha from its first argument, the texture, and ignores the diffuse alpha.
        t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_BUMPENVMAT00] = bits(0.0f);
        t[D3DTSS_BUMPENVMAT01] = bits(0.0f);
        t[D3DTSS_BUMPENVMAT10] = bits(0.0f);
        t[D3DTSS_BUMPENVMAT11] = bits(0.0f);
        // Every stage starts on coordinate set 0, whereas Direct3D's own default is the stage's
        // number. A stage that needs its own set has to ask for it.
        t[D3DTSS_TEXCOORDINDEX] = 0;
        t[D3DTSS_BUMPENVLSCALE] = bits(0.0f);
        t[D3DTSS_BUMPENVLOFFSET] = bits(0.0f);
        t[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
        t[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        t[D3DTSS_CONSTANT] = 0;

        auto& m = sampler_states_[s];
        m[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        m[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        m[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        m[D3DSAMP_BORDERCOLOR] = 0x0000000F;
        m[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        m[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        m[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        m[D3DSAMP_MIPMAPLODBIAS] = bits(0.0f);
        m[D3DSAMP_MAXMIPLEVEL] = 0;
        m[D3DSAMP_MAXANISOTROPY] = 1;
        m[D3DSAMP_SRGBTEXTURE] = 0;
        m[D3DSAMP_ELEMENTINDEX] = 0;
        m[D3DSAMP_DMAPOFFSET] = 0;
    }
}

// Bounded twice: by what the device reports and by the size of the cache arrays. Without a
// capability record it is 0, which turns the stage loops into no-ops.
uint32_t Device::max_stages() const {
    return device_caps_ ? std::min<uint32_t>(device_caps_->caps.MaxTextureBlendStages, kStages) : 0;
}

// Same rule as max_stages, for the streams_ array.
uint32_t Device::max_streams() const {
    return device_caps_ ? std::min<uint32_t>(device_caps_->caps.MaxStreams, kStreams) : 0;
}

// ------------------------------------------------------------------ life cycle

void Device::create(DeviceMode& m) {
    // Writes back into m: in a window the caller's format and refresh rate are replaced. The mode
    // has to come from the adapter records, since a kind or format not found there ends in an
    // error after the device was already opened.
    d3d_log("--- begin Device::create() ---");
    focus_window_ = m.window;
    kind_ = m.kind;
    AdapterCaps* adapter = find_adapter(m.adapter);
    if (!m.full_screen) {
        d3d_log("starting in window");
        // A window shares the desktop, so the desktop's format is used for the back buffer and
        // later for the lookup of back_buffer_caps_.
        if (adapter)
            m.format = adapter->display_mode.Format;
        // Direct3D requires a refresh rate of 0 for windowed devices.
        m.refresh_rate = 0;
    } else {
        d3d_log("starting in full screen mode");
    }
    if (m.lockable_back_buffer)
        d3d_log("need lockable backbuffer");
    // Exactly one of the three vertex processing flags may be given, so the later cases replace
    // this value, while the flags after them are added with OR.
    DWORD behavior = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    if (m.kind == HAL_MIXED_VP)
        behavior = D3DCREATE_MIXED_VERTEXPROCESSING;
    else if (m.kind == HAL_HARDWARE_VP)
        behavior = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    if (m.multithreaded)
        behavior |= D3DCREATE_MULTITHREADED;
    // Direct3D accepts a pure device only together with hardware vertex processing, so the mode's
    // kind has to match.
    if (m.pure_device)
        behavior |= D3DCREATE_PUREDEVICE;

    // The parameters live in a member because restore hands the same structure to Reset.
    D3DPRESENT_PARAMETERS& p = params_;
    p = D3DPRESENT_PARAMETERS{};
    p.BackBufferWidth = m.width;
    p.BackBufferHeight = m.height;
    p.BackBufferFormat = m.format;
    p.BackBufferCount = m.full_screen ? m.back_buffer_count : 1;
    p.MultiSampleType = m.multisample_type;
    p.MultiSampleQuality = 0;
    p.SwapEffect = D3DSWAPEFFECT_FLIP;
    p.hDeviceWindow = m.window;
    p.Windowed = m.full_screen ? 0 : 1;
    // An unknown depth format means no automatic depth buffer is made.
    p.EnableAutoDepthStencil = m.depth_format != D3DFMT_UNKNOWN;
    p.AutoDepthStencilFormat = m.depth_format;
    p.Flags = m.lockable_back_buffer ? D3DPRESENTFLAG_LOCKABLE_BACKBUFFER : 0;
    p.FullScreen_RefreshRateInHz = m.refresh_rate;
    // Present does not wait for the vertical retrace.
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;

    d3d_log("calling d3d_p->CreateDevice()...");
    // A missing Direct3D object is reported as an invalid call before the pointer is used.
    if (!d3d_p)
        check_res(D3DERR_INVALIDCALL);
    HRESULT hr = d3d_p->CreateDevice(m.adapter, dev_type_of(m.kind), focus_window_, behavior, &p,
                                     &m_device_p);
    // p refers to params_, so whatever the first call changed in it is carried into this second
    // try. Direct3D corrects BackBufferCount when it cannot supply the number asked for, and the
    // same request can then succeed. The structure that worked is stored for restore.
    if (hr < 0) {
        D3DPRESENT_PARAMETERS again = params_;
        hr = d3d_p->CreateDevice(m.adapter, dev_type_of(m.kind), focus_window_, behavior, &again,
                                 &m_device_p);
        check_res(hr);
        params_ = again;
    }

    d3d_log("initializing pointer to adapter capabilities...");
    adapter_ = adapter;
    d3d_log("initializing pointer to device capabilities...");
    // Each lookup depends on the one before, so a missing adapter leaves both pointers null and
    // the check below catches all cases at once.
    device_caps_ = adapter_ ? adapter_->find(m.kind) : nullptr;
    d3d_log("initializing pointer to back buffer capabilities...");
    back_buffer_caps_ = device_caps_ ? device_caps_->find(m.format) : nullptr;
    if (!device_caps_ || !back_buffer_caps_) {
        // A mode that was not chosen from the adapter record.
        free();
        check_res(D3DERR_INVALIDCALL);
    }
    // Replaces the recorded capabilities with those of the opened device. This has to precede the
    // updates below, because max_stages() and max_streams() read these values.
    check_res(m_device_p->GetDeviceCaps(&device_caps_->caps));

    d3d_log("calling Device::update_pel_equs()...");
    back_buffer_caps_->update_pel_equs();

    d3d_log("calling Device::update_render_state_vals()...");
    // From here the device matches the caches filled by set_initial_states, or whatever the caches
    // held when an earlier device was freed.
    update_render_state_vals();
    d3d_log("calling Device::update_texture_stage_state_vals()...");
    update_texture_stage_state_vals();
    d3d_log("calling Device::update_texture_vals()...");
    update_texture_vals();
    for (uint32_t s = 0; s < max_streams(); ++s)
        change_stream_source(s, nullptr, 0, 0);

    // Comes last because the font is built on this device and needs it fully set up.
    font_ = std::make_unique<Font>();
    font_->create(this, "Arial", 11, true, false, 32, 128);
    d3d_log("--- end Device::create() ---");
}

// Can run without a device and more than once: the release is guarded, and the pointers and lists
// are left empty. The caches of render, stage and sampler states keep their values, so a later
// create sends them again.
void Device::free() {
    d3d_log("--- begin Device::free() ---");
    font_.reset();
    // Needs the live device and device_caps_ to unbind textures and streams, so both are given up
    // only further down.
    free_all_video_mem();
    d3d_log("deleting shared index buffers...");
    data_->index_buffers.clear();
    d3d_log("deleting shared vertex buffers...");
    data_->vertex_buffers.clear();
    d3d_log("deleting shared dynamic index buffers...");
    data_->dynamic_index_buffers.clear();
    d3d_log("deleting shared dynamic vertex buffers...");
    data_->dynamic_vertex_buffers.clear();
    d3d_log("deleting palettes...");
    // Only the blocks go; the vectors and the marks stay, so a slot in use remains taken and
    // pal_add can fill an empty one again.
    for (auto& block : data_->palette_blocks)
        block.reset();
    d3d_log("deleting state blocks...");
    if (m_device_p) {
        d3d_log("caling m_device_p->Release()...");
        m_device_p->Release();
        m_device_p = nullptr;
    }
    d3d_log("--- end Device::free() ---");
    vertex_shader_ = nullptr;
    pixel_shader_ = nullptr;
    // The list holds plain pointers, so this forgets the resources without deleting them. A later
    // remove_resource then finds nothing and does nothing.
    data_->resources.clear();
    device_caps_ = nullptr;
    back_buffer_caps_ = nullptr;
    adapter_ = nullptr;
}

// ------------------------------------------------------------------ drawing

void Device::begin_scene() {
    // The counters cover one scene: state sends made before this call are dropped from them.
    stats_ = Statistics{};
    check_res(m_device_p->BeginScene());
}

void Device::end_scene() { check_res(m_device_p->EndScene()); }

// The stencil value comes before z here, the reverse of the Direct3D call.
void Device::clear(uint32_t count, const D3DRECT* rects, DWORD flags, D3DCOLOR color,
                   DWORD stencil, float z) {
    // With a count of 0 a null pointer is passed, and Direct3D then clears the whole viewport.
    std::vector<D3DRECT> copies(rects ? rects : nullptr, rects ? rects + count : nullptr);
    check_res(m_device_p->Clear(count, count ? copies.data() : nullptr, flags, color, z, stencil));
}

// Lines and points count as a draw call but add no triangles. A strip of 10 primitives adds 1 call
// and 10 triangles.
void Device::count_draw(D3DPRIMITIVETYPE type, uint32_t count) {
    ++stats_.draw_calls;
    if (is_triangles(type))
        stats_.triangles += count;
}

void Device::draw_primitive(D3DPRIMITIVETYPE type, uint32_t start_vertex, uint32_t count) {
    check_res(m_device_p->DrawPrimitive(type, start_vertex, count));
    count_draw(type, count);
}

void Device::draw_primitive_up(D3DPRIMITIVETYPE type, uint32_t count, const void* data,
                               uint32_t stride) {
    check_res(m_device_p->DrawPrimitiveUP(type, count, data, stride));
    count_draw(type, count);
    // DrawPrimitiveUP leaves stream 0 unbound in the device, so the cached binding would be stale
    // and change_stream_source could skip a bind that is needed. This clears the cache for all
    // streams, and callers must bind their buffers again before the next buffered draw.
    for (uint32_t s = 0; s < max_streams(); ++s)
        change_stream_source(s, nullptr, 0, 0);
}

void Device::set_viewport(const D3DVIEWPORT9& viewport) {
    check_res(m_device_p->SetViewport(&viewport));
}

void Device::get_viewport(D3DVIEWPORT9& viewport) {
    check_res(m_device_p->GetViewport(&viewport));
}

void Device::set_scissor_rect(const RECT& r) {
    // Compared with the last rectangle sent, so a repeated one costs no device call.
    if (r.left == scissor_.left && r.top == scissor_.top && r.right == scissor_.right &&
        r.bottom == scissor_.bottom)
        return;
    check_res(m_device_p->SetScissorRect(&r));
    scissor_ = r;
}

// Neither the matrix nor, in set_viewport, the viewport is recorded, so restore does not bring
// them back and the caller has to set them again after a reset.
void Device::set_transform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX& matrix) {
    check_res(m_device_p->SetTransform(type, &matrix));
}

// In the mixed kind this also picks the vertex processing mode: software when the shader asks for
// a higher version than the hardware has. Hardware 1.1 with a 2.0 shader switches to software;
// version 0, used for no shader, always goes back to hardware.
void Device::set_vertex_shader(IDirect3DVertexShader9* shader, DWORD version) {
    if (kind_ == HAL_MIXED_VP) {
        const bool software = m_device_p->GetSoftwareVertexProcessing() != 0;
        const bool needed = hw_vertex_shader_version() < version;
        // Switching is costly, as everything is sent again, so it happens only when the mode
        // really changes.
        if (software != needed) {
            check_res(m_device_p->SetSoftwareVertexProcessing(needed ? 1 : 0));
            // This also unbinds every stream, so vertex buffers must be bound after the shader is
            // set, not before.
            reapply_all_states();
        }
    }
    vertex_shader_ = shader;
    vertex_shader_version_ = version;
    check_res(m_device_p->SetVertexShader(shader));
}

void Device::set_pixel_shader(IDirect3DPixelShader9* shader, DWORD tag) {
    check_res(m_device_p->SetPixelShader(shader));
    pixel_shader_ = shader;
    pixel_shader_tag_ = tag;
}

void Device::set_fvf(DWORD fvf) {
    check_res(m_device_p->SetFVF(fvf));
    fvf_ = fvf;
}

void Device::set_render_target(IDirect3DSurface9* color, IDirect3DSurface9* depth) {
    check_res(m_device_p->SetRenderTarget(0, color));
    check_res(m_device_p->SetDepthStencilSurface(depth));
    // Without a depth surface there is nothing to test or write against, so both states are turned
    // off. They go through the cache and stay off when a depth surface is set later; the caller
    // has to turn them on again.
    if (!depth) {
        if (render_states_[D3DRS_ZENABLE] != 0)
            set_render_state(D3DRS_ZENABLE, 0);
        if (render_states_[D3DRS_ZWRITEENABLE] != 0)
            set_render_state(D3DRS_ZWRITEENABLE, 0);
    }
}

void Device::set_render_target(Surface* color, Surface* depth) {
    set_render_target(color ? color->surface() : nullptr, depth ? depth->surface() : nullptr);
}

std::shared_ptr<Surface> Device::get_render_target(DWORD index) {
    IDirect3DSurface9* s = nullptr;
    m_device_p->GetRenderTarget(index, &s);
    return std::make_shared<Surface>(s, nullptr);
}

std::shared_ptr<Surface> Device::get_depth_stencil_surface() {
    IDirect3DSurface9* s = nullptr;
    // The result is not checked. When no depth surface is set, s stays null and the Surface is
    // built from a null pointer.
    m_device_p->GetDepthStencilSurface(&s);
    return std::make_shared<Surface>(s, nullptr);
}

// ------------------------------------------------------------------ resources

IDirect3DTexture9* Device::create_direct3d_texture(uint32_t width, uint32_t height,
                                                   D3DFORMAT format, uint32_t levels, DWORD usage,
                                                   D3DPOOL pool) {
    d3d_log("--- end Device::create_direct3d_texture() ---");
    d3d_log("texture size is %dx%d", int(width), int(height));
    d3d_log("texture D3DFORMAT is %s", format_name(format));
    d3d_log("texture D3DPOOL is %d", int(pool));
    d3d_log("texture usage is %d", int(usage));
    d3d_log("calling m_device_p->CreateTexture()...");
    IDirect3DTexture9* texture = nullptr;
    check_res(m_device_p->CreateTexture(width, height, levels, usage, format, pool, &texture));
    d3d_log("--- end Device::create_direct3d_texture() ---");
    // The caller receives the one reference that the creation made.
    return texture;
}

IDirect3DVertexBuffer9* Device::create_vertex_buffer(uint32_t length, DWORD usage, DWORD fvf,
                                                     D3DPOOL pool) {
    d3d_log("--- begin Device::create_vertex_buffer() ---");
    d3d_log("calling m_device_p->CreateVertexBuffer()");
    d3d_log("size  = %d", int(length));
    d3d_log("usage = 0x0%08X", unsigned(usage));
    d3d_log("fvf   = 0x0%08X", unsigned(fvf));
    d3d_log("pool  = 0x0%08X", unsigned(pool));
    IDirect3DVertexBuffer9* buffer = nullptr;
    check_res(m_device_p->CreateVertexBuffer(length, usage, fvf, pool, &buffer));
    d3d_log("--- end Device::create_vertex_buffer() ---");
    return buffer;
}

// Changes both sizes in place, in steps that build on each other: defaults for 0, device limits,
// powers of two, square, aspect ratio. With limits of 4096, 300 by 100 becomes 512 by 128 on a
// power-of-two device, and 512 by 512 if it also wants squares.
void Device::adjust_texture_size(uint32_t& width, uint32_t& height) const {
    if (width == 0)
        width = 4;
    if (height == 0)
        height = 4;
    if (!device_caps_)
        return;
    const D3DCAPS9& c = device_caps_->caps;
    width = std::max(1u, std::min<uint32_t>(width, c.MaxTextureWidth));
    height = std::max(1u, std::min<uint32_t>(height, c.MaxTextureHeight));
    if (c.TextureCaps & D3DPTEXTURECAPS_POW2) {
        width = fit_pow2(width, c.MaxTextureWidth);
        height = fit_pow2(height, c.MaxTextureHeight);
    }
    if (c.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) {
        // Grows the shorter side where it can, so no detail is lost. A width above the largest
        // height has to shrink to the height instead.
        if (width > height && width <= c.MaxTextureHeight)
            height = width;
        else
            width = height;
    }
    const uint32_t r = c.MaxTextureAspectRatio;
    // Halving keeps powers of two intact. With a limit of 8, 2048 by 128 has ratio 16 and becomes
    // 1024 by 128. Limits of 0 and 1 skip the step.
    if (r > 1) {
        while (width / height > r)
            width /= 2;
        while (height / width > r)
            height /= 2;
    }
}

// Yields the unknown format for dynamic textures and when no back buffer record is set. Render
// target is tested before depth stencil, so it wins if both bits are given.
D3DFORMAT Device::texture_format(D3DFORMAT wanted, DWORD usage) {
    if (usage & D3DUSAGE_DYNAMIC)
        return D3DFMT_UNKNOWN;
    if (!back_buffer_caps_)
        return D3DFMT_UNKNOWN;
    const int table = (usage & D3DUSAGE_RENDERTARGET)   ? equ_texture_target
                      : (usage & D3DUSAGE_DEPTHSTENCIL) ? equ_texture_depth
                                                        : equ_texture;
    return back_buffer_caps_->equivalent(table, wanted);
}

// The list does not own its entries. A resource must be taken out before it is destroyed, because
// free_all_video_mem calls release on each pointer it holds.
void Device::add_resource(Resource* resource) { data_->resources.push_back(resource); }

void Device::remove_resource(Resource* resource) { data_->resources.remove(resource); }

// Runs inside free_all_video_mem, which restore, free and the destructor all reach, so whatever
// the callback refers to must live as long as the device or be replaced first.
void Device::set_free_video_mem_callback(std::function<void()> callback) {
    data_->free_video_mem = std::move(callback);
}

// For the reference and software kinds, as for a missing record, it reports version 0.0, meaning
// no hardware vertex shaders.
DWORD Device::hw_vertex_shader_version() const {
    if (kind_ == REF || kind_ == HAL_SOFTWARE_VP || !device_caps_)
        return D3DVS_VERSION(0, 0);
    return device_caps_->caps.VertexShaderVersion;
}

std::shared_ptr<VertexBuffer> Device::get_dynamic_vertex_buffer(DWORD, uint32_t stride,
                                                                uint32_t count, DWORD usage) {
    // A floor on the vertex count keeps small requests from making many tiny buffers: with stride
    // 32, 100 vertices ask for 320000 bytes.
    count = std::max<uint32_t>(count, 10000);
    const uint32_t needed = stride * count;
    usage |= D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
    auto& list = data_->dynamic_vertex_buffers;
    auto summary = [&] {
        uint32_t total = 0;
        for (const auto& b : list)
            total += b->size();
        d3d_log("Summary size of dynamic vertex buffers = %d in %d buffers", int(total),
                int(list.size()));
    };
    // The first buffer that is not locked is used. If it is too small, a larger one takes its
    // place in the list, and the old one lives on only while someone else holds it.
    for (auto& b : list) {
        if (b->lock_count() != 0)
            continue;
        if (b->size() < needed) {
            auto fresh = std::make_shared<VertexBuffer>(this);
            fresh->create(needed, usage, D3DPOOL_DEFAULT);
            b = std::move(fresh);
            summary();
        }
        return b;
    }
    auto fresh = std::make_shared<VertexBuffer>(this);
    // Reached when every listed buffer is locked, or none exists. The 500 spare bytes let a
    // slightly larger request reuse it.
    fresh->create(needed + 500, usage, D3DPOOL_DEFAULT);
    list.push_back(fresh);
    summary();
    return fresh;
}

// ------------------------------------------------------------------ palettes

uint32_t Device::pal_add(const PALETTEENTRY* entries) {
    auto& marks = data_->palette_marks;
    auto& blocks = data_->palette_blocks;
    // No slot below palette_free_from is free, so the search can start there. If slots 0 to 2 are
    // taken and 1 is released, the mark drops to 1 and the next palette gets slot 1.
    uint32_t slot = data_->palette_free_from;
    while (slot < marks.size() && marks[slot])
        ++slot;
    data_->palette_free_from = slot;
    if (slot == marks.size()) {
        if (marks.size() >= kPaletteSlots)
            raise(SourceLocation{"src/d3d/Device", 2817, "tavik::g::d3d::Device::pal_add"},
                  Exception("d3d::TextureContext::pal_add. No more space for palette."));
        // Marks and blocks grow together, so one index is valid for both.
        marks.push_back(false);
        blocks.emplace_back();
    }
    // A slot whose block was deleted by `free` gets a new one.
    if (!blocks[slot])
        blocks[slot] = std::make_unique<std::array<PALETTEENTRY, 256>>();
    marks[slot] = true;
    // The copy is what restore sends after a reset, when the caller's entries may be gone.
    std::memcpy(blocks[slot]->data(), entries, 256 * sizeof(PALETTEENTRY));
    check_res(m_device_p->SetPaletteEntries(slot, entries));
    return slot;
}

// The block stays allocated for the next pal_add. An unknown slot is ignored, and releasing a slot
// twice changes nothing more.
void Device::pal_release(uint32_t slot) {
    if (slot < data_->palette_marks.size()) {
        data_->palette_marks[slot] = false;
        data_->palette_free_from = std::min(data_->palette_free_from, slot);
    }
}

void Device::set_palette_entries(uint32_t slot, const PALETTEENTRY* entries) {
    check_res(m_device_p->SetPaletteEntries(slot, entries));
}

void Device::set_current_texture_palette(uint32_t slot) {
    check_res(m_device_p->SetCurrentTexturePalette(slot));
}

// ------------------------------------------------------------------ state caches

void Device::set_render_state(D3DRENDERSTATETYPE type, DWORD value) {
    // Sent even if the cache already holds the value. The cache is written after the check, so it
    // does not record a value whose failure stopped the call.
    check_res(m_device_p->SetRenderState(type, value));
    render_states_[type] = value;
    ++stats_.render_state_sends;
}

void Device::set_texture_stage_state(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    check_res(m_device_p->SetTextureStageState(stage, type, value));
    stage_states_[stage][type] = value;
    ++stats_.texture_stage_state_sends;
}

void Device::set_sampler_state(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    check_res(m_device_p->SetSamplerState(sampler, type, value));
    sampler_states_[sampler][type] = value;
    ++stats_.sampler_state_sends;
}

void Device::set_texture(DWORD stage, IDirect3DBaseTexture9* texture) {
    check_res(m_device_p->SetTexture(stage, texture));
    textures_[stage] = texture;
}

// Takes stride before offset, while the Direct3D call wants offset before stride. Without a device
// only the cache changes.
void Device::set_stream_source(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t stride,
                               uint32_t offset) {
    if (m_device_p)
        check_res(m_device_p->SetStreamSource(stream, buffer, offset, stride));
    streams_[stream] = StreamSource{buffer, stride, offset};
}

void Device::change_stream_source(uint32_t stream, IDirect3DVertexBuffer9* buffer,
                                  uint32_t stride, uint32_t offset) {
    const StreamSource& s = streams_[stream];
    // All three must match: the same buffer at another offset is a new binding.
    if (s.buffer == buffer && s.stride == stride && s.offset == offset)
        return;
    set_stream_source(stream, buffer, stride, offset);
}

// Sends straight from the cache without touching the statistics, unlike reapply_all_states, which
// goes through the setters and counts each send.
void Device::update_render_state_vals() {
    for (D3DRENDERSTATETYPE t : kRenderStateList)
        check_bulk(m_device_p->SetRenderState(t, render_states_[t]));
}

void Device::update_texture_stage_state_vals() {
    for (uint32_t s = 0; s < max_stages(); ++s) {
        for (D3DTEXTURESTAGESTATETYPE t : kStageStateList)
            check_bulk(m_device_p->SetTextureStageState(s, t, stage_states_[s][t]));
        for (D3DSAMPLERSTATETYPE t : kSamplerStateList)
            check_bulk(m_device_p->SetSamplerState(s, t, sampler_states_[s][t]));
    }
}

void Device::update_texture_vals() {
    for (uint32_t s = 0; s < max_stages(); ++s)
        check_bulk(m_device_p->SetTexture(s, textures_[s]));
}

void Device::reapply_all_states() {
    for (uint32_t s = 0; s < max_stages(); ++s) {
        for (D3DTEXTURESTAGESTATETYPE t : kStageStateList)
            set_texture_stage_state(s, t, stage_states_[s][t]);
        for (D3DSAMPLERSTATETYPE t : kSamplerStateList)
            set_sampler_state(s, t, sampler_states_[s][t]);
    }
    for (uint32_t s = 0; s < max_stages(); ++s)
        set_texture(s, textures_[s]);
    for (D3DRENDERSTATETYPE t : kRenderStateList)
        set_render_state(t, render_states_[t]);
    // Streams are unbound rather than sent again; the callers bind them anew.
    for (uint32_t s = 0; s < max_streams(); ++s)
        change_stream_source(s, nullptr, 0, 0);
}

// ------------------------------------------------------------------ loss

bool Device::present(const RECT* source, const RECT* dest, HWND window_override,
                     const RGNDATA* dirty_region) {
    RECT source_copy{}, dest_copy{};
    if (source)
        source_copy = *source;
    if (dest)
        dest_copy = *dest;
    HRESULT hr = m_device_p->Present(source ? &source_copy : nullptr, dest ? &dest_copy : nullptr,
                                     window_override, dirty_region);
    if (hr == D3DERR_DEVICELOST) {
        d3d_log("WARNING: Device lost!");
        const HRESULT t = m_device_p->TestCooperativeLevel();
        // Still lost means a reset is not possible yet, so nothing is done in this frame.
        if (t == D3DERR_DEVICELOST)
            return true;
        if (t == D3DERR_DEVICENOTRESET) {
            d3d_log("WARNING: Device cannot reset!");
            return restore();
        }
        // Any other answer takes the place of the loss code, so a device that has already
        // recovered passes the check below.
        hr = t;
    }
    check_res(hr);
    // Reached only after a frame went through without a loss that needed waiting or a reset.
    for (const auto& b : data_->dynamic_vertex_buffers)
        b->mark_full();
    return true;
}

bool Device::restore() {
    d3d_log("--- begin Device::restore() ---");
    if (m_device_p->TestCooperativeLevel() == D3DERR_DEVICELOST)
        return true;
    d3d_log("caling Device::free_all_video_mem()...");
    // Direct3D refuses Reset while resources in the default pool or extra references to them
    // remain, so everything has to be let go before the first attempt.
    free_all_video_mem();
    d3d_log("caling m_device_p->Reset()...");
    HRESULT r = D3D_OK;
    int attempts = 0;
    do {
        r = m_device_p->Reset(&params_);
        // Trying again with the same parameters would not help here, so the loop is left at once.
        if (r == D3DERR_INVALIDCALL)
            return false;
        check_res(r);
        d3d_log("--- Waiting result %d ---", int(r));
        // The pause also follows a successful reset. In the worst case the thread is held for
        // about kResetAttempts times 100 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ++attempts;
    } while ((r == D3DERR_DEVICENOTRESET || r == D3DERR_DEVICELOST) &&
             attempts < kResetAttempts);
    // Still lost: leave it for the next present rather than hold the thread.
    if (r == D3DERR_DEVICENOTRESET || r == D3DERR_DEVICELOST)
        return true;
    d3d_log("caling Device::update_texture_stage_state_vals()...");
    // Reset puts the device back to its defaults, while the caches still hold the wanted values,
    // so they are sent again from there.
    update_texture_stage_state_vals();
    d3d_log("caling Device::update_texture_vals()...");
    update_texture_vals();
    d3d_log("update render states...");
    update_render_state_vals();
    d3d_log("restoring palettes...");
    auto& blocks = data_->palette_blocks;
    // The vector index is the palette slot, so empty entries are skipped without shifting the
    // others.
    for (uint32_t slot = 0; slot < blocks.size(); ++slot)
        if (blocks[slot])
            check_res(m_device_p->SetPaletteEntries(slot, blocks[slot]->data()));
    // Reset also put the scissor rectangle back to its default, so the remembered one no longer
    // holds. Zeros make set_scissor_rect send the next rectangle that is not all zeros.
    scissor_ = RECT{0, 0, 0, 0};
    d3d_log("--- end Device::restore() ---");
    return true;
}

void Device::free_all_video_mem() {
    // The device holds references to bound buffers and textures, so they are unbound before their
    // owners release them; otherwise the memory would stay in use.
    if (device_caps_) {
        for (uint32_t s = 0; s < max_streams(); ++s)
            change_stream_source(s, nullptr, 0, 0);
        for (uint32_t s = 0; s < max_stages(); ++s)
            if (textures_[s])
                set_texture(s, nullptr);
    }
    if (data_->free_video_mem)
        data_->free_video_mem();
    // A resource's release may not register or unregister others.
    const std::list<Resource*> resources = data_->resources;
    // The loop walks a copy of the list, so changes to the original do not disturb it. The copy
    // holds plain pointers, though, and a resource destroyed by another's release would still be
    // visited.
    for (Resource* r : resources)
        r->release();
    if (!m_device_p)
        return;
    const DWORD old_fvf = fvf_;
    fvf_ = 0;
    // Either a shader or a version left behind counts as set. Passing version 0 also takes a mixed
    // device out of software processing.
    if (vertex_shader_ || vertex_shader_version_) {
        set_vertex_shader(nullptr, 0);
        if (old_fvf)
            set_fvf(0);
    }
    if (pixel_shader_ || pixel_shader_tag_)
        set_pixel_shader(nullptr, 0);
}

} // namespace tavik::g::d3d
