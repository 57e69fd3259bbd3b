// Scenes drawn through the Direct3D renderer and into memory.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "a3d/AnimationRender.h"
#include "a3d/loader_double.h"
#include "a3d/scene_fixture.h"
#include "a3d/TextureControllers.h"
#include "velk/d3d/KeptDrawing.h"
#include "velk/d3d/renderer_fixture.h"
#include "velk/raster/SwTriangle.h"

using namespace tavik::wendle::a3d;
using a3d_test::quad_object;
using a3d_test::solid_picture;
using qv_test::RendererTest;

namespace {

int channel_gap(uint32_t a, uint32_t b) {
    int gap = 0;
    for (int shift = 0; shift < 24; shift += 8)
        gap = std::max(gap, std::abs(int(a >> shift & 255) - int(b >> shift & 255)));
    return gap;
}

// Counts the triangle draws reaching it and the triangles of each.
class CountingImage : public Velk::MemoryImage {
public:
    void DrawTexturedTriangles(Velk::Image* image, const Velk::TriangleVertex* vertices, int count,
                               const Velk::Rect& clip, const Velk::Color& color, int mode, float tx, float ty,
                               bool linear) override {
        triangles.push_back(count);
        MemoryImage::DrawTexturedTriangles(image, vertices, count, clip, color, mode, tx, ty, linear);
    }
    std::vector<int> triangles;
};

} // namespace

TEST_F(RendererTest, SceneQuadLinesUpWithDrawImage) {
    Start();
    std::shared_ptr<Velk::Image> tex = Picture(64, 64, Gradient(64, 64), Velk::kHintNo565);
    auto animation = std::make_shared<Animation>();
    animation->objects.push_back(quad_object(64, tex));
    AnimationRender player;
    player.set_animation(animation);
    player.set_position(100, 100);
    const auto draw_scene = [&] {
        Velk::Graphics g(screen());
        player.draw(g);
        r().Present();
        return Presented();
    };
    const auto scene = draw_scene();
    {
        Velk::Graphics g(screen());
        g.DrawImage(tex.get(), 68, 68);
    }
    r().Present();
    const auto image = Presented();
    int wrong = 0, far = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            wrong += At(scene, x, y) != At(image, x, y);
    EXPECT_EQ(wrong, 0);

    animation->untransformed_path = true;
    animation->reset_render_cache();
    const auto mesh = draw_scene();
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const bool border = ((x == 68 || x == 131) && y >= 68 && y <= 131) ||
                                ((y == 68 || y == 131) && x >= 68 && x <= 131);
            if (!border)
                far += channel_gap(At(mesh, x, y), At(image, x, y)) > 4;
        }
    EXPECT_EQ(far, 0);

    // A substitution replaces the picture before the draw.
    animation->untransformed_path = false;
    player.texture_substitutions["tex"] = Picture(64, 64, std::vector<uint32_t>(64 * 64, 0xFFFF0000u));
    const auto red = draw_scene();
    EXPECT_EQ(At(red, 100, 100) & 0xFFFFFF, 0xFF0000u);
}

TEST(SceneBatches, EqualNeighboursShareOneDraw) {
    struct Case {
        int texture_width;
        std::size_t draws;
    } cases[] = {{64, 1}, {100, 3}};
    for (const Case& c : cases) {
        auto tex = solid_picture(c.texture_width, 64, 0xFFFFFFFFu);
        Animation a;
        for (int i = 0; i < 3; ++i) {
            auto o = quad_object(10, tex);
            o->transformation.set_position({20.0f * i, 0, 0});
            o->transformation.fit_to_keys();
            a.objects.push_back(o);
        }
        CountingImage dest;
        dest.Create(200, 200);
        Velk::Graphics g(&dest);
        a.render_at(g, 50, 50, 0, 1, DrawColor{});
        EXPECT_EQ(dest.triangles.size(), c.draws) << c.texture_width;
    }
}

