// Drawing operations of the renderer and the pieces they stand on: strips per
// texture piece, the premultiplied source factor, clipped fans, textured
// triangles and their runs, the batch renderer's runs and polygon clipping.
#include <cmath>
#include <limits>

#include "g/d3d/BatchRenderer.h"
#include "renderer_fixture.h"
#include "velk/d3d/VertexList.h"
#include "velk/graphics/Matrix3.h"

using namespace Velk;
using qv_test::RendererTest;
using tavik::g::d3d::BatchRenderer;

namespace {

// Colour 0, the default, stands for the colour of the drawing call, as
// TriangleColoursAndTextureRanges shows. A test that needs a depth sets z afterwards.
TriangleVertex V(float x, float y, float u, float v, uint32_t color = 0) {
    return TriangleVertex{x, y, 0.f, 1.f, u, v, 0.f, 0.f, color};
}

// Two triangles covering the rectangle with the texture range.
void Quad(std::vector<TriangleVertex>& out, float x0, float y0, float x1, float y1, float u0,
          float v0, float u1, float v1, uint32_t color = 0) {
    // The triangles share the diagonal from top right to bottom left and run round in the same
    // direction. Each call appends six vertices, which count as 2 in the triangle counts passed to
    // the renderer.
    out.push_back(V(x0, y0, u0, v0, color));
    out.push_back(V(x1, y0, u1, v0, color));
    out.push_back(V(x0, y1, u0, v1, color));
    out.push_back(V(x1, y0, u1, v0, color));
    out.push_back(V(x1, y1, u1, v1, color));
    out.push_back(V(x0, y1, u0, v1, color));
}

// A vertex already in screen coordinates. Colour and texture coordinates are zero until a test
// sets them.
_D3DTLVERTEX TLV(float x, float y) { return _D3DTLVERTEX{x, y, 0, 1, 0, 0, 0, 0, 0, 0}; }

} // namespace

TEST_F(RendererTest, PiecesDrawAsOneStripEach) {
    Start();
    const auto words = Gradient(300, 300);
    // A side of 300 needs five pieces of up to 64, four full ones and one of 44, so there are 25
    // pieces and two triangles for each. The second hint keeps the texels out of a 16-bit format,
    // as the comparison below is exact.
    auto image = Picture(300, 300, words, kHintPieces64 | kHintNo565);
    {
        Graphics g(screen());
        g.DrawImage(image.get(), 10, 20);
        EXPECT_EQ(image->textureData->pieces.size(), 25u);
        EXPECT_EQ(device().statistics().draw_calls, 25u);
        EXPECT_EQ(device().statistics().triangles, 50u);
    }
    r().Present();
    const auto f = Presented();
    // Mismatches are counted and checked once, so a bad picture gives one failure rather than up
    // to 90,000. Alpha is masked off, as the presented pixels are compared by colour alone.
    int wrong = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            wrong += At(f, 10 + x, 20 + y) != (words[size_t(y * 300 + x)] & 0xFFFFFF);
    EXPECT_EQ(wrong, 0);
    // Columns 9 and 310 lie just outside the picture, which covers 10 to 309.
    EXPECT_EQ(At(f, 9, 20), 0u);
    EXPECT_EQ(At(f, 310, 20), 0u);
}

TEST_F(RendererTest, PremultipliedPiecesUseSourceFactorOneOnlyInOpaqueWhite) {
    Start();
    // A premultiplied texel of alpha 128 whose colour is already 64.
    auto image = Picture(16, 16, std::vector<uint32_t>(256, 0x80404040u), kHintNo565);
    image->SetPremultipliedAlpha(true);
    // Over black, opaque white leaves the colour at 64, or 0x40. With alpha 254 the source factor
    // is the alpha again, about 128 / 255, which halves the 64 to 32, or 0x20.
    const struct {
        Color color;
        uint32_t expected;
    } cases[] = {{Color(255, 255, 255, 255), 0x404040u}, {Color(255, 255, 255, 254), 0x202020u}};
    for (const auto& c : cases) {
        {
            Graphics g(screen());
            g.SetTintImages(true);
            g.SetColor(c.color);
            g.DrawImage(image.get(), 0, 0);
            // Holds for both cases: the factor of one must be put back after the draw, or later
            // images would blend wrongly.
            EXPECT_EQ(device().render_state(D3DRS_SRCBLEND), D3DBLEND_SRCALPHA);
        }
        // Presenting also clears, so the second case does not blend over the first.
        r().Present();
        const uint32_t got = At(Presented(), 4, 4);
        // The picture is grey, so one channel speaks for all three. The margin of 1 allows for
        // rounding in the blend.
        EXPECT_NEAR(int(got & 0xFF), int(c.expected & 0xFF), 1) << int(c.color.alpha);
    }
}

