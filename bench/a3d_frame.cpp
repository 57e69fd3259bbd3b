// One frame of a 3D scene (bench/a3d_frame_scene.h) three ways, on an
// 800 x 600 dummy-driver window:
// (a) pixman: the same quads at the same instant into an x8r8g8b8 image,
//     the background SRC, the sprites OVER, the turned quads OVER through
//     an affine transform with bilinear filtering;
// (b) direct: the frames' triangles computed once before timing (a whole
//     cycle, so that (b) and (c) draw the same frames), one
//     DrawTrianglesTex per object, then Present;
// (c) objects: the time advances by 1/60 s, every object updates its
//     controllers, material and maps, gives its vertices and is drawn with
//     one DrawTrianglesTex; then Present.
// The counters give c/b (meant to stay at or below 1.2) and c/a (at or
// below 2.0) as "ratio". Textures are made before timing.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/a3d_frame_scene.h"
#include "bench/bench_compare.h"
#include "support/test_window.h"
#include "velk/D3DImage.h"
#include "velk/D3DInterface.h"
#include "velk/Graphics.h"
#include "velk/VelkAppBase.h"

namespace {

using namespace a3d_frame;

const bool headless = [] {
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::setenv("QV_HEADLESS", "1", 0);
    return true;
}();

struct Renderer {
    qv_test::TestWindow window{kWidth, kHeight};
    std::unique_ptr<Velk::VelkAppBase> app;
    Pictures<std::shared_ptr<Velk::D3DImage>> pictures;
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<VertexList> lists;       // per object, reused every frame
    // (b): every frame of one whole cycle of the scene (6 s: the position
    // tracks loop every 3 s, the turns every 2 s), computed before timing, so
    // that (b) and (c) draw the same triangles frame by frame.
    static constexpr int kCycle = 360;
    std::vector<std::vector<VertexList>> fixed;
    std::vector<std::vector<Velk::Image*>> fixed_pictures;
    int frame = 0;
    float time = 0;

    std::shared_ptr<Velk::D3DImage> picture(const std::vector<uint32_t>& px, int w, int h) {
        auto image = std::make_shared<Velk::D3DImage>(app.get(), app->mD3DInterface);
        image->SetBits(px.data(), w, h, true);
        return image;
    }

    Renderer() {
        app = std::make_unique<Velk::VelkAppBase>();
        app->mWidth = kWidth;
        app->mHeight = kHeight;
        app->mD3DInterface->InitFromWindow(window.handle(), true);
        pictures.background = picture(background_pixels(), kWidth, kHeight);
        for (int k = 0; k < kFrameImages; ++k)
            pictures.frames.push_back(picture(sprite_pixels(k), kSprite, kSprite));
        pictures.quad = picture(quad_pixels(), kQuad, kQuad);
        objects = build_scene(pictures);
        lists.resize(objects.size());
        fixed.resize(kCycle);
        fixed_pictures.resize(kCycle);
        for (int k = 0; k < kCycle; ++k) {
            const float t = float(k + 1) / 60;
            fixed[size_t(k)].resize(objects.size());
            for (size_t i = 0; i < objects.size(); ++i) {
                update_object(*objects[i], t);
                float depth = 0;
                objects[i]->get_verticies(frame_matrix(*objects[i]), fixed[size_t(k)][i], depth);
                fixed_pictures[size_t(k)].push_back(objects[i]->material.primary_map().image().get());
            }
        }
        for (auto& o : objects)
            update_object(*o, 0);
        direct(); // the textures exist before timing
        scene();
        frame = 0;
        time = 0;
    }
    ~Renderer() {
        objects.clear();
        pictures = {};
        app.reset();
    }
    void draw(Velk::Graphics& g, const Object& o, Velk::Image* image, const VertexList& v) {
        const Map& map = o.material.primary_map();
        g.SetTextureWrapU(map.wrap_u());
        g.SetTextureWrapV(map.wrap_v());
        g.DrawTrianglesTex(image, v.data(), int(v.size() / 3));
    }
    // (b)
    void direct() {
        {
            Velk::Graphics g(app->mD3DInterface->GetScreenImage());
            const size_t k = size_t(frame);
            for (size_t i = 0; i < objects.size(); ++i)
                draw(g, *objects[i], fixed_pictures[k][i], fixed[k][i]);
        }
        app->mD3DInterface->Present();
        frame = (frame + 1) % kCycle;
    }
    // (c): frame k of the cycle, as (b)'s.
    void scene() {
        time += 1.0f / 60;
        if (time > float(kCycle) / 60)
            time -= float(kCycle) / 60;
        {
            Velk::Graphics g(app->mD3DInterface->GetScreenImage());
            for (size_t i = 0; i < objects.size(); ++i) {
                Object& o = *objects[i];
                update_object(o, time);
                float depth = 0;
                if (o.get_verticies(frame_matrix(o), lists[i], depth))
                    draw(g, o, o.material.primary_map().image().get(), lists[i]);
            }
        }
        app->mD3DInterface->Present();
    }
};

// The scene at time 0 in pixman.
struct Pixman {
    std::vector<uint32_t> dst_bits = std::vector<uint32_t>(size_t(kWidth * kHeight));
    std::vector<std::vector<uint32_t>> sources;
    pixman_image_t* dst = nullptr;
    pixman_image_t* background = nullptr;
    std::vector<pixman_image_t*> frames;
    std::vector<pixman_image_t*> quads; // one source a quad, each with its transform
    struct Sprite {
        int x, y, frame;
    };
    std::vector<Sprite> sprites;
    struct Box {
        int x, y, w, h;
    };
    std::vector<Box> boxes;