TEST(SceneBatches, BatchOffTheLeftIsDroppedAndFilterPicksBlend) {
    auto left = solid_picture(64, 64, 0xFFFFFFFFu);
    auto right = solid_picture(32, 32, 0xFFFFFFFFu);
    Animation a;
    auto off = quad_object(10, left);
    off->transformation.set_position({-500, 0, 0});
    off->transformation.fit_to_keys();
    a.objects.push_back(off);
    auto on = quad_object(10, right);
    on->material.set_blend_mode(1);
    a.objects.push_back(on);
    CountingImage dest;
    dest.Create(100, 100);
    Velk::Graphics g(&dest);
    a.render_at(g, 50, 50, 0, 1, DrawColor{});
    EXPECT_EQ(dest.triangles, std::vector<int>{2});

    dest.triangles.clear();
    a.render(g, tavik::g::Matrix4x4().translate(500, 50, 0), 0, DrawColor{}, -1, 1);
    EXPECT_TRUE(dest.triangles.empty()); // the blend-1 quad lies right of the destination now
    a.render(g, tavik::g::Matrix4x4().translate(550, 50, 0), 0, DrawColor{}, -1, 0);
    EXPECT_EQ(dest.triangles, std::vector<int>{2}); // the blend-0 quad alone
}

TEST(ScenePicking, EdgesOfTheBoundsAndTheMemoryPickOfMeshScenes) {
    Velk::InitSwTriangleTable();
    std::vector<uint32_t> px(16 * 16, 0xFF00FF00u);
    px[0] = 0xFF123456u;
    auto tex = std::make_shared<Velk::MemoryImage>();
    tex->Create(16, 16);
    std::copy(px.begin(), px.end(), tex->GetBits());
    Animation a;
    a.objects.push_back(quad_object(16, tex));
    const Bounds b = a.dimensions(0);
    EXPECT_EQ(b.left, -8.5f);
    EXPECT_EQ(b.right, 7.5f);
    EXPECT_EQ(a.get_pixel(b.right, b.top, 0, true, 1), 0u);
    EXPECT_EQ(a.get_pixel(b.left, b.bottom, 0, true, 1), 0u);
    // The minimum edge is drawn (the corner texel, partly covered).
    const uint32_t corner = a.get_pixel(b.left, b.top, 0, true, 1);
    EXPECT_NE(corner >> 24, 0u);
    EXPECT_LE(channel_gap(a.get_pixel(0, 0, 0, true, 1), 0xFF00FF00u), 2);
    // A mesh scene picks in memory as the transformed chunks draw.
    a.untransformed_path = true;
    EXPECT_EQ(a.get_pixel(b.left, b.top, 0, true, 1), corner);
}

TEST(SceneTime, PlayLengthAndSetTimeOnce) {
    Animation a;
    auto o = quad_object(4, solid_picture(4, 4, 0xFFFFFFFFu));
    a.objects.push_back(o);
    EXPECT_EQ(a.play_time(), 0.0f);
    o->transformation.position_track.reset(new tavik::g::LinearVectorTrack);
    o->transformation.position_track->insert({0, 0, 0}, 0);
    o->transformation.position_track->insert({1, 0, 0}, 1);
    o->transformation.position_track->insert({2, 0, 0}, 2);
    o->transformation.position_track->set_range(0, 2);
    o->transformation.fit_to_keys();
    EXPECT_EQ(a.play_time(), 2.0f);

    struct Counting : tavik::g::Controller {
        void update(float) override { ++updates; }
        int updates = 0;
    };
    auto counting = std::make_shared<Counting>();
    o->add_controller(counting);
    a.set_time(0.5f);
    a.set_time(0.5f);
    EXPECT_EQ(counting->updates, 1);
}