TEST_F(RendererTest, RotatedBlitIsAStripInsideTheClipAndAFanAcrossIt) {
    Start();
    auto image = Picture(32, 32, Gradient(32, 32));
    Graphics g(screen());
    g.DrawImage(image.get(), 0, 0); // opens the frame
    const Rect clip(0, 0, 800, 600);
    // The picture turns about its centre, 16 from the left. Turned by 0.3, its farthest corner is
    // 16 * (cos 0.3 + sin 0.3), about 20, from the centre. At x 0 that corner lies near -4, and
    // cutting it off leaves five corners, a fan of three triangles.
    const struct {
        float x, y;
        uint32_t triangles;
    } cases[] = {{100, 100, 2}, {0, 100, 3}}; // at x 0 one corner is left of the clip
    for (const auto& c : cases) {
        // The counters keep running, and the image drawn above has already added to them, so the
        // difference is what counts.
        const uint32_t before = device().statistics().triangles;
        r().BlitImageRotated(image.get(), c.x, c.y, clip, Color(255, 255, 255, 255), 0, 0.3, 16,
                             16, Rect(0, 0, 32, 32), &g);
        EXPECT_EQ(device().statistics().triangles - before, c.triangles) << c.x;
    }
}

TEST_F(RendererTest, TexturedTrianglesOfOnePieceRunInHundreds) {
    Start();
    auto image = Picture(64, 64, Gradient(64, 64), kHintNo565);
    std::vector<TriangleVertex> tris;
    // 125 quads in five rows of 25 make 250 triangles, which go out as runs of 100, 100 and 50.
    for (int i = 0; i < 125; ++i)
        Quad(tris, float(i % 25) * 8, float(i / 25) * 8, float(i % 25) * 8 + 8,
             float(i / 25) * 8 + 8, 0, 0, 1, 1);
    Graphics g(screen());
    // Drawing the image once makes its texture and opens the scene before the counters are read.
    g.DrawImage(image.get(), 700, 500);
    const auto before = device().statistics();
    g.DrawTrianglesTex(image.get(), tris.data(), 250);
    EXPECT_EQ(device().statistics().draw_calls - before.draw_calls, 3u);
    EXPECT_EQ(device().statistics().triangles - before.triangles, 250u);
}