    pixman_image_t* image(std::vector<uint32_t> px, int w, int h, pixman_format_code_t f) {
        sources.push_back(std::move(px));
        return pixman_image_create_bits(f, w, h, sources.back().data(), w * 4);
    }

    explicit Pixman(const std::vector<std::unique_ptr<Object>>& objects) {
        sources.reserve(64);
        dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, dst_bits.data(), kWidth * 4);
        background = image(background_pixels(), kWidth, kHeight, PIXMAN_x8r8g8b8);
        for (int k = 0; k < kFrameImages; ++k)
            frames.push_back(image(sprite_pixels(k), kSprite, kSprite, PIXMAN_a8r8g8b8));
        const std::vector<uint32_t> quad = quad_pixels();
        for (size_t i = 1; i < objects.size(); ++i) {
            const Object& o = *objects[i];
            const tavik::g::Matrix4x4 m = frame_matrix(o);
            if (o.render_mode == Object::sprite_mode) {
                sprites.push_back({int(m.m[3][0]) - kSprite / 2, int(m.m[3][1]) - kSprite / 2,
                                   o.material.primary_map().frame_index()});
                continue;
            }
            // Screen = object x A + t; the source point of a screen point is
            // (screen - t) x inverse(A) + the quad's half size.
            const double a = m.m[0][0], b = m.m[0][1], c = m.m[1][0], d = m.m[1][1];
            const double det = a * d - b * c;
            const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
            const double cx = m.m[3][0], cy = m.m[3][1];
            const int half = int(std::ceil(kQuad * 0.7072));
            const Box box{int(cx) - half, int(cy) - half, 2 * half, 2 * half};
            // Destination pixel (X, Y) in the composite's own frame starts at the box.
            const double tx = box.x - cx, ty = box.y - cy;
            pixman_transform_t t;
            pixman_transform_init_identity(&t);
            t.matrix[0][0] = pixman_double_to_fixed(ia);
            t.matrix[0][1] = pixman_double_to_fixed(ic);
            t.matrix[0][2] = pixman_double_to_fixed(tx * ia + ty * ic + kQuad / 2.0);
            t.matrix[1][0] = pixman_double_to_fixed(ib);
            t.matrix[1][1] = pixman_double_to_fixed(id);
            t.matrix[1][2] = pixman_double_to_fixed(tx * ib + ty * id + kQuad / 2.0);
            pixman_image_t* q = image(quad, kQuad, kQuad, PIXMAN_a8r8g8b8);
            pixman_image_set_transform(q, &t);
            pixman_image_set_filter(q, PIXMAN_FILTER_BILINEAR, nullptr, 0);
            quads.push_back(q);
            boxes.push_back(box);
        }
    }
    ~Pixman() {
        for (pixman_image_t* i : frames)
            pixman_image_unref(i);
        for (pixman_image_t* i : quads)
            pixman_image_unref(i);
        pixman_image_unref(background);
        pixman_image_unref(dst);
    }
    // (a)
    void frame() {
        pixman_image_composite32(PIXMAN_OP_SRC, background, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth,
                                 kHeight);
        for (const Sprite& s : sprites)
            pixman_image_composite32(PIXMAN_OP_OVER, frames[size_t(s.frame)], nullptr, dst, 0, 0, 0, 0,
                                     s.x, s.y, kSprite, kSprite);
        for (size_t i = 0; i < quads.size(); ++i)
            pixman_image_composite32(PIXMAN_OP_OVER, quads[i], nullptr, dst, 0, 0, 0, 0, boxes[i].x,
                                     boxes[i].y, boxes[i].w, boxes[i].h);
    }
};

void BM_ObjectsOverDirect(benchmark::State& state) {
    Renderer r;
    bench::CompareInterleaved(state, [&] { r.scene(); }, [&] { r.direct(); });
}
BENCHMARK(BM_ObjectsOverDirect)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);

void BM_ObjectsOverPixman(benchmark::State& state) {
    Renderer r;
    Pixman p(r.objects);
    bench::CompareInterleaved(state, [&] { r.scene(); }, [&] { p.frame(); });
}
BENCHMARK(BM_ObjectsOverPixman)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);

} // namespace
