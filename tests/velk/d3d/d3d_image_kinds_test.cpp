// The Direct3D image kinds: the letterboxed screen image with its off-screen
// target, render-target images drawn into and read back, and recovery from
// device loss.
#include "bench/d3d9_frame_scene.h"
#include "renderer_fixture.h"

using namespace Velk;
using qv_test::RendererTest;

using Frame = platform::d3d9::testing::Frame;

namespace {

// The rows of a frame that hold only the value.
std::vector<int> RowsOf(const Frame& f, uint32_t value) {
    // Each pixel is compared without its top byte, so alpha plays no part. A row with even one
    // other colour is left out, and f.pitch, not the width, gives the start of a row.
    std::vector<int> rows;
    for (int y = 0; y < int(f.height); ++y) {
        bool all = true;
        for (int x = 0; x < int(f.width) && all; ++x) {
            uint32_t v;
            std::memcpy(&v, f.pixels.data() + size_t(y) * f.pitch + size_t(x) * 4, 4);
            all = (v & 0xFFFFFF) == value;
        }
        if (all)
            rows.push_back(y);
    }
    return rows;
}

// The end is not included: Range(32, 992) gives 32 to 991, which is 960 rows. If from is not below
// to, the result is empty.
std::vector<int> Range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i < to; ++i)
        out.push_back(i);
    return out;
}

} // namespace

TEST_F(RendererTest, LogicalSizeIsLetterboxedInALargerWindow) {
    Start(1280, 1024, 800, 600);
    const auto& p = screen()->placement;
    // The smaller of 1280 / 800 = 1.6 and 1024 / 600 = 1.7 sets the scale. At 1.6 the picture is
    // 1280 by 960, and the 64 rows left over are split into 32 above and 32 below.
    EXPECT_EQ(std::vector<int>({p.left, p.top, p.right, p.bottom}),
              std::vector<int>({0, 32, 1280, 992}));
    {
        Graphics g(screen());
        EXPECT_TRUE(screen()->HasOffscreenTarget());
        g.SetColor(Color(0, 128, 255, 255));
        g.FillRect(0, 0, 800, 600);
    }
    r().Present();
    const Frame f = Presented();
    EXPECT_EQ(RowsOf(f, 0x0080FF), Range(32, 992));
    // The frame must hold exactly two black bands. RowsOf answers rows in rising order, so the
    // upper band has to come first in the joined list.
    std::vector<int> black = Range(0, 32), below = Range(992, 1024);
    black.insert(black.end(), below.begin(), below.end());
    EXPECT_EQ(RowsOf(f, 0), black);
    // The clear after the present takes the two borders only.
    const Frame back = platform::d3d9::testing::back_buffer(d3d());
    EXPECT_EQ(RowsOf(back, 0x0080FF), Range(32, 992));
}

TEST_F(RendererTest, FillWindowAndEqualSizes) {
    Start(1280, 1024, 800, 600, true);
    // With fillWindow set the shape is not kept: 800 x 600 is spread over all of 1280 x 1024 and
    // no border is left.
    const auto& p = screen()->placement;
    EXPECT_EQ(std::vector<int>({p.left, p.top, p.right, p.bottom}),
              std::vector<int>({0, 0, 1280, 1024}));
    // Called by hand so that Start can make a second window and application within one test. The
    // fixture calls it once more at the end, which then clears the second pair.
    TearDown();
    Start();
    Graphics g(screen());
    EXPECT_FALSE(screen()->HasOffscreenTarget());
}

TEST_F(RendererTest, RenderTargetImageDrawsAccumulatesAlphaAndReadsBack) {
    Start();
    RTImage rt(&r());
    rt.Create(64, 64);
    ASSERT_TRUE(rt.IsAvailable());
    rt.Clear();
    // Drawing into the image changes how alpha is blended. These states are noted before the
    // context opens and must have the same values once it has closed, or later screen draws would
    // blend wrongly.
    const D3DRENDERSTATETYPE states[] = {D3DRS_SEPARATEALPHABLENDENABLE, D3DRS_BLENDOPALPHA,
                                         D3DRS_DESTBLENDALPHA, D3DRS_SRCBLENDALPHA, D3DRS_BLENDOP};
    std::vector<DWORD> before;
    for (auto s : states)
        before.push_back(device().render_state(s));
    {
        Graphics g(&rt);
        // A source factor of one adds the new alpha whole, so that the image's alpha builds up
        // instead of being multiplied by itself.
        EXPECT_EQ(device().render_state(D3DRS_SRCBLENDALPHA), D3DBLEND_ONE);
        g.SetColor(Color(255, 255, 255, 128));
        g.FillRect(0, 0, 64, 64);
        g.FillRect(0, 0, 64, 64);
    }
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(device().render_state(states[i]), before[i]) << i;
    const uint32_t* bits = rt.GetBits();
    // White at alpha 128 leaves 128 in every channel after the first fill. The second gives 128 +
    // 128 * 127 / 255, about 192 or 0xC0. Colour and alpha agree because the stored colour is
    // already scaled by alpha.
    EXPECT_EQ(bits[0], 0xC0C0C0C0u);
    EXPECT_EQ(bits[63 * 64 + 63], 0xC0C0C0C0u);

    {
        Graphics g(screen());
        g.DrawImage(&rt, 100, 100);
    }
    r().Present();
    // The colour arrives on the black screen unchanged. Multiplying it by its alpha again would
    // give about 0x91.
    EXPECT_EQ(At(Presented(), 120, 120), 0xC0C0C0u);

    // A clear while nothing draws into the image waits for its next drawing.
    rt.Clear();
    EXPECT_TRUE(rt.IsClearPending());
    // Reading back does not carry out the waiting clear, so the old pixels are still seen.
    EXPECT_EQ(rt.GetBits()[0], 0xC0C0C0C0u);
    { Graphics g(&rt); }
    // Opening and closing a context is enough to carry out the clear, even with no drawing call
    // between.
    EXPECT_EQ(rt.GetBits()[0], 0u);
}

