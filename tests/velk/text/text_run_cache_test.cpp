// Text drawn on the Direct3D screen from kept runs: every frame must be byte
// for byte the frame glyph-by-glyph drawing gives, wherever the run is
// drawn, for fonts whose glyphs overlap, shadow layers, other draw modes,
// translucent colours, premultiplied sheets and clips.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "support/test_window.h"
#include "velk/app/VelkAppBase.h"
#include "velk/d3d/D3DImage.h"
#include "velk/d3d/D3DInterface.h"
#include "velk/graphics/Graphics.h"
#include "velk/resources/utf16_file.h"
#include "velk/text/ImageFont.h"
#include "velk/text/TextRunCache.h"

using namespace Velk;
using qv_test::TestWindow;
namespace fs = std::filesystem;

namespace {

// Hands the test's own sheet to the font loader under the path the descriptor leads to. Other
// paths, and this one while no sheet is set, go to the base class.
class SheetApp : public VelkAppBase {
public:
    SheetApp() {
        // The same size as the window and the background made in SetUp.
        mWidth = 200;
        mHeight = 100;
    }
    std::shared_ptr<Image> LoadImageFile(const std::string& path, int flag) override {
        return path == "fonts/sheet.png" && sheet ? sheet : VelkAppBase::LoadImageFile(path, flag);
    }
    std::shared_ptr<Image> sheet;
};

// Glyphs a to f cut from an 8 x 10 cell each; the cells hold every alpha
// from 0 to 255 with colours that vary, and transparent texels that are not
// black, so that rounding, blending and the transparent rule all show.
std::vector<uint32_t> SheetWords(int w, int h) {
    std::vector<uint32_t> words(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The pixel (0, 0) gets alpha 0 but keeps blue 90. At (1, 0) the remainder is 37 % 7 =
            // 2, so alpha is 29 and the word is 0x1D0B005A.
            const uint32_t a = uint32_t((x * 37 + y * 71) % 7 == 0 ? 0 : (x * 29 + y * 53) & 255);
            words[size_t(y * w + x)] = a << 24 | uint32_t(x * 11 & 255) << 16 |
                                       uint32_t(y * 23 & 255) << 8 | uint32_t((x * y + 90) & 255);
        }
    return words;
}

class TextRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be on before anything is presented, because Frame() reads its answer from the
        // kept frame.
        platform::d3d9::testing::keep_presented_frames(true);
        old = fs::current_path();
        // The process id keeps test processes running side by side out of each other's files.
        dir = fs::temp_directory_path() / ("text_run_test_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "fonts");
        // The fonts are opened by relative paths, so the test works from inside its own directory.
        fs::current_path(dir);
        window = std::make_unique<TestWindow>(200, 100);
        app = std::make_unique<SheetApp>();
        ASSERT_TRUE(r().InitFromWindow(window->handle(), true));
        background = std::make_unique<D3DImage>(app.get(), &r());
        std::vector<uint32_t> px(200 * 100);
        // The ground differs from pixel to pixel, so a glyph placed or blended wrongly changes the
        // bytes wherever it lands.
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                px[size_t(y * 200 + x)] =
                    0xFF000000u | uint32_t(x * 5 & 255) << 16 | uint32_t(y * 9 & 255) << 8 | uint32_t((x ^ y) & 255);
        background->SetBits(px.data(), 200, 100, true);
    }
    void TearDown() override {
        // Taken down in reverse order of dependence: the background was made on the app's device,
        // and that device was set up on the window.
        background.reset();
        app.reset();
        window.reset();
        // Leaves the directory before it is removed.
        fs::current_path(old);
        fs::remove_all(dir);
    }

    // Valid only while app exists, that is after SetUp has made it and before TearDown resets it.
    D3DInterface& r() { return *app->mD3DInterface; }