TEST(SceneTime, AStepwiseSceneIsBuiltOnlyWhereItChanges) {
    // A glint that stands, jumps 5 units at 0.5 s and hides at 0.7 s, each
    // second again: asked at every 24th of a second for four seconds, it is
    // built at 0, at 0.5 (mid-jump), at 13/24 (landed) and at 17/24
    // (hidden) of each second, and once more at 4 s.
    const auto stepwise = [] {
        auto o = quad_object(4, solid_picture(4, 4, 0xFFFFFFFFu));
        o->transformation.position_track.reset(new tavik::g::LinearVectorTrack);
        for (const auto& [t, x] : {std::pair{0.0f, 0.0f}, {0.499f, 0.0f}, {0.501f, 5.0f}, {1.0f, 5.0f}})
            o->transformation.position_track->insert({x, 0, 0}, t);
        o->transformation.position_track->set_range(0, 1);
        o->transformation.fit_to_keys();
        auto shown = std::make_shared<VisibilityController>();
        shown->track = std::make_shared<tavik::g::LinearVisibilityTrack>();
        for (const auto& [t, v] : {std::pair{0.0f, 1.0f}, {0.7f, 1.0f}, {0.701f, 0.0f}, {1.0f, 0.0f}})
            shown->track->insert(v, t);
        shown->set_begin(0);
        shown->set_end(1);
        o->add_controller(shown);
        return o;
    };
    Animation a, fresh;
    a.objects.push_back(stepwise());
    fresh.objects.push_back(stepwise());
    const auto drawn = [](const Animation& s) {
        std::vector<float> out;
        for (const auto& c : s.render_chunks)
            if (c && c->material)
                for (const auto& v : c->vertices)
                    out.insert(out.end(), {v.x, v.y, v.tu, v.tv, c->alpha});
        return out;
    };
    const uint64_t before = a.chunk_builds;
    for (int k = 0; k <= 96; ++k) {
        const float t = float(k) / 24;
        a.get_render_chunks(t);
        fresh.reset_render_cache();
        fresh.get_render_chunks(t);
        ASSERT_EQ(drawn(a), drawn(fresh)) << "at " << k << "/24 s";
    }
    EXPECT_EQ(a.chunk_builds - before, 17u);

    // Another picture is built at the next time asked, within a still stretch.
    a.get_render_chunks(0.1f);
    const uint64_t still = a.chunk_builds;
    a.get_render_chunks(0.2f);
    EXPECT_EQ(a.chunk_builds, still);
    ASSERT_TRUE(a.set_texture("tex", solid_picture(4, 4, 0xFF0000FFu)));
    a.get_render_chunks(0.3f);
    EXPECT_EQ(a.chunk_builds, still + 1);

    // A controller that cannot tell when it changes keeps every time built.
    struct Untold : tavik::g::Controller {
        void update(float) override {}
    };
    a.objects.front()->add_controller(std::make_shared<Untold>());
    a.reset_render_cache();
    const uint64_t untold = a.chunk_builds;
    for (int k = 0; k < 6; ++k)
        a.get_render_chunks(float(k) / 24);
    EXPECT_EQ(a.chunk_builds - untold, 6u);
}

TEST(SceneTime, SwitchToAMissingCameraDrawsWithoutCamera) {
    Animation a;
    a.objects.push_back(quad_object(4, solid_picture(4, 4, 0xFFFFFFFFu)));
    tavik::RefPtr<Camera> camera(new Camera);
    a.cameras["camera_1"] = camera;
    a.camera_switch.reset(new NameTrack);
    a.camera_switch->insert("camera_1", 0);
    a.camera_switch->insert("gone", 1);
    a.set_time(0);
    EXPECT_EQ(a.current_camera, camera.get());
    a.set_time(1);
    EXPECT_EQ(a.current_camera, nullptr);
    const Bounds b = a.dimensions(1);
    EXPECT_EQ(b.left, -2.5f);
    EXPECT_EQ(b.right, 1.5f);
}