TEST_F(RendererTest, DeviceLossFreesVideoMemoryAndTheNextFrameLooksTheSame) {
    Start(1280, 1024, 800, 600);
    auto sprite = Picture(64, 64, d3d9_frame::sprite_pixels());
    RTImage rt(&r());
    // Every call fills the render target anew before using it, so the frame after the loss does
    // not depend on pixels the loss destroyed.
    auto frame = [&] {
        {
            Graphics g(&rt);
            g.SetColor(Color(40, 200, 90, 255));
            g.FillRect(0, 0, 32, 32);
        }
        {
            Graphics g(screen());
            g.DrawImage(sprite.get(), 50, 60);
            g.DrawImage(&rt, 300, 200);
        }
        r().Present();
        return Presented().pixels;
    };
    // The lambda holds rt by reference, so creating it here is early enough, just before the first
    // call.
    rt.Create(32, 32);
    const auto before = frame();
    // Only the sprite is listed; the render-target image is counted apart, by
    // RenderTargetImageCount.
    ASSERT_EQ(r().TexturedImages().size(), 1u);
    const int withTextures = sprite->GetMemorySize();

    platform::d3d9::testing::lose(d3d(), 0, 0);
    // Nothing is drawn between the loss and this call, so it is Present alone that frees the
    // objects and brings the device back.
    r().Present();
    EXPECT_TRUE(r().TexturedImages().empty());
    EXPECT_EQ(sprite->textureData, nullptr);
    // The sprite's texture held 64 * 64 texels of 4 bytes, 16384 in all, and that is the whole
    // drop in its memory size.
    EXPECT_EQ(withTextures - sprite->GetMemorySize(), 64 * 64 * 4);
    EXPECT_FALSE(rt.IsAvailable());
    EXPECT_FALSE(screen()->HasOffscreenTarget());
    EXPECT_EQ(r().RenderTargetImageCount(), 0u);
    EXPECT_EQ(d3d()->TestCooperativeLevel(), D3D_OK);
    // The device was restored in place, without asking the application for a new window.
    EXPECT_EQ(app->makeWindowCalls, 0);

    // The same calls must rebuild the sprite's texture, the render target and the off-screen
    // target by themselves; rt.Create is not called again.
    EXPECT_EQ(frame(), before);
}

TEST_F(RendererTest, FailedRestoreMakesTheWindowAgain) {
    Start();
    IDirect3DTexture9* kept = nullptr;
    // Direct3D 9 refuses to reset a device while a default-pool resource is alive. This texture is
    // unknown to the renderer, so the renderer cannot release it and the reset has to fail.
    ASSERT_EQ(d3d()->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                   D3DPOOL_DEFAULT, &kept),
              D3D_OK);
    IDirect3DDevice9* old = d3d();
    platform::d3d9::testing::lose(old, 0, 0);
    {
        Graphics g(screen());
        g.FillRect(0, 0, 10, 10);
    }
    r().Present();
    // Released only after Present, since the texture must still be alive when the reset is tried.
    kept->Release();
    EXPECT_EQ(app->makeWindowCalls, 1);
    ASSERT_NE(d3d(), nullptr);
    EXPECT_EQ(d3d()->TestCooperativeLevel(), D3D_OK);
    // The new device draws.
    {
        Graphics g(screen());
        g.SetColor(Color(255, 0, 0, 255));
        g.FillRect(0, 0, 10, 10);
    }
    r().Present();
    EXPECT_EQ(At(Presented(), 5, 5), 0xFF0000u);
}