    // Builds a font on a new sheet of six glyphs. The extra commands follow the base ones, so they
    // can alter the layer Main or copy it.
    std::shared_ptr<ImageFont> Font(const std::wstring& extra, bool premultiplied = false) {
        auto sheet = std::make_shared<D3DImage>(app.get(), &r());
        const std::vector<uint32_t> words = SheetWords(48, 10);
        sheet->SetBits(words.data(), 48, 10, true);
        sheet->SetPremultipliedAlpha(premultiplied);
        // Set before the font is made, since reading the descriptor loads sheet.png through the
        // app.
        app->sheet = sheet;
        const std::wstring text =
            L"CreateLayer Main;\n"
            L"LayerSetImage Main 'sheet.png';\n"
            L"LayerSetImageMap Main ('a' 'b' 'c' 'd' 'e' 'f') ((0 0 8 10) (8 0 8 10) (16 0 8 10) "
            L"(24 0 8 10) (32 0 8 10) (40 0 8 10));\n"
            L"LayerSetCharWidths Main ('a' 'b' 'c' 'd' 'e' 'f') (8 8 8 8 8 8);\n"
            L"LayerSetAscent Main 10;\n" +
            extra;
        // The temporary stream closes at the end of this statement, so the file is complete when
        // the font opens it. Each call overwrites the same file.
        std::ofstream("fonts/test.txt", std::ios::binary) << Utf16File(text, false);
        auto font = std::make_shared<ImageFont>(app.get(), "fonts/test.txt");
        EXPECT_TRUE(font->GetFontData()->initialized);
        return font;
    }

    struct Draw {
        std::shared_ptr<ImageFont> font;
        std::wstring text;
        Color color;
        int x, y;
        Rect clip;
        // Last and with a default, so that draws in the ordinary mode can leave it out.
        int blendMode = 0;
    };
    // One frame: the background, then the texts; answers the presented pixels.
    std::vector<uint8_t> Frame(const std::vector<Draw>& draws) {
        {
            // The inner block ends the context before the frame is presented.
            Graphics g(r().GetScreenImage());
            g.DrawImage(background.get(), 0, 0);
            for (const Draw& d : draws) {
                // Without saving and restoring the state, the clip of one text would also limit
                // the next.
                g.PushState();
                g.ClipRect(d.clip.x, d.clip.y, d.clip.width, d.clip.height);
                g.SetFont(d.font);
                g.SetColor(d.color);
                g.SetBlendMode(d.blendMode);
                g.DrawString(d.text, d.x, d.y);
                g.PopState();
            }
        }
        r().Present();
        return platform::d3d9::testing::presented_frame(r().GetD3DDevice()).pixels;
    }

    std::unique_ptr<TestWindow> window;
    std::unique_ptr<SheetApp> app;
    std::unique_ptr<D3DImage> background;
    fs::path dir, old;
};

const Rect kAll(0, 0, 200, 100);