TEST_F(RendererTest, SceneFogOnAMeshAheadOfACameraAndTheContextPutBack) {
    Start();
    std::shared_ptr<Velk::Image> white = Picture(8, 8, std::vector<uint32_t>(64, 0xFFFFFFFFu));
    Animation a;
    auto o = quad_object(400, white);
    // In the x-z plane, 100 ahead of a camera at the origin looking along -y.
    o->transformation.set_position({0, -100, 0});
    o->transformation.set_rotation({0.70710677f, 0, 0, 0.70710677f});
    o->transformation.fit_to_keys();
    a.objects.push_back(o);
    tavik::RefPtr<Camera> camera(new Camera);
    camera->viewport[2] = 800;
    camera->viewport[3] = 600;
    camera->near_plane = 1;
    camera->far_plane = 1000;
    camera->set_fov(1.0f);
    camera->transformation.fit_to_keys();
    a.cameras["c"] = camera;
    a.camera_switch.reset(new NameTrack);
    a.camera_switch->insert("c", 0);
    a.untransformed_path = true;
    a.fog.set_enabled(true);
    a.fog.set_density(0.01f);
    a.fog.set_color(Velk::Color(255, 0, 0, 255));

    Velk::Graphics g(screen());
    g.SetBlendMode(3);
    g.SetTintImages(false);
    g.SetCullDisabled(false);
    g.SetTextureWrapU(true);
    g.SetFogDensity(0.5f);
    auto second = solid_picture(2, 2, 0);
    g.SetTexture(second.get());
    a.render(g, tavik::g::Matrix4x4(), 0, DrawColor{});
    r().Present();
    const uint32_t fogged = At(Presented(), 400, 300);
    EXPECT_LE(channel_gap(fogged, 0xFFFF5E5Eu), 3) << std::hex << fogged;
    EXPECT_EQ(g.GetBlendMode(), 3);
    EXPECT_FALSE(g.GetTintImages());
    EXPECT_FALSE(g.GetCullDisabled());
    EXPECT_TRUE(g.GetTextureWrapU());
    EXPECT_FALSE(g.GetTextureWrapV());
    EXPECT_FALSE(g.GetFogEnabled());
    EXPECT_EQ(g.GetFogDensity(), 0.5f);
    EXPECT_EQ(g.GetTexture(), second.get());
}

