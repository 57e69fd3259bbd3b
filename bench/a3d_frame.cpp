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
// (d) scene: the same objects written as a scene file into a temporary
//     folder, loaded with create_animation and played by an AnimationRender
//     on the transformed path: update(1/60), draw, Present;
// (e) camera: those objects through a perspective camera on the
//     untransformed path.
// The counters give c/b (meant to stay at or below 1.2), c/a (at or below
// 2.0), d/b (at most 1.1), d/a (at most 2.0) and e/b (at most 1.5) as
// "ratio". Textures are made before timing.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

#include "a3d/AnimationLoader.h"
#include "a3d/AnimationRender.h"
#include "a3d/SceneFile.h"
#include "bench/a3d_frame_scene.h"
#include "bench/bench_compare.h"
#include "support/test_window.h"
#include "velk/app/VelkAppBase.h"
#include "velk/d3d/D3DImage.h"
#include "velk/d3d/D3DInterface.h"
#include "velk/graphics/Graphics.h"

namespace {

using namespace a3d_frame;

const bool headless = [] {
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::setenv("QV_HEADLESS", "1", 0);
    return true;
}();

// Pictures of the scene file by their names.
class PictureLoader : public AnimationLoaderBase {
public:
    std::shared_ptr<Velk::Image> load_image(const std::string& name) override {
        const auto it = pictures.find(name);
        return it == pictures.end() ? nullptr : it->second;
    }
    std::string resolve_path(const std::string& path) override { return path; }
    std::map<std::string, std::shared_ptr<Velk::Image>> pictures;
};

// The objects as a scene file: named pictures, opaque white materials;
// with a camera, a perspective one over the screen on the mesh path.
std::string write_scene_file(const std::vector<std::unique_ptr<Object>>& objects, bool camera,
                             const std::string& folder) {
    Animation a;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        auto o = std::make_shared<Object>(*objects[i]);
        o->material.set_alpha(1);
        o->material.set_diffuse_color(Velk::Color(255, 255, 255, 255));
        o->material.set_material_flag(true);
        Map& map = o->material.primary_map();
        if (o->render_mode == Object::sprite_mode) {
            map.clear_frame_entries();
            for (int k = 0; k < kFrameImages; ++k)
                map.add_frame_entry("frame_" + std::to_string(k) + ".png");
        } else {
            map.set_name(i == 0 ? "background.png" : "quad.png");
        }
        a.objects.push_back(o);
    }
    if (camera) {
        tavik::RefPtr<Camera> c(new Camera);
        c->viewport[2] = kWidth;
        c->viewport[3] = kHeight;
        c->near_plane = 10;
        c->far_plane = 5000;
        const float fov = 0.9f;
        c->set_fov(fov);
        // Over the middle of the scene, looking down at it from where the
        // field of view spans its width (and so its height): the camera
        // shows the screen's pixels as (b) draws them, not an enlargement
        // with more pixels to fill.
        const float distance = (kWidth / 2.0f) / std::tan(fov / 2);
        c->transformation.set_position({kWidth / 2.0f, -kHeight / 2.0f, distance});
        c->transformation.set_rotation({-0.70710677f, 0, 0, 0.70710677f});
        c->transformation.fit_to_keys();
        a.cameras["camera_1"] = c;
        a.camera_switch.reset(new NameTrack);
        a.camera_switch->insert("camera_1", 0);
        a.untransformed_path = true;
    }
    const std::string path = folder + (camera ? "/camera.a3d" : "/scene.a3d");
    std::ofstream out(path, std::ios::binary);
    std::stringbuf bytes(std::ios::out | std::ios::binary);
    tavik::io::OStream s;
    s.attach(&bytes);
    s.write_header();
    write_animation(s, a);
    s.detach();
    out << bytes.str();
    return path;
}

// (d) and (e): one step of a player.
inline void played_frame(Velk::D3DInterface& r, AnimationRender& player) {
    player.update(1.0f / 60);
    {
        Velk::Graphics g(r.GetScreenImage());
        player.draw(g);
    }
    r.Present();
}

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
    std::string folder;
    AnimationRender scene_player, camera_player;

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
        register_scene_types();
        folder = (std::filesystem::temp_directory_path() / ("qv_a3d_bench_" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(folder);
        PictureLoader loader;
        loader.pictures[folder + "/background"] = pictures.background;
        loader.pictures[folder + "/quad"] = pictures.quad;
        for (int k = 0; k < kFrameImages; ++k)
            loader.pictures[folder + "/frame_" + std::to_string(k)] = pictures.frames[size_t(k)];
        scene_player.set_animation(create_animation(write_scene_file(objects, false, folder), 2, loader));
        camera_player.set_animation(create_animation(write_scene_file(objects, true, folder), 2, loader));
        if (!scene_player.has_animation() || !camera_player.has_animation())
            std::abort();
        direct(); // the textures exist before timing
        scene();
        played(scene_player);
        played(camera_player);
        frame = 0;
        time = 0;
    }
    ~Renderer() {
        std::filesystem::remove_all(folder);
        scene_player.set_animation(nullptr);
        camera_player.set_animation(nullptr);
        release_shared_resources();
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
    void played(AnimationRender& player) { played_frame(*app->mD3DInterface, player); }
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

void BM_SceneOverDirect(benchmark::State& state) {
    Renderer r;
    bench::CompareInterleaved(state, [&] { r.played(r.scene_player); }, [&] { r.direct(); });
}
BENCHMARK(BM_SceneOverDirect)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);

void BM_SceneOverPixman(benchmark::State& state) {
    Renderer r;
    Pixman p(r.objects);
    bench::CompareInterleaved(state, [&] { r.played(r.scene_player); }, [&] { p.frame(); });
}
BENCHMARK(BM_SceneOverPixman)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);

void BM_CameraOverDirect(benchmark::State& state) {
    Renderer r;
    bench::CompareInterleaved(state, [&] { r.played(r.camera_player); }, [&] { r.direct(); });
}
BENCHMARK(BM_CameraOverDirect)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);

} // namespace
