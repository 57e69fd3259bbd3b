#include <cstring>

#include "d3d_fixture.h"
#include "g/d3d/ExcD3d.h"
#include "g/d3d/Surface.h"

using namespace tavik::g::d3d;
using d3d_test::Call;
using d3d_test::D3dTest;

namespace {

std::vector<Call> named(const std::vector<Call>& calls, const std::string& name) {
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.name == name)
            out.push_back(c);
    return out;
}

// Screen vertices of the renderer: x, y, z, rhw, colour, specular, two uv.
struct Vertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u0, v0, u1, v1;
};
static_assert(sizeof(Vertex) == 40);

} // namespace

TEST_F(D3dTest, CreateSendsEveryCachedState) {
    init();
    mode_.create(request());
    mode_.format = D3DFMT_R5G6B5;
    mode_.refresh_rate = 60;
    Device device;
    device.create(mode_);
    EXPECT_EQ(mode_.format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(mode_.refresh_rate, 0u);
    EXPECT_NE(device.get_device(), nullptr);

    EXPECT_EQ(device.render_state(D3DRS_POINTSIZE_MAX), 0x42800000u);
    EXPECT_EQ(device.render_state(D3DRS_ZENABLE), 1u);
    EXPECT_EQ(device.texture_stage_state(1, D3DTSS_TEXCOORDINDEX), 0u);
    EXPECT_EQ(device.texture_stage_state(1, D3DTSS_COLOROP), D3DTOP_DISABLE);
    EXPECT_EQ(device.texture_stage_state(0, D3DTSS_ALPHAOP), D3DTOP_SELECTARG1);
    for (DWORD s = 0; s < 8; ++s)
        EXPECT_EQ(device.sampler_state(s, D3DSAMP_BORDERCOLOR), 15u);

    // The sends, in list order: render states, then per stage its stage
    // and sampler states, then the textures.
    std::vector<Call> sends;
    for (const Call& c : double_device().calls)
        if (c.name.rfind("Set", 0) == 0)
            sends.push_back(c);
    ASSERT_GE(sends.size(), 103u + 62u + 2u);
    for (size_t i = 0; i < 103; ++i)
        EXPECT_EQ(sends[i].name, "SetRenderState") << i;
    EXPECT_EQ(sends[0].a, DWORD(D3DRS_ZENABLE));
    EXPECT_EQ(sends[63].a, DWORD(D3DRS_POINTSIZE_MAX));
    EXPECT_EQ(sends[63].b, 0x42800000u);
    EXPECT_EQ(sends[102].a, DWORD(D3DRS_BLENDOPALPHA));
    for (size_t stage = 0; stage < 2; ++stage) {
        const size_t base = 103 + stage * 31;
        for (size_t i = 0; i < 18; ++i) {
            EXPECT_EQ(sends[base + i].name, "SetTextureStageState");
            EXPECT_EQ(sends[base + i].a, stage);
        }
        for (size_t i = 18; i < 31; ++i) {
            EXPECT_EQ(sends[base + i].name, "SetSamplerState");
            EXPECT_EQ(sends[base + i].a, stage);
        }
        EXPECT_EQ(sends[base + 21].b, DWORD(D3DSAMP_BORDERCOLOR));
        EXPECT_EQ(sends[base + 21].c, 15u);
    }
    EXPECT_EQ(sends[165].name, "SetTexture");
    EXPECT_EQ(sends[166].name, "SetTexture");
    EXPECT_EQ(sends[166].a, 1u);
    // The streams start unbound in the cache as on the device: nothing sent.
    EXPECT_EQ(double_device().count("SetStreamSource"), 0);

    device.free();
    EXPECT_EQ(device.get_device(), nullptr);
    EXPECT_EQ(device.font(), nullptr);
    EXPECT_TRUE(device.resources().empty());
}

TEST_F(D3dTest, FailedSendStopsTheBulkSenderAndKeepsTheCache) {
    Device& device = start();
    options_.failing_render_state = D3DRS_CULLMODE;
    const size_t before = named(double_device().calls, "SetRenderState").size();
    try {
        device.update_render_state_vals();
        ADD_FAILURE() << "no raise";
    } catch (const ExcD3d& e) {
        EXPECT_EQ(e.result(), E_FAIL);
    }
    // ZENABLE to CULLMODE, the ninth state; nothing after it.
    EXPECT_EQ(named(double_device().calls, "SetRenderState").size(), before + 9);
    EXPECT_THROW(device.set_render_state(D3DRS_CULLMODE, D3DCULL_NONE), ExcD3d);
    EXPECT_EQ(device.render_state(D3DRS_CULLMODE), D3DCULL_CCW);
    options_.failing_render_state = 0;
}

TEST_F(D3dTest, MixedDeviceSwitchesVertexProcessingForShaders) {
    options_.hardware_tnl = true;
    options_.hardware_as_software = true;
    options_.caps = [](D3DCAPS9& caps) { caps.VertexShaderVersion = D3DVS_VERSION(1, 1); };
    Device& device = start();
    ASSERT_EQ(mode_.kind, HAL_MIXED_VP);
    EXPECT_EQ(device.hw_vertex_shader_version(), D3DVS_VERSION(1, 1));

    struct Step {
        DWORD version;
        std::vector<DWORD> switches; // SetSoftwareVertexProcessing so far
        uint32_t render_state_sends;
    };
    const Step steps[] = {
        {D3DVS_VERSION(2, 0), {1}, 103},   // beyond the hardware: software, all states again
        {D3DVS_VERSION(2, 0), {1}, 0},     // already software
        {D3DVS_VERSION(1, 0), {1, 0}, 103} // back to hardware
    };
    for (const Step& step : steps) {
        device.begin_scene();
        device.set_vertex_shader(nullptr, step.version);
        std::vector<DWORD> switches;
        for (const Call& c : named(double_device().calls, "SetSoftwareVertexProcessing"))
            switches.push_back(c.a);
        EXPECT_EQ(switches, step.switches);
        EXPECT_EQ(device.statistics().render_state_sends, step.render_state_sends);
        EXPECT_EQ(device.statistics().texture_stage_state_sends, step.render_state_sends ? 36u : 0u);
        EXPECT_EQ(device.statistics().sampler_state_sends, step.render_state_sends ? 26u : 0u);
        device.end_scene();
    }
}

TEST_F(D3dTest, StreamSourcesAndDrawStatistics) {
    Device& device = start();
    IDirect3DVertexBuffer9* b = device.create_vertex_buffer(12 * sizeof(Vertex), 0, 0,
                                                             D3DPOOL_MANAGED);
    device.change_stream_source(0, b, 40, 0);
    device.change_stream_source(0, b, 40, 0);
    EXPECT_EQ(double_device().count("SetStreamSource"), 1);

    device.set_fvf(0x2C4);
    device.begin_scene();
    device.draw_primitive(D3DPT_TRIANGLESTRIP, 0, 10);
    device.draw_primitive(D3DPT_LINELIST, 0, 3);
    EXPECT_EQ(device.statistics().triangles, 10u);
    EXPECT_EQ(device.statistics().draw_calls, 2u);

    // Drawing from memory leaves stream 0 unbound, and so does the cache.
    Vertex v[3] = {};
    device.draw_primitive_up(D3DPT_TRIANGLELIST, 1, v, sizeof(Vertex));
    EXPECT_EQ(device.stream_source(0).buffer, nullptr);
    EXPECT_EQ(device.statistics().triangles, 11u);
    device.end_scene();
    device.begin_scene();
    EXPECT_EQ(device.statistics().draw_calls, 0u);
    device.end_scene();
    b->Release();
}

TEST_F(D3dTest, RenderTargetWithoutDepthTurnsZOff) {
    Device& device = start();
    std::shared_ptr<Surface> target = device.get_render_target(0);
    ASSERT_NE(target->surface(), nullptr);
    EXPECT_EQ(target->format().id(), 2);
    const size_t before = double_device().calls.size();
    device.set_render_target(target.get(), nullptr);
    std::vector<Call> sent(double_device().calls.begin() + long(before),
                           double_device().calls.end());
    sent = named(sent, "SetRenderState");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].a, DWORD(D3DRS_ZENABLE));
    EXPECT_EQ(sent[0].b, 0u);
    EXPECT_EQ(sent[1].a, DWORD(D3DRS_ZWRITEENABLE));
    EXPECT_EQ(device.render_state(D3DRS_ZENABLE), 0u);
    // Already off: nothing more is sent.
    device.set_render_target(target.get(), nullptr);
    EXPECT_EQ(named(double_device().calls, "SetRenderState").size(), 103u + 2u);
}