// A scene whose band scrolls its wrapped, mostly transparent texture, whose
// sprite moves and whose other sprite turns: between two frames every pixel that changes lies in
// the seen box (two pixels of margin) of a chunk whose look changed, where
// it was or where it is, and those boxes hold only the texels with alpha.
TEST_F(RendererTest, ChangedChunksChangePixelsOnlyWhereTheirTexelsAreSeen) {
    Start();
    // The band's texture: alpha only in rows 10..19 and columns 8..40.
    std::vector<uint32_t> band_texels(64 * 32, 0x00FFFFFFu);
    for (int y = 10; y < 20; ++y)
        for (int x = 8; x <= 40; ++x)
            band_texels[size_t(y * 64 + x)] = uint32_t(0x60 + x * 4) << 24 | uint32_t(x * 6) << 16 | 0x3070u;
    // The sprite's: alpha only in its middle 8 by 8 texels.
    std::vector<uint32_t> sprite_texels(32 * 32, 0x00FF0000u);
    for (int y = 12; y < 20; ++y)
        for (int x = 12; x < 20; ++x)
            sprite_texels[size_t(y * 32 + x)] = 0xC000FF00u | uint32_t(x * 8);
    // The turning sprite's: alpha only within 12 texels of its middle.
    std::vector<uint32_t> disc_texels(48 * 48, 0x000000FFu);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            if (std::hypot(x + 0.5 - 24, y + 0.5 - 24) < 12)
                disc_texels[size_t(y * 48 + x)] = uint32_t(0x80 + x) << 24 | uint32_t(y * 5) << 8 | 0x400000u;
    std::shared_ptr<Velk::Image> back = Picture(64, 64, Gradient(64, 64), Velk::kHintNo565);
    std::shared_ptr<Velk::Image> band_picture = Picture(64, 32, band_texels, Velk::kHintNo565);
    std::shared_ptr<Velk::Image> sprite_picture = Picture(32, 32, sprite_texels, Velk::kHintNo565);
    std::shared_ptr<Velk::Image> disc_picture = Picture(48, 48, disc_texels, Velk::kHintNo565);

    auto animation = std::make_shared<Animation>();
    animation->objects.push_back(quad_object(320, back, "back"));
    auto band = quad_object(32, band_picture, "band");
    auto band_mesh = std::make_shared<Mesh>();
    band_mesh->set_indices({0, 1, 2, 2, 1, 3});
    band->set_mesh(band_mesh);
    animation->objects.push_back(band);
    auto sprite = quad_object(32, sprite_picture, "sprite");
    animation->objects.push_back(sprite);
    auto turning = quad_object(48, disc_picture, "turning");
    turning->material.primary_map().set_wrap(false, false);
    animation->objects.push_back(turning);
    AnimationRender player;
    player.set_animation(animation);
    player.set_position(400, 300);

    const auto place = [&](int step) {
        // 256 by 32 pixels showing the texture four times, moved by a
        // fraction of a texel each step.
        const float u = 0.37f * float(step) / 64;
        band_mesh->set_vertices({{-128, 16, 0, u, 0, 0}, {128, 16, 0, u + 4, 0, 0},
                                 {-128, -16, 0, u, 1, 0}, {128, -16, 0, u + 4, 1, 0}});
        sprite->transformation.set_position({-60.0f + 3.3f * float(step), 50.0f - 1.7f * float(step), 0});
        sprite->transformation.fit_to_keys();
        sprite->transformation.update(0);
        const float half = 0.06f * float(step + 3); // half the angle, in radians
        turning->transformation.set_position({90, -40, 0});
        turning->transformation.set_rotation({0, 0, std::sin(half), std::cos(half)});
        turning->transformation.fit_to_keys();
        turning->transformation.update(0);
        animation->reset_render_cache();
    };
    const auto draw = [&] {
        Velk::Graphics g(screen());
        ASSERT_TRUE(Velk::kept::KeepsScreenUnderTransparent(g));
        player.draw(g);
        r().Present();
    };
    std::vector<ChunkLook> before, after;
    uint64_t scene = 0;
    place(0);
    draw();
    auto last = Presented();
    ASSERT_TRUE(player.chunk_looks(before, scene));
    ASSERT_EQ(before.size(), 4u);
    // Only the texels with alpha and their neighbours: rows 10..19 of the
    // band's 32, columns 12..19 of the sprite's 32 (one pixel a texel).
    EXPECT_GE(before[1].seen_top, before[1].top + 7);
    EXPECT_LE(before[1].seen_bottom, before[1].top + 23);
    EXPECT_GE(before[2].seen_right - before[2].seen_left, 7);
    EXPECT_LE(before[2].seen_right - before[2].seen_left, 13);
    // The turned quad's box is some 60 pixels wide; its disc of 24 texels
    // (two and a half more each side) is seen.
    EXPECT_GT(before[3].right - before[3].left, 55);
    EXPECT_GE(before[3].seen_right - before[3].seen_left, 24);
    EXPECT_LE(before[3].seen_right - before[3].seen_left, 33);
    EXPECT_LE(before[3].seen_bottom - before[3].seen_top, 33);
    for (int step = 1; step <= 6; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        place(step);
        ASSERT_TRUE(player.chunk_looks(after, scene));
        ASSERT_EQ(after.size(), 4u);
        EXPECT_EQ(after[0], before[0]) << "the backdrop did not change";
        std::vector<Velk::Rect> areas;
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (after[i] == before[i])
                continue;
            for (const ChunkLook* c : {&before[i], &after[i]}) {
                const int left = int(std::floor(c->seen_left)) - 2, top = int(std::floor(c->seen_top)) - 2;
                const int right = int(std::ceil(c->seen_right)) + 2, bottom = int(std::ceil(c->seen_bottom)) + 2;
                areas.emplace_back(left, top, right - left, bottom - top);
            }
        }
        draw();
        const auto now = Presented();
        int changed = 0, outside = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                if (At(now, x, y) == At(last, x, y))
                    continue;
                ++changed;
                bool inside = false;
                for (const Velk::Rect& a : areas)
                    inside = inside || (x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height);
                outside += !inside;
            }
        EXPECT_GT(changed, 0);
        EXPECT_EQ(outside, 0);
        last = now;
        before = after;
    }
}

