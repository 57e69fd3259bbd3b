// The 3D scene of the scene-frame benchmark, built in code: an opaque
// 800 x 600 background quad, 200 sprites sharing four 64 x 64 frame images
// through one texture switcher, each on a looping four-key position track,
// and 20 turning 128 x 128 mesh quads, half of them with a texture offset.
// Positions come from the game's seeded rand().
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "a3d/SceneObjects.h"
#include "a3d/TextureControllers.h"
#include "platform/system/random.h"

namespace a3d_frame {

using namespace tavik::wendle::a3d;
using tavik::math::Quaternion;
using tavik::math::Vector3;

inline constexpr int kWidth = 800, kHeight = 600;
inline constexpr int kSprites = 200, kQuads = 20, kFrameImages = 4;
inline constexpr int kSprite = 64, kQuad = 128;

// Pictures the scene draws; made by the benchmark for its renderer.
template <class ImagePtr> struct Pictures {
    ImagePtr background;
    std::vector<ImagePtr> frames; // kFrameImages sprites
    ImagePtr quad;
};

inline std::vector<uint32_t> background_pixels() {
    std::vector<uint32_t> px(size_t(kWidth * kHeight));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            px[size_t(y * kWidth + x)] = 0xFF000000u | uint32_t(x * 255 / kWidth) << 16 |
                                         uint32_t(y * 255 / kHeight) << 8 | 0x40u;
    return px;
}

// A soft round sprite in one of four colours.
inline std::vector<uint32_t> sprite_pixels(int which) {
    const uint32_t colours[kFrameImages] = {0xE04020u, 0x20C040u, 0x3060E0u, 0xE0D020u};
    std::vector<uint32_t> px(size_t(kSprite * kSprite));
    for (int y = 0; y < kSprite; ++y)
        for (int x = 0; x < kSprite; ++x) {
            const float dx = float(x) - 31.5f, dy = float(y) - 31.5f;
            const float d = std::sqrt(dx * dx + dy * dy) / 32.0f;
            const uint32_t a = d >= 1 ? 0u : uint32_t((1 - d) * 255);
            px[size_t(y * kSprite + x)] = a << 24 | colours[which];
        }
    return px;
}

inline std::vector<uint32_t> quad_pixels() {
    std::vector<uint32_t> px(size_t(kQuad * kQuad));
    for (int y = 0; y < kQuad; ++y)
        for (int x = 0; x < kQuad; ++x)
            px[size_t(y * kQuad + x)] = ((x / 16 + y / 16) & 1 ? 0xFFF0F0F0u : 0xFF404080u);
    return px;
}

inline float rand_in(int range) {
    return float(platform::rand() % range);
}

// A quad mesh of w x h centred on the origin (or from the origin).
inline std::shared_ptr<Mesh> quad_mesh(float w, float h, bool centred) {
    const float x0 = centred ? -w / 2 : 0, y0 = centred ? -h / 2 : 0;
    auto mesh = std::make_shared<Mesh>();
    mesh->set_vertices({{x0, y0, 0, 0, 0, 0xFFFFFFFFu},
                        {x0 + w, y0, 0, 1, 0, 0xFFFFFFFFu},
                        {x0, y0 + h, 0, 0, 1, 0xFFFFFFFFu},
                        {x0 + w, y0 + h, 0, 1, 1, 0xFFFFFFFFu}});
    mesh->set_indices({0, 1, 2, 1, 3, 2});
    return mesh;
}

// The scene. Object positions are in screen pixels with y upwards negated:
// the frame matrix is the object's matrix times scale(1, -1, 1).
template <class ImagePtr> std::vector<std::unique_ptr<Object>> build_scene(const Pictures<ImagePtr>& p) {
    platform::srand(48);
    std::vector<std::unique_ptr<Object>> objects;
    {
        auto bg = std::make_unique<Object>();
        bg->set_mesh(quad_mesh(kWidth, kHeight, false));
        bg->transformation.set_scale({1, -1, 1}); // undoes the frame's flip
        bg->material.primary_map().set_image(p.background);
        objects.push_back(std::move(bg));
    }
    auto switcher = std::make_shared<TextureSwitcher>();
    switcher->count = kFrameImages;
    for (int k = 0; k < 8; ++k)
        switcher->add_key(0.25f * float(k), k % kFrameImages);
    for (int i = 0; i < kSprites; ++i) {
        auto s = std::make_unique<Object>();
        s->render_mode = Object::sprite_mode;
        Map& map = s->material.primary_map();
        std::vector<std::shared_ptr<Velk::Image>> frames(p.frames.begin(), p.frames.end());
        for (int k = 0; k < kFrameImages; ++k)
            map.add_frame_entry(FrameEntry{});
        map.set_frame_images(frames);
        auto anim = std::make_shared<TextureAnimationController>();
        anim->animation = switcher;
        anim->set_begin(0);
        anim->set_end(2);
        map.add_controller(anim);
        tavik::RefPtr<tavik::g::LinearVectorTrack> track(new tavik::g::LinearVectorTrack);
        for (int k = 0; k < 4; ++k)
            track->insert({rand_in(kWidth - kSprite) + kSprite / 2, -rand_in(kHeight - kSprite) - kSprite / 2, 0},
                          float(k));
        track->set_range(0, 3);
        s->transformation.position_track = track;
        s->transformation.set_rotation({0.70710677f, 0, 0, 0.70710677f});
        s->transformation.fit_to_keys();
        s->transformation.set_mode(tavik::g::Controller::loop);
        objects.push_back(std::move(s));
    }
    for (int i = 0; i < kQuads; ++i) {
        auto q = std::make_unique<Object>();
        q->set_mesh(quad_mesh(kQuad, kQuad, true));
        q->material.primary_map().set_image(p.quad);
        q->transformation.set_position({rand_in(kWidth - kQuad) + kQuad / 2, -rand_in(kHeight - kQuad) - kQuad / 2, 0});
        tavik::RefPtr<tavik::g::LinearRotationTrack> turn(new tavik::g::LinearRotationTrack);
        turn->insert({0, 0, 0, 1}, 0);
        turn->insert({0, 0, 1, 0}, 2); // a half turn about Z
        turn->set_range(0, 2);
        q->transformation.rotation_track = turn;
        q->transformation.fit_to_keys();
        q->transformation.set_mode(tavik::g::Controller::loop);
        if (i % 2) {
            auto offset = std::make_shared<TextureTransformationController>();
            offset->constants[0] = 0.25f;
            q->material.primary_map().add_controller(offset);
            q->material.primary_map().set_wrap(true, true);
        }
        objects.push_back(std::move(q));
    }
    return objects;
}

// Steps an object to scene time t: its own controllers, its placement and
// its material with the maps.
inline void update_object(Object& o, float t) {
    o.update(t);
    o.transformation.update(t);
    o.material.update(t);
}

inline tavik::g::Matrix4x4 frame_matrix(const Object& o) {
    tavik::g::Matrix4x4 m = o.transformation.current_matrix();
    m.scale(1, -1, 1);
    return m;
}

} // namespace a3d_frame