TEST_F(D3dTest, TextureSizesFitTheCaps) {
    struct Case {
        const char* name;
        DWORD texture_caps, max_width, max_height, aspect;
        uint32_t w, h, want_w, want_h;
    };
    const Case cases[] = {
        {"powers of two, then aspect", D3DPTEXTURECAPS_POW2, 1024, 1024, 8, 300, 20, 256, 32},
        {"power of two capped by the limit", D3DPTEXTURECAPS_POW2, 1000, 1000, 0, 900, 3, 512, 4},
        {"square", D3DPTEXTURECAPS_SQUAREONLY, 4096, 4096, 0, 64, 16, 64, 64},
        {"square under a low height limit", D3DPTEXTURECAPS_SQUAREONLY, 4096, 32, 0, 64, 16, 16,
         16},
        {"zero sizes", 0, 4096, 4096, 0, 0, 0, 4, 4},
        {"limits", 0, 256, 128, 0, 1000, 1000, 256, 128},
    };
    Device& device = start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.free();
        options_.caps = [&c](D3DCAPS9& caps) {
            caps.TextureCaps = c.texture_caps;
            caps.MaxTextureWidth = c.max_width;
            caps.MaxTextureHeight = c.max_height;
            caps.MaxTextureAspectRatio = c.aspect;
        };
        device.create(mode_);
        uint32_t w = c.w, h = c.h;
        device.adjust_texture_size(w, h);
        EXPECT_EQ(w, c.want_w);
        EXPECT_EQ(h, c.want_h);
    }
}

