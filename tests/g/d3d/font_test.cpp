#include <cstdlib>
#include <cstring>

#include "d3d_fixture.h"
#include "g/d3d/Font.h"
#include "g/d3d/Surface.h"
#include "g/d3d/Texture.h"
#include "platform/text/font.h"
#include "t/Exception.h"

using namespace tavik::g;
using namespace tavik::g::d3d;
using d3d_test::D3dTest;

namespace {

// The texels of level 0, row by row.
std::vector<uint16_t> texels(Texture& t) {
    std::unique_ptr<Surface> level = t.lock_level(0);
    Image::Lock lock(*level, nullptr, lock_read);
    std::vector<uint16_t> out;
    for (int y = 0; y < level->height(); ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(lock.pixels + y * lock.pitch);
        out.insert(out.end(), row, row + level->width());
    }
    return out;
}

int text_width(const char* face, int pixels, wchar_t c) {
    return platform::font::Face::create({face, pixels, true, false, false})
        ->text_width(std::wstring(1, c));
}

} // namespace

TEST_F(D3dTest, DeviceFontTexture) {
    Device& device = start();
    const Font& font = *device.font();
    Texture& t = *font.texture();
    EXPECT_EQ(t.width(), 256u);
    EXPECT_EQ(t.height(), 256u);
    EXPECT_EQ(t.format(), D3DFMT_A4R4G4B4);
    EXPECT_EQ(t.pool(), D3DPOOL_MANAGED);
    EXPECT_EQ(font.first_code(), 32);
    EXPECT_EQ(font.last_code(), 128);

    const Font::GlyphRect a = font.glyph('A');
    EXPECT_GE(a.left, 0.f);
    EXPECT_LE(a.bottom, 1.f);
    EXPECT_GT(a.right, a.left);
    EXPECT_GT(a.bottom, a.top);
    // 11 points at 96 dpi are 15 pixels.
    EXPECT_FLOAT_EQ((a.right - a.left) * 256, float(text_width("Arial", 15, L'A')));
    EXPECT_FLOAT_EQ(font.space_width(), float(text_width("Arial", 15, L' ')));
    for (uint16_t code : {31, 129, 300})
        EXPECT_EQ(font.glyph(code), Font::GlyphRect{}) << code;

    // Cells follow one another with a one-texel gap, or open a new row at
    // the left edge.
    int rows = 1;
    for (int c = 33; c <= 128; ++c) {
        const Font::GlyphRect p = font.glyph(uint16_t(c - 1)), g = font.glyph(uint16_t(c));
        if (g.top == p.top) {
            EXPECT_FLOAT_EQ(g.left, p.right + 1.f / 256) << c;
        } else {
            ++rows;
            EXPECT_EQ(g.left, 0.f) << c;
            EXPECT_FLOAT_EQ(g.top, p.bottom + 1.f / 256) << c;
            EXPECT_GT(p.right + (g.right - g.left) + 1.f / 256, 1.f) << c;
        }
    }
    EXPECT_GT(rows, 1);

    const std::vector<uint16_t> px = texels(t);
    for (uint16_t v : px)
        ASSERT_TRUE(v == 0 || (v & 0x0FFF) == 0x0FFF) << std::hex << v;
    const Font::GlyphRect i = font.glyph('I');
    bool full = false;
    for (int y = int(i.top * 256); y < int(i.bottom * 256); ++y)
        for (int x = int(i.left * 256); x < int(i.right * 256); ++x)
            full = full || px[size_t(y) * 256 + size_t(x)] == 0xFFFF;
    EXPECT_TRUE(full);
}

TEST_F(D3dTest, FontTextureGrowsWithThePointSize) {
    Device& device = start();
    for (auto [points, size] : {std::pair{20u, 256u}, {21u, 512u}, {40u, 512u}, {41u, 1024u}}) {
        Font font;
        font.create(&device, "Arial", points, false, false, 'A', 'C');
        EXPECT_EQ(font.texture()->width(), size) << points;
        // The space is outside the range.
        EXPECT_EQ(font.space_width(), 0.f);
    }
}

TEST_F(D3dTest, FontOnASmallerTextureStaysInsideIt) {
    options_.caps = [](D3DCAPS9& caps) {
        caps.MaxTextureWidth = 256;
        caps.MaxTextureHeight = 256;
    };
    Device& device = start();
    Font font;
    font.create(&device, "Arial", 21, true, false, 32, 255);
    ASSERT_EQ(font.texture()->width(), 256u);
    // The glyphs are drawn at half the size: 21 points at 48 dpi.
    const Font::GlyphRect w = font.glyph('W');
    EXPECT_FLOAT_EQ((w.right - w.left) * 512,
                    float(text_width("Arial", platform::font::mul_div(21, 48, 72), L'W')));
    EXPECT_EQ(texels(*font.texture()).size(), 256u * 256u);
}

TEST_F(D3dTest, NoFontFaceFailsTheDevice) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string config = dir_ + "/fonts.conf";
    {
        std::ofstream out(config);
        out << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << dir_ << "/none</dir><cachedir>"
            << dir_ << "/cache</cachedir></fontconfig>\n";
    }
    auto run = [&] {
        ::setenv("FONTCONFIG_FILE", config.c_str(), 1);
        try {
            start();
        } catch (const tavik::Exception& e) {
            std::exit(std::strcmp(e.what(), "Can't create font") == 0 ? 0 : 2);
        }
        std::exit(1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}
