// Video controllers on real clips made with the IVF encoder library, drawn
// through the Direct3D renderer.
#include <memory>
#include <vector>

#include "a3d/Map.h"
#include "a3d/SceneObjects.h"
#include "a3d/VideoControllers.h"
#include "velk/d3d/renderer_fixture.h"
#include "velk/video/video_fixture.h"
#include "velk/video/VP8VideoImage.h"

using namespace tavik::wendle::a3d;
using qv_test::RendererTest;
using tavik::g::Matrix4x4;

namespace {

// Two halves of a picture: left colour, right colour.
ivfenc::Picture halves(uint32_t left, uint32_t right) {
    // Fills the whole picture with the right colour, then paints columns 0 to 31 over with the
    // left one.
    ivfenc::Picture p = video_test::flat_picture(64, 64, right);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 32; ++x)
            p.argb[size_t(y * 64 + x)] = left;
    return p;
}

// Synchronous decoding for the test's lifetime.
struct Synchronous {
    // The setting is shared by all videos, so it has to be made before a video is opened. The
    // destructor turns threads on whatever the setting was before.
    Synchronous() { Velk::VP8VideoImage::SetThreadedVideoDecoding(false); }
    ~Synchronous() { Velk::VP8VideoImage::SetThreadedVideoDecoding(true); }
};

} // namespace

// Step 0 shows the left half of frame 0, which is red, and step 1 the right half of frame 1, which
// is yellow. Green or blue would mean that the frame and the rectangle do not belong to the same
// step.
TEST_F(RendererTest, MultiframeVideoShowsTheStepsRectangles) {
    Start();
    Synchronous sync;
    video_test::VideoFolder dir;
    const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu, yellow = 0xFFFFFF00u;
    ivfenc::Options options;
    // Two frames a second match the description's frameTime of 0.5.
    options.fps = 2;
    const std::string path =
        dir.write("atlas.ivf", ivfenc::EncodeIvf({halves(red, green), halves(blue, yellow)}, options, false));
    auto video = std::make_shared<Velk::VP8VideoImage>();
    video->Open(path);
    ASSERT_EQ(video->GetWidth(), 64);

    auto d = std::make_shared<Velk::PackedFrames>();
    d->frameTime = 0.5f;
    d->frameWidth = d->frameHeight = 64;
    d->frames = {{0, 0}, {1, 1}};
    d->quadLists = {{{0, 0, 32, 64, 0, 0}}, {{0, 0, 32, 64, 32, 0}}};
    Object o;
    // The map and the controller get the same video, so the frame chosen by the controller is the
    // one drawn below.
    o.material.primary_map().set_image(video);
    o.add_controller(std::make_shared<MultiframeVideoController>(d, video));
    Matrix4x4 m;
    m.translate(100, 100, 0);

    // The last time lies past both steps. It is clamped to the end at 1.0, where no step begins,
    // and the picture stays as step 1 left it.
    for (const auto& [t, colour] : {std::pair{0.25f, red}, std::pair{0.75f, yellow}, std::pair{1.5f, yellow}}) {
        o.update(t);
        VertexList out;
        float depth = 0;
        ASSERT_TRUE(o.get_verticies(m, out, depth)) << t;
        {
            Velk::Graphics g(screen());
            // The list holds three vertices to a triangle, and the call takes the number of
            // triangles.
            g.DrawTrianglesTex(video.get(), out.data(), int(out.size() / 3));
        }
        r().Present();
        const auto f = Presented();
        int wrong = 0;
        // The rectangle covers x 100 to 131 and y 100 to 163. The check stays two pixels inside,
        // away from colours mixed at the edges, and allows a difference of 12 because VP8 is
        // lossy.
        for (int y = 102; y < 162; ++y)
            for (int x = 102; x < 130; ++x)
                wrong += !video_test::near(At(f, x, y), colour & 0xFFFFFF, 12);
        EXPECT_EQ(wrong, 0) << "at " << t << ": " << std::hex << At(f, 110, 110);
    }
}

// Covers a time beyond the clip itself rather than beyond the controller's range.
TEST(VideoClips, ClampedVideoTextureShowsTheLastFrame) {
    Synchronous sync;
    video_test::VideoFolder dir;
    ivfenc::Options options;
    options.fps = 4;
    const std::string path = dir.write(
        "three.ivf", ivfenc::EncodeIvf(video_test::clip_pictures(32, 32, 3), options, false));
    auto video = std::make_shared<Velk::VP8VideoImage>();
    video->Open(path);
    Map map;
    map.set_image(video);
    auto c = std::make_shared<MapVideoTextureController>();
    c->set_mode(tavik::g::Controller::clamp);
    // With an end at ten times the clip's length, the clamped time is still past the last picture,
    // so the video has to hold frame 2 of 0 to 2 by itself.
    c->set_end(10 * video->GetDuration());
    map.add_controller(c);
    map.update(10);
    EXPECT_EQ(video->GetShownFrame(), 2);
    // Alpha is set on both sides so that only the colours are compared, within 4 for the lossy
    // coding.
    EXPECT_TRUE(video_test::near(video->GetBits()[5] | 0xFF000000u, video_test::clip_colour(2) | 0xFF000000u, 4));
}
