// End to end: a frame drawn through a context on the screen image reaches
// the presented frame with the pixels the software memory image draws for the
// same calls.
#include <cmath>

#include "bench/d3d9_frame_scene.h"
#include "renderer_fixture.h"

using namespace Velk;
using qv_test::RendererTest;

namespace {

// Says what last touched a pixel of the expected frame. All kinds but kBlended must match the
// reference exactly.
enum Last : uint8_t { kBackground, kOpaqueSprite, kPicture, kLine, kBlended };

// Scales 0..max to 0..255 with rounding: 16 of 31 gives 131.6, so 132.
uint8_t Expand(int v, int max) { return uint8_t(std::lround(v * 255.0 / max)); }

// Channels that R5G6B5 keeps exactly.
std::vector<uint32_t> Background() {
    std::vector<uint32_t> px(800 * 600);
    // Red steps every 8 columns and green every 4 rows, and both start over after 256 pixels. Each
    // channel takes only levels that 5 or 6 bits can hold, so a 16-bit texture loses nothing.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            px[size_t(y * 800 + x)] = 0xFF000000u | uint32_t(Expand(x / 8 & 31, 31)) << 16 |
                                      uint32_t(Expand(y / 4 & 63, 63)) << 8 |
                                      Expand((x + y) / 16 & 31, 31);
    return px;
}

// The tint is used only when tinted is set; otherwise the sprite is drawn with white.
struct Sprite {
    int x, y;
    bool tinted;
    Color tint;
};

} // namespace

TEST_F(RendererTest, FrameMatchesTheSoftwareReference) {
    Start();
    auto background = Picture(800, 600, Background());
    const auto spritePixels = d3d9_frame::sprite_pixels();
    auto sprite = Picture(64, 64, spritePixels);
    std::vector<uint32_t> pictureWords(100 * 70);
    // The product wraps in 32 bits and its upper 24 bits become the colour: 0 for i = 0, 0x9E3779
    // for i = 1. Neighbours differ widely, so a shift by one texel shows up.
    for (int i = 0; i < 100 * 70; ++i)
        pictureWords[size_t(i)] = 0xFF000000u | uint32_t(i * 2654435761u >> 8 & 0xFFFFFF);
    // Pieces of 64 cut the 100 x 70 picture into two columns and two rows, which puts seams into
    // the frame. 32-bit texels keep its colours exact.
    auto picture = Picture(100, 70, pictureWords, kHintPieces64 | kHintNo565);

    const Color tints[6] = {Color(200, 120, 60, 255), Color(90, 180, 240, 255),
                            Color(250, 30, 140, 255), Color(20, 220, 90, 255),
                            Color(160, 100, 10, 255), Color(70, 40, 200, 255)};
    std::vector<Sprite> sprites;
    // Two rows of six, 125 apart across and 140 down, so the 64 x 64 sprites never overlap. The
    // second row is tinted.
    for (int i = 0; i < 12; ++i)
        sprites.push_back({30 + (i % 6) * 125, 40 + (i / 6) * 140, i >= 6, tints[i % 6]});
    const Rect fill(40, 360, 300, 120);
    const Color line(255, 0, 255, 255);

    // One lambda draws both frames, so the two can differ only in how the destination image
    // carries out the calls.
    auto draw = [&](Graphics& g) {
        g.DrawImage(background.get(), 0, 0);
        for (const Sprite& s : sprites) {
            g.SetTintImages(s.tinted);
            g.SetColor(s.tinted ? s.tint : Color(255, 255, 255, 255));
            g.DrawImage(sprite.get(), s.x, s.y);
        }
        // The last sprite leaves tinting on with its own colour; without this line the picture
        // would be tinted too.
        g.SetTintImages(false);
        g.DrawImage(picture.get(), 500, 380);
        g.SetColor(Color(255, 255, 0, 128));
        g.FillRect(fill);
        g.SetColor(line);
        g.DrawLine(10, 590, 790, 590);
    };

    MemoryImage reference(app.get());
    reference.SetBits(std::vector<uint32_t>(800 * 600, 0xFF000000u).data(), 800, 600, true);
    {
        Graphics g(&reference);
        draw(g);
    }
    {
        Graphics g(screen());
        draw(g);
    }
    r().Present();
    const auto frame = Presented();

    // The marks are laid down in the order of the draw calls, so a later one replaces an earlier
    // one. A change to the drawing above needs the same change here.
    std::vector<uint8_t> last(800 * 600, kBackground);
    for (const Sprite& s : sprites)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // A texel with alpha 0 leaves the background in view and its mark alone. Only full
                // alpha without a tint counts as an exact copy.
                const uint32_t a = spritePixels[size_t(y * 64 + x)] >> 24;
                if (a)
                    last[size_t((s.y + y) * 800 + s.x + x)] =
                        a == 255 && !s.tinted ? kOpaqueSprite : kBlended;
            }
    for (int y = 380; y < 450; ++y)
        for (int x = 500; x < 600; ++x)
            last[size_t(y * 800 + x)] = kPicture;
    for (int y = fill.y; y < fill.y + fill.height; ++y)
        for (int x = fill.x; x < fill.x + fill.width; ++x)
            last[size_t(y * 800 + x)] = kBlended;
    // The end point, column 790, keeps its background mark. That kind is compared exactly as well,
    // so the end of the line is still checked.
    for (int x = 10; x < 790; ++x)
        last[size_t(590 * 800 + x)] = kLine;

    const uint32_t* ref = reference.GetBits();
    int far = 0, unequal = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const uint32_t got = At(frame, x, y), want = ref[size_t(y * 800 + x)] & 0xFFFFFF;
            // No channel of any pixel may be off by more than 4. The count goes up only when the
            // difference is too large, and it goes on after the fifth, the last one reported.
            for (int s = 0; s < 24; s += 8)
                if (std::abs(int(got >> s & 255) - int(want >> s & 255)) > 4 && far++ < 5)
                    ADD_FAILURE() << "(" << x << ", " << y << ") " << std::hex << got << " vs "
                                  << want;
            if (last[size_t(y * 800 + x)] != kBlended && got != want && unequal++ < 5)
                ADD_FAILURE() << "exact (" << x << ", " << y << ") " << std::hex << got << " vs "
                              << want << " kind " << int(last[size_t(y * 800 + x)]);
        }
    // This counts channels, so one bad pixel can add up to three; the next one counts pixels.
    EXPECT_EQ(far, 0);
    EXPECT_EQ(unequal, 0);
}