TEST_F(TextRunTest, RunsDrawTheBytesGlyphsDraw) {
    const struct {
        const char* name;
        // Glyphs are 8 wide. Spacing -3 advances 5, so a glyph overlaps just the next one; spacing
        // -6 advances 2, so it reaches into the next three.
        std::wstring font;
        bool premultiplied;
        Color color;
        // The text at (10, 20) covers x 10 to 81 and y 10 to 19. The clip of the last case keeps x
        // 23 to 52 and y 14 to 19, so its left, right and top edges cut through glyphs.
        Rect clip;
    } cases[] = {
        {"plain", L"", false, Color(200, 120, 40, 255), kAll},
        {"glyphs that overlap", L"LayerSetSpacing Main -3;", false, Color(90, 200, 250, 255), kAll},
        {"glyphs over several others", L"LayerSetSpacing Main -6;", false, Color(90, 200, 250, 180), kAll},
        {"shadow layer under the glyphs",
         L"CreateLayerFrom Shadow Main; LayerSetOffset Shadow (2 1); LayerSetColorMult Shadow (0 0 0 1);"
         L"LayerSetBaseOrder Shadow -1;",
         false, Color(255, 255, 255, 255), kAll},
        {"translucent colour", L"", false, Color(30, 250, 120, 97), kAll},
        {"additive layer", L"LayerSetDrawMode Main 1;", false, Color(120, 60, 200, 255), kAll},
        {"premultiplied sheet in white", L"", true, Color(255, 255, 255, 255), kAll},
        {"premultiplied sheet tinted", L"", true, Color(255, 40, 40, 200), kAll},
        {"clip through the text", L"", false, Color(250, 250, 0, 255), Rect(23, 14, 30, 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto font = Font(c.font, c.premultiplied);
        const std::wstring text = L"abcfedcab";
        // The frame without text, which shows further down that the text drew something; otherwise
        // two blank frames would pass as equal.
        const std::vector<uint8_t> bare = Frame({});
        // First sighting: glyph by glyph. Second: the run is made and drawn.
        const std::vector<uint8_t> glyphs = Frame({{font, text, c.color, 10, 20, c.clip}});
        // Counters run on from case to case, so the checks compare with the count before the run
        // was used.
        const int before = r().TextRuns().GetCounts().drawn;
        const std::vector<uint8_t> run = Frame({{font, text, c.color, 10, 20, c.clip}});
        EXPECT_EQ(r().TextRuns().GetCounts().drawn, before + 1);
        EXPECT_NE(glyphs, bare);
        EXPECT_TRUE(run == glyphs);
        // The kept run elsewhere against a font drawing it for the first time.
        auto fresh = std::shared_ptr<ImageFont>(static_cast<ImageFont*>(font->Duplicate()));
        // The ground here differs from where the run was made, so a run that had taken in
        // background colours would show.
        const std::vector<uint8_t> moved = Frame({{font, text, c.color, 47, 63, c.clip}});
        const std::vector<uint8_t> reference = Frame({{fresh, text, c.color, 47, 63, c.clip}});
        // One more than before, not two: the moved text came from the run, while the duplicate,
        // which counts as another font, was drawn glyph by glyph.
        EXPECT_EQ(r().TextRuns().GetCounts().drawn, before + 2);
        EXPECT_TRUE(moved == reference);
    }
}

TEST_F(TextRunTest, AMultiplyingDrawIsGlyphByGlyph) {
    // Transparent black between the glyphs would clear the screen under a
    // multiplying draw: such runs are never drawn from pictures.
    auto font = Font(L"");
    const Draw d{font, L"abc", Color(255, 255, 255, 255), 5, 30, kAll, 2};
    const std::vector<uint8_t> first = Frame({d});
    // The second sighting is where other draws switch to a run; here the bytes stay the same and
    // the count stays 0.
    EXPECT_TRUE(Frame({d}) == first);
    EXPECT_EQ(r().TextRuns().GetCounts().drawn, 0);
}

TEST_F(TextRunTest, AChangedFontOrALostDeviceMakesTheRunAgain) {
    auto font = Font(L"");
    const Draw d{font, L"face", Color(200, 10, 10, 255), 5, 30, kAll};
    // The first frame merely notes the text; the run is made in the second.
    Frame({d});
    const std::vector<uint8_t> run = Frame({d});
    EXPECT_EQ(r().TextRuns().GetCounts().made, 1);

    // Other glyph places: the kept run no longer matches.
    font->SetScale(2.0);
    const std::vector<uint8_t> scaled = Frame({d});
    EXPECT_FALSE(scaled == run);
    // The scaled text goes through the same two steps, first by glyphs and then from a second run,
    // and both must give the same bytes.
    EXPECT_TRUE(Frame({d}) == scaled);
    EXPECT_EQ(r().TextRuns().GetCounts().made, 2);

    font->SetScale(1.0);
    Frame({d});
    // Kept runs go with the device objects, so the cache is empty afterwards.
    r().ReleaseDeviceObjects();
    EXPECT_EQ(r().TextRuns().Size(), 0u);
    Frame({d});
    // After the loss the first frame draws glyphs again and this one the new run, which must equal
    // the very first run byte for byte.
    EXPECT_TRUE(Frame({d}) == run);
}

TEST_F(TextRunTest, RunsNotDrawnForAWhileAreLetGo) {
    auto font = Font(L"");
    const Draw d{font, L"bad", Color(20, 200, 10, 255), 5, 30, kAll};
    Frame({d});
    Frame({d});
    EXPECT_EQ(r().TextRuns().Size(), 1u);
    // Enough frames without the text for its run to be dropped; a longer keeping time in the cache
    // would need more of them.
    for (int i = 0; i < 70; ++i)
        Frame({});
    // A text takes an entry at its first sighting, so the size would be 2 if the old run were
    // still kept.
    Frame({{font, L"cab", Color(20, 200, 10, 255), 5, 30, kAll}});
    EXPECT_EQ(r().TextRuns().Size(), 1u); // only the new one
}

} // namespace
