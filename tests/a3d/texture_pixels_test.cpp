// A texture transformation drawn through the Direct3D renderer.
#include <memory>
#include <vector>

#include "a3d/SceneObjects.h"
#include "a3d/TextureControllers.h"
#include "velk/d3d/renderer_fixture.h"

using namespace tavik::wendle::a3d;
using qv_test::RendererTest;
using tavik::g::Matrix4x4;

// Draws a 64 by 64 picture on a square of 64 by 64 pixels, one texel to a pixel, so that a shift
// in u shows as whole pixels and can be compared exactly.
TEST_F(RendererTest, TextureOffsetWrapsAlongU) {
    Start();
    const auto q = Gradient(64, 64);
    std::shared_ptr<Velk::D3DImage> image = Picture(64, 64, q, Velk::kHintNo565); // exact texels

    Object o;
    auto mesh = std::make_shared<Mesh>();
    const uint32_t white = 0xFFFFFFFFu;
    // The vertex transform's -0.5 puts the corners on pixel edges.
    mesh->set_vertices({{100.0f, 100.0f, 0, 0, 0, white},
                        {164.0f, 100.0f, 0, 1, 0, white},
                        {100.0f, 164.0f, 0, 0, 1, white},
                        {164.0f, 164.0f, 0, 1, 1, white}});
    mesh->set_indices({0, 1, 2, 1, 3, 2});
    o.set_mesh(mesh);
    o.material.primary_map().set_image(image);
    auto c = std::make_shared<TextureTransformationController>();
    // A quarter of 64 texels is 16. The offset is subtracted, so u runs from -0.25 to 0.75 and the
    // picture moves 16 pixels to the right.
    c->constants[0] = 0.25f;
    o.material.primary_map().add_controller(c);
    // Runs the controller, which sets the map's texture matrix; it has to come before
    // get_verticies(), which takes the matrix into the vertices.
    o.material.update(0);

    VertexList out;
    float depth = 0;
    ASSERT_TRUE(o.get_verticies(Matrix4x4(), out, depth));
    {
        Velk::Graphics g(screen());
        // Without wrapping, the first 16 columns, where u is below 0, would not show the picture's
        // right edge.
        g.SetTextureWrapU(o.material.primary_map().wrap_u());
        g.DrawTrianglesTex(image.get(), out.data(), 2);
    }
    r().Present();
    const auto f = Presented();
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // In C++ % keeps the sign of the dividend, hence the added 64: x = 0 gives -16, then
            // 48, and x = 16 gives 0.
            const int sx = ((x - 16) % 64 + 64) % 64;
            const bool bad = At(f, 100 + x, 100 + y) != (q[size_t(y * 64 + sx)] & 0xFFFFFF);
            // Reports the first three pixels at most, while wrong counts them all.
            if (bad && wrong < 3)
                ADD_FAILURE() << x << "," << y << ": " << std::hex << At(f, 100 + x, 100 + y)
                              << " for " << (q[size_t(y * 64 + sx)] & 0xFFFFFF);
            wrong += bad;
        }
    EXPECT_EQ(wrong, 0);
}