TEST_F(RendererTest, TriangleColoursAndTextureRanges) {
    Start();
    // Colour 0 takes the call's colour; without an image the vertex colours
    // are drawn.
    std::vector<TriangleVertex> plain;
    Quad(plain, 0, 0, 20, 20, 0, 0, 1, 1, 0);
    Quad(plain, 40, 0, 60, 20, 0, 0, 1, 1, 0xFF00FF00u);
    // A NaN texture coordinate drops its triangle.
    plain.push_back(V(100, 0, std::numeric_limits<float>::quiet_NaN(), 0));
    // The other two corners are valid and the colour is 0, so if the NaN did not drop the
    // triangle, it would show in the call's blue at 102, 2.
    plain.push_back(V(120, 0, 1, 0));
    plain.push_back(V(100, 20, 0, 1));
    // On a 2 x 2-piece image, coordinates from -0.5 to 1.5 draw only inside.
    const auto words = std::vector<uint32_t>(100 * 70, 0xFFFFFFFFu);
    auto image = Picture(100, 70, words, kHintPieces64 | kHintNo565);
    std::vector<TriangleVertex> wide;
    // The range of 2 spans 200 pixels, 100 to a unit, so coordinate 0 falls on pixel 250 and 1 on
    // pixel 350. The checks stand just inside and outside those edges.
    Quad(wide, 200, 200, 400, 400, -0.5f, -0.5f, 1.5f, 1.5f);
    {
        Graphics g(screen());
        g.SetTintImages(true);
        g.SetColor(Color(0, 0, 255, 255));
        // The count is in triangles: two for each quad and the one with the NaN.
        g.DrawTrianglesTex(nullptr, plain.data(), 5);
        g.SetColor(Color(255, 255, 255, 255));
        g.DrawTrianglesTex(image.get(), wide.data(), 2);
    }
    r().Present();
    const auto f = Presented();
    EXPECT_EQ(At(f, 5, 10), 0x0000FFu);
    EXPECT_EQ(At(f, 45, 10), 0x00FF00u);
    EXPECT_EQ(At(f, 102, 2), 0u);
    EXPECT_EQ(At(f, 300, 300), 0xFFFFFFu);
    // This pixel lies in the top left piece and 348, 348 in the bottom right one: there u is about
    // 0.98, texel 98 of 100, past the split at 64.
    EXPECT_EQ(At(f, 251, 251), 0xFFFFFFu);
    EXPECT_EQ(At(f, 348, 348), 0xFFFFFFu);
    EXPECT_EQ(At(f, 248, 300), 0u);
    EXPECT_EQ(At(f, 300, 351), 0u);
    EXPECT_EQ(At(f, 351, 300), 0u);
    // Here the coordinate is about -0.4. The picture must not repeat outside its range.
    EXPECT_EQ(At(f, 210, 210), 0u);
}

