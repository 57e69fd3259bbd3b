// Scene objects drawn through the Direct3D renderer.
#include <memory>
#include <vector>

#include "a3d/SceneObjects.h"
#include "velk/d3d/renderer_fixture.h"

using namespace tavik::wendle::a3d;
using qv_test::RendererTest;
using tavik::g::Matrix4x4;

namespace {

// The test picture P: texel (x, y) is (4x, 8y, 128), opaque.
std::vector<uint32_t> TexelsP() {
    // The largest values are 4 * 63 = 252 and 8 * 31 = 248, so each fits its byte and no two
    // texels are alike. A shift by a single pixel therefore changes the comparison.
    std::vector<uint32_t> px(64 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            px[size_t(y * 64 + x)] = 0xFF000000u | uint32_t(4 * x) << 16 | uint32_t(8 * y) << 8 | 128u;
    return px;
}

} // namespace

TEST_F(RendererTest, SpriteObjectLinesUpWithDrawImage) {
    Start();
    std::shared_ptr<Velk::D3DImage> p = Picture(64, 32, TexelsP(), Velk::kHintNo565);

    Object o;
    o.render_mode = Object::sprite_mode;
    o.material.primary_map().add_frame_entry(FrameEntry{});
    o.material.primary_map().set_frame_images({p});
    // The sprite is centred on its position: 200 - 64 / 2 = 168 and 150 - 32 / 2 = 134, the corner
    // given to DrawImage below.
    o.transformation.set_position({200, -150, 0});
    o.transformation.set_rotation({0.70710677f, 0, 0, 0.70710677f});
    o.transformation.update(0);
    Matrix4x4 m = o.transformation.current_matrix();
    // Scene y grows upwards and screen y downwards, so -150 has to become 150.
    m.scale(1, -1, 1);
    VertexList out;
    float depth = 0;
    ASSERT_TRUE(o.get_verticies(m, out, depth));
    ASSERT_EQ(out.size(), 6u);
    {
        Velk::Graphics g(screen());
        g.DrawTrianglesTex(p.get(), out.data(), 2);
    }
    r().Present();
    const auto sprite = Presented();
    {
        Velk::Graphics g(screen());
        g.DrawImage(p.get(), 168, 134);
    }
    r().Present();
    const auto image = Presented();
    int wrong = 0, drawn = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            wrong += At(sprite, x, y) != At(image, x, y);
            // Two blank screens would also be equal, so more than half of the picture's 2048
            // pixels must be non-zero.
            drawn += At(image, x, y) != 0;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(drawn, 64 * 32 / 2);
}