TEST_F(D3dTest, PaletteSlots) {
    Device& device = start();
    PALETTEENTRY entries[256];
    std::memset(entries, 0x40, sizeof entries);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(device.pal_add(entries), i);
    device.pal_release(3);
    EXPECT_EQ(device.pal_add(entries), 3u);

    // A slot released before the device is made again gets a fresh block.
    device.pal_release(1);
    device.free();
    device.create(mode_);
    EXPECT_EQ(device.pal_add(entries), 1u);
    EXPECT_EQ(named(double_device().calls, "SetPaletteEntries").back().a, 1u);

    for (uint32_t i = 6; i < Device::kPaletteSlots; ++i)
        device.pal_add(entries);
    try {
        device.pal_add(entries);
        ADD_FAILURE() << "no raise";
    } catch (const tavik::Exception& e) {
        EXPECT_STREQ(e.what(), "d3d::TextureContext::pal_add. No more space for palette.");
    }
    // The table is as it was: a released slot is the next one given.
    device.pal_release(16000);
    EXPECT_EQ(device.pal_add(entries), 16000u);
}

TEST_F(D3dTest, CreateDeviceIsTriedTwice) {
    init();
    mode_.create(request());
    options_.create_failures = 1;
    Device device;
    EXPECT_NO_THROW(device.create(mode_));
    EXPECT_NE(device.get_device(), nullptr);
    EXPECT_EQ(d3d_->create_calls, 2);

    device.free();
    options_.create_failures = 2;
    try {
        device.create(mode_);
        ADD_FAILURE() << "no raise";
    } catch (const ExcD3d& e) {
        EXPECT_EQ(e.result(), D3DERR_NOTAVAILABLE);
    }
    EXPECT_EQ(device.get_device(), nullptr);
}