TEST_F(RendererTest, LongTriangleListOfOnePieceDrawsInWholeRuns) {
    Start();
    // Two pieces side by side; every triangle falls in the first one.
    std::vector<uint32_t> words(128 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            words[size_t(y * 128 + x)] = 0x80000000u | uint32_t(x * 2) << 16 | uint32_t(y * 4) << 8;
    auto image = Picture(128, 64, words, kHintPieces64 | kHintNo565);
    std::vector<TriangleVertex> tris;
    for (int i = 0; i < 15000; ++i) {
        // Quads of 9 stand 7 apart, so neighbours overlap by 2. After 80 rows the grid starts
        // again from the top and draws over itself, which keeps all quads on the 800 x 600 screen.
        const float x = float(i % 100) * 7, y = float(i / 100 % 80) * 7;
        // The first piece covers u from 0 to 0.5, and 0.1 to 0.4 stays well inside it.
        Quad(tris, x, y, x + 9, y + 9, 0.1f, 0.2f, 0.4f, 0.9f);
    }
    // Draws the whole list in calls of per triangles, three vertices each. The value has to divide
    // 30000, or the last call would read past the end of the list.
    auto draw = [&](int per) {
        {
            Graphics g(screen());
            for (int at = 0; at < 30000; at += per)
                g.DrawTrianglesTex(image.get(), tris.data() + size_t(at) * 3, per);
        }
        r().Present();
        return Presented().pixels;
    };
    const auto inOne = draw(30000);
    EXPECT_EQ(GetLastDXErrorText(), "");
    // Splitting the list into calls of 1000 must not change a pixel, so runs have to keep the
    // triangles in order and lose none where one run ends and the next begins.
    EXPECT_EQ(inOne, draw(1000));
}

TEST_F(RendererTest, BatchRendererRuns) {
    Start();
    {
        BatchRenderer<_D3DTLVERTEX> a, b;
        // The size is given in triangles and the capacity in vertices: 21844 * 3 = 65532. One
        // triangle more would make 65535, and the batch then takes 60000 instead.
        a.begin(&device(), 21844);
        EXPECT_EQ(a.capacity(), 65532u);
        a.end();
        b.begin(&device(), 21845);
        EXPECT_EQ(b.capacity(), 60000u);
    }
    Graphics g(screen());
    g.FillRect(0, 0, 1, 1); // opens the scene
    device().set_texture(0, nullptr);
    // Lines count as a draw call but add no triangles. Seven vertices make two triangles, and the
    // one left over is not drawn.
    const struct {
        D3DPRIMITIVETYPE type;
        int vertices;
        uint32_t drawn;
    } flushes[] = {{D3DPT_LINELIST, 5, 0}, {D3DPT_TRIANGLELIST, 7, 2}};
    for (const auto& c : flushes) {
        BatchRenderer<_D3DTLVERTEX> batch;
        batch.set_primitive_type(c.type);
        batch.begin(&device(), 10);
        _D3DTLVERTEX* out = batch.reserve(uint32_t(c.vertices));
        for (int i = 0; i < c.vertices; ++i)
            out[i] = TLV(float(10 + 20 * (i % 2)), float(10 + 10 * (i / 2)));
        batch.commit(uint32_t(c.vertices));
        // Read after the commit, so the one draw call counted below must come from end().
        const auto before = device().statistics();
        batch.end();
        EXPECT_EQ(device().statistics().draw_calls - before.draw_calls, 1u);
        EXPECT_EQ(device().statistics().triangles - before.triangles, c.drawn);
    }

    BatchRenderer<_D3DTLVERTEX> batch;
    batch.begin(&device(), 10);
    auto* buffer = batch.buffer();
    // The lock stands for earlier writes to the buffer. The batch has to start behind its 400
    // bytes, at byte 440, which is vertex 11 at 40 bytes each.
    buffer->lock(0, 400, D3DLOCK_NOOVERWRITE);
    buffer->unlock();
    batch.reserve(3);
    EXPECT_EQ(batch.start_offset(), 440u);
    EXPECT_EQ(batch.start_vertex(), 11u);
    // Reserving three vertices takes room for the whole batch: 10 triangles, 30 vertices, 1200
    // bytes.
    EXPECT_EQ(buffer->write_position(), 440u + 30 * 40);
    batch.end();
    // Leaves 40 bytes free, too few for a batch of 1200, so the next one must start again at
    // offset 0.
    buffer->lock(0, buffer->size() - 40, D3DLOCK_NOOVERWRITE);
    buffer->unlock();
    batch.begin(&device(), 10);
    batch.reserve(3);
    EXPECT_EQ(batch.start_offset(), 0u);
    EXPECT_EQ(buffer->write_position(), 30u * 40) << "a DISCARD lock from the start";
}

TEST(D3dClipping, PlanesAndGrowth) {
    VertexList<_D3DTLVERTEX> onPlane;
    for (int i = 0; i < 3; ++i)
        onPlane.push_back(TLV(10, float(i)));
    // Points exactly on the plane survive the minimum clip and are dropped by the maximum clip:
    // the kept range includes its lower bound and excludes its upper one.
    const struct {
        bool min;
        int kept;
    } cases[] = {{true, 3}, {false, 0}};
    for (const auto& c : cases) {
        VertexList<_D3DTLVERTEX> out;
        if (c.min)
            ClipPolygonMin(kClipX, 10.f, onPlane, out);
        else
            ClipPolygonMax(kClipX, 10.f, onPlane, out);
        EXPECT_EQ(out.size(), c.kept) << (c.min ? "left plane" : "right plane");
    }

    // A triangle across a plane: the cut points interpolate position,
    // texture coordinates and each colour channel.
    VertexList<_D3DTLVERTEX> tri, cut;
    _D3DTLVERTEX a = TLV(0, 0), b = TLV(20, 0), c = TLV(0, 20);
    a.color = 0xFF000000u;
    b.color = 0xFFFF0000u;
    b.tu = 1;
    tri.push_back(a);
    tri.push_back(b);
    tri.push_back(c);
    // Corners a and c stay, and b is replaced by cuts at (10, 0) and (10, 10), which gives four
    // points. The cut between a and b lies halfway, so tu is 0.5 and red is 255 / 2, cut down to
    // 127, or 0x7F.
    ClipPolygonMax(kClipX, 10.f, tri, cut);
    ASSERT_EQ(cut.size(), 4);
    // The point is searched for by position, so the test does not depend on where the output
    // polygon starts.
    bool found = false;
    for (int i = 0; i < cut.size(); ++i)
        if (cut[i].sx == 10.f && cut[i].sy == 0.f) {
            found = true;
            EXPECT_FLOAT_EQ(cut[i].tu, 0.5f);
            EXPECT_EQ(cut[i].color, 0xFF7F0000u);
        }
    EXPECT_TRUE(found);

    VertexList<_D3DTLVERTEX> list;
    for (int i = 0; i < 100; ++i)
        list.push_back(TLV(float(i), 0));
    // The first 100 points fill the list exactly. The next one doubles the capacity, and the loop
    // below checks that the old points came through the move.
    EXPECT_EQ(list.Capacity(), 100);
    list.push_back(TLV(100, 0));
    EXPECT_EQ(list.Capacity(), 200);
    ASSERT_EQ(list.size(), 101);
    for (int i = 0; i <= 100; ++i)
        EXPECT_EQ(list[i].sx, float(i));
}

TEST_F(RendererTest, UnusableInputsDrawNothing) {
    Start();
    auto notPowerOfTwo = Picture(24, 16, Gradient(24, 16));
    D3dScreenImage notAMemoryImage(&r());
    // A real size is set, so that nothing being drawn cannot be put down to an empty image.
    notAMemoryImage.width = notAMemoryImage.height = 16;
    {
        Graphics g(screen());
        g.SetColor(Color(255, 255, 255, 255));
        // A second-stage image that is not a power of two.
        g.SetTexture(notPowerOfTwo.get());
        // The whole fill must be dropped, not drawn without its texture: pixel 10, 10 stays black.
        g.FillRect(0, 0, 50, 50);
        g.SetTexture(nullptr);
        // A source that is not a memory image.
        g.DrawImage(&notAMemoryImage, 100, 0);
        // Polygons of fewer than 3 points; then one of 3.
        const int points[] = {200, 0, 260, 0, 200, 60};
        // The count is in points, two numbers each. The valid polygon below is moved down by 100,
        // so it cannot cover up pixels drawn by this call.
        screen()->FillPolygon(points, 2, nullptr, Color(255, 255, 255, 255), 0, 0, 0);
        screen()->FillPolygon(points, 3, nullptr, Color(255, 255, 255, 255), 0, 0, 100);
    }
    r().Present();
    const auto f = Presented();
    EXPECT_EQ(At(f, 10, 10), 0u);
    EXPECT_EQ(At(f, 105, 5), 0u);
    EXPECT_EQ(At(f, 205, 5), 0u);
    EXPECT_EQ(At(f, 205, 105), 0xFFFFFFu);
}

TEST_F(RendererTest, MeshGoesThroughTheContextsMatrices) {
    Start();
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The left half of clip space, in vertex colours.
    std::vector<TriangleVertex> mesh;
    // With identity matrices these are clip coordinates: x from -1 to 0 is the left half of the
    // screen, pixels 0 to 399.
    Quad(mesh, -1, -1, 0, 1, 0, 0, 1, 1, 0xFF00FF00u);
    // Direct3D keeps depths from 0 to 1, and 0.5 puts the mesh well between the two planes.
    for (TriangleVertex& v : mesh)
        v.z = 0.5f;
    {
        Graphics g(screen());
        g.SetWorldMatrix(identity);
        g.SetViewMatrix(identity);
        g.SetProjectionMatrix(identity);
        g.DrawMesh(nullptr, mesh, 2);
        // The mesh must not leave a texture transform switched on for the flat drawing that
        // follows.
        EXPECT_EQ(device().texture_stage_state(0, D3DTSS_TEXTURETRANSFORMFLAGS), D3DTTFF_DISABLE);
    }
    r().Present();
    const auto f = Presented();
    EXPECT_EQ(At(f, 200, 300), 0x00FF00u);
    EXPECT_EQ(At(f, 600, 300), 0u);
}