// A scene's object stands on whole pixels: drifting by less than half a
// pixel leaves its look (and its pixels) as they were; past that it moves
// by a whole pixel. A turned object keeps turning about its own centre.
TEST_F(RendererTest, AnObjectDriftingLessThanHalfAPixelKeepsItsLook) {
    Start();
    std::vector<uint32_t> texels(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            texels[size_t(y * 32 + x)] = 0xFF000000u | uint32_t(x * 8) << 16 | uint32_t(y * 8);
    auto animation = std::make_shared<Animation>();
    auto cloud = quad_object(32, Picture(32, 32, texels, Velk::kHintNo565), "cloud");
    animation->objects.push_back(cloud);
    AnimationRender player;
    player.set_animation(animation);
    player.set_position(400, 300);
    const auto look_at = [&](float x, float y) {
        cloud->transformation.set_position({x, y, 0});
        cloud->transformation.fit_to_keys();
        cloud->transformation.update(0);
        animation->reset_render_cache();
        std::vector<ChunkLook> looks;
        uint64_t scene = 0;
        EXPECT_TRUE(player.chunk_looks(looks, scene));
        EXPECT_EQ(looks.size(), 1u);
        return looks.empty() ? ChunkLook{} : looks[0];
    };
    const ChunkLook at = look_at(20, -10);
    // Corners where a picture drawn at a whole pixel has them (half a pixel
    // before the pixels' centres, as the device takes them).
    EXPECT_EQ(at.left - std::floor(at.left), 0.5f);
    EXPECT_EQ(at.top - std::floor(at.top), 0.5f);
    EXPECT_EQ(look_at(20.3f, -10.2f), at);
    EXPECT_EQ(look_at(19.7f, -9.6f), at);
    const ChunkLook moved = look_at(20.6f, -10);
    EXPECT_EQ(moved.left, at.left + 1);
    EXPECT_EQ(moved.top, at.top);
    // Turned by a quarter about its centre at a place between pixels: the
    // centre stays on the pixel the place rounds to.
    cloud->transformation.set_rotation({0, 0, std::sin(0.3927f), std::cos(0.3927f)});
    const ChunkLook turned = look_at(20.3f, -10.2f);
    EXPECT_NEAR((turned.left + turned.right) / 2, (at.left + at.right) / 2, 1e-3);
    EXPECT_NEAR((turned.top + turned.bottom) / 2, (at.top + at.bottom) / 2, 1e-3);
}

// A scene asked again at the same time looks as it did, unless what it is
// drawn with changed meanwhile: its picture's pixels, its place or colour.
TEST_F(RendererTest, ASceneAskedAgainAtOneTimeTellsWhatChangedMeanwhile) {
    Start();
    std::vector<uint32_t> texels(32 * 32, 0);
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x)
            texels[size_t(y * 32 + x)] = 0xFF336699u;
    auto animation = std::make_shared<Animation>();
    std::shared_ptr<Velk::Image> picture = Picture(32, 32, texels, Velk::kHintNo565);
    auto cloud = quad_object(32, picture, "cloud");
    cloud->material.primary_map().set_wrap(false, false);
    animation->objects.push_back(cloud);
    AnimationRender player;
    player.set_animation(animation);
    player.set_position(400, 300);
    const auto look = [&] {
        std::vector<ChunkLook> looks;
        uint64_t scene = 0;
        EXPECT_TRUE(player.chunk_looks(looks, scene));
        EXPECT_EQ(looks.size(), 1u);
        return looks.empty() ? ChunkLook{} : looks[0];
    };
    const ChunkLook first = look();
    EXPECT_LT(first.seen_right - first.seen_left, first.right - first.left - 8);
    EXPECT_EQ(look(), first);
    // The picture's texels with alpha shrink to one corner: the chunk is seen
    // in less of its box, and its digest tells the new pixels.
    auto* memory = dynamic_cast<Velk::MemoryImage*>(picture.get());
    ASSERT_NE(memory, nullptr);
    std::fill(texels.begin(), texels.end(), 0u);
    texels[0] = 0xFF336699u;
    memory->SetBits(texels.data(), 32, 32, true);
    const ChunkLook repainted = look();
    EXPECT_NE(repainted.digest, first.digest);
    EXPECT_EQ(repainted.left, first.left);
    EXPECT_LT(repainted.seen_right, first.seen_left);
    player.set_position(410, 300);
    const ChunkLook moved = look();
    EXPECT_EQ(moved.left, first.left + 10);
    player.set_color(255, 255, 255, 128);
    EXPECT_NE(look().digest, moved.digest);
}
