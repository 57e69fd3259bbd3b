// The device's bilinear sampler on the textured triangles an animated scene
// draws: a 256 x 128 A8R8G8B8 picture wrapped over a 512 x 256 area (a row
// of texels a pixel, as a scrolling layer draws it: the fractions stay the
// same along each row), and a 128 x 128 picture turned and enlarged with its
// edges clamped (the fractions change from pixel to pixel). Each is timed
// against pixman's bilinear transform of the same picture into the same area
// and against a memcpy of the area's bytes.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/bench_compare.h"
#include "bench/d3d9_frame_scene.h"

namespace {

using d3d9_frame::Vertex;

constexpr int kAreaW = 512, kAreaH = 256;

std::vector<uint32_t> picture(int w, int h) {
    std::vector<uint32_t> px(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[size_t(y * w + x)] = uint32_t(128 + (x * 3 + y) % 128) << 24 |
                                    uint32_t(x * 5 & 255) << 16 | uint32_t(y * 7 & 255) << 8 |
                                    uint32_t((x ^ y) & 255);
    return px;
}

// One case: the picture, and where the area's corners sample it (texture
// coordinates of the top-left, top-right and bottom-left corners).
struct Case {
    int tw, th;
    bool wrap;
    float u[3], v[3];
};

const Case kScroll{256, 128, true, {0.3f / 256, 0.3f / 256 + 2, 0.3f / 256}, {0, 0, 2}};
// Turned by about 20 degrees and enlarged 1.5 times about the picture's middle.
const Case kTurned{128, 128, false, {0.05f, 0.93f, -0.12f}, {0.1f, 0.42f, 0.55f}};

struct DeviceArea {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* dev = nullptr;
    IDirect3DTexture9* tex = nullptr;
    Vertex quad[4];

    explicit DeviceArea(const Case& c) {
        D3DPRESENT_PARAMETERS p = d3d9_frame::windowed_params(kAreaW, kAreaH);
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p,
                          &dev);
        const auto px = picture(c.tw, c.th);
        tex = d3d9_frame::make_texture(dev, c.tw, c.th, D3DFMT_A8R8G8B8, px.data());
        dev->SetFVF(0x2C4);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d3d9_frame::set_linear_lookup(dev, tex, c.wrap, c.wrap);
        const float x1 = kAreaW - 0.5f, y1 = kAreaH - 0.5f;
        const float u3 = c.u[1] + c.u[2] - c.u[0], v3 = c.v[1] + c.v[2] - c.v[0];
        const Vertex q[4] = {{-0.5f, -0.5f, 0, 1, ~0u, 0, c.u[0], c.v[0], 0, 0},
                             {x1, -0.5f, 0, 1, ~0u, 0, c.u[1], c.v[1], 0, 0},
                             {-0.5f, y1, 0, 1, ~0u, 0, c.u[2], c.v[2], 0, 0},
                             {x1, y1, 0, 1, ~0u, 0, u3, v3, 0, 0}};
        std::memcpy(quad, q, sizeof q);
    }
    ~DeviceArea() {
        tex->Release();
        dev->Release();
        d3d->Release();
    }
    void run() {
        dev->BeginScene();
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        dev->EndScene();
    }
};

struct PixmanArea {
    std::vector<uint32_t> src_bits, dst_bits = std::vector<uint32_t>(size_t(kAreaW * kAreaH));
    pixman_image_t *src, *dst;

    explicit PixmanArea(const Case& c) : src_bits(picture(c.tw, c.th)) {
        src = pixman_image_create_bits(PIXMAN_a8r8g8b8, c.tw, c.th, src_bits.data(), c.tw * 4);
        dst =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, kAreaW, kAreaH, dst_bits.data(), kAreaW * 4);
        // Destination pixel (x, y) to source texel space: the corners' texel
        // positions spread over the area.
        const double ax = (c.u[1] - c.u[0]) * c.tw / kAreaW, bx = (c.u[2] - c.u[0]) * c.tw / kAreaH,
                     ay = (c.v[1] - c.v[0]) * c.th / kAreaW, by = (c.v[2] - c.v[0]) * c.th / kAreaH;
        pixman_transform_t t;
        pixman_transform_init_identity(&t);
        t.matrix[0][0] = pixman_double_to_fixed(ax);
        t.matrix[0][1] = pixman_double_to_fixed(bx);
        t.matrix[0][2] = pixman_double_to_fixed(c.u[0] * c.tw);
        t.matrix[1][0] = pixman_double_to_fixed(ay);
        t.matrix[1][1] = pixman_double_to_fixed(by);
        t.matrix[1][2] = pixman_double_to_fixed(c.v[0] * c.th);
        pixman_image_set_transform(src, &t);
        pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        pixman_image_set_repeat(src, c.wrap ? PIXMAN_REPEAT_NORMAL : PIXMAN_REPEAT_PAD);
    }
    ~PixmanArea() {
        pixman_image_unref(src);
        pixman_image_unref(dst);
    }
    void run() {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kAreaW,
                                 kAreaH);
        benchmark::DoNotOptimize(dst_bits.data());
    }
};

struct MemcpyArea {
    std::vector<uint32_t> from = std::vector<uint32_t>(size_t(kAreaW * kAreaH), 0x12345678u);
    std::vector<uint32_t> to = std::vector<uint32_t>(from.size());
    void run() {
        std::memcpy(to.data(), from.data(), to.size() * 4);
        benchmark::DoNotOptimize(to.data());
    }
};

void Compare(benchmark::State& state, bench::Isa isa, const Case& c) {
    bench::IsaScope scope(isa);
    DeviceArea device(c);
    PixmanArea pixman(c);
    MemcpyArea copy;
    bench::CompareInterleaved(
        state, [&] { device.run(); }, [&] { pixman.run(); }, [&] { copy.run(); });
    state.counters["ns_per_pixel"] = state.counters["ours_ns"].value / (kAreaW * kAreaH);
}

// A wrapped picture drawn a texel a pixel with the same fractions along a row.
void BM_ScrollingLayerVsPixman(benchmark::State& state, bench::Isa isa) {
    Compare(state, isa, kScroll);
}
QV_BENCH_BOTH_ISAS(BM_ScrollingLayerVsPixman);

// A clamped picture turned and enlarged: fractions change every pixel.
void BM_TurnedPictureVsPixman(benchmark::State& state, bench::Isa isa) {
    Compare(state, isa, kTurned);
}
QV_BENCH_BOTH_ISAS(BM_TurnedPictureVsPixman);

} // namespace
