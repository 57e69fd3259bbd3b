// Text drawing with an image font against pixman on the same glyphs: 2,000
// characters of Latin text in 25 lines, drawn in opaque black onto an opaque
// white 800 x 600 image with a one-layer image font that mkfont made from
// DejaVu Sans at 12 points. pixman composites the same glyph coverages (a8
// images in a glyph cache) at the same positions with a solid black source
// and OVER onto x8r8g8b8. Both run in the same loop; "ratio" is ours / pixman.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "MkFont.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/text/FontData.h"
#include "velk/text/ImageFont.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 800, kHeight = 600, kLines = 25, kPerLine = 80;

// Our own filler text, cut into 25 lines of 80 characters.
std::vector<std::wstring> Lines() {
    // The two literals join into one string, whose last character is a space, so the text can
    // repeat without running two words together.
    const std::wstring words =
        L"Morning light crossed the quiet field while the farmer counted rows of young plants. "
        L"Bees hummed over clover, a cart creaked by the well, and far off the mill wheel turned. ";
    std::vector<std::wstring> lines;
    size_t at = 0;
    for (int i = 0; i < kLines; ++i) {
        std::wstring line;
        // The position runs on from line to line and wraps with the modulo, so a line may start in
        // the middle of a word and the 25 lines hold exactly 2,000 characters.
        while (line.size() < size_t(kPerLine)) {
            line += words[at % words.size()];
            ++at;
        }
        lines.push_back(line);
    }
    return lines;
}

// The font is built with a pointer to app, so app is declared first and therefore destroyed last.
struct FontFixture {
    Velk::VelkAppBase app;
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("font_draw_bench_" + std::to_string(::getpid()));
    std::unique_ptr<Velk::ImageFont> font;

    FontFixture() {
        std::filesystem::create_directories(dir);
        mkfont::Options options;
        std::string error;
        // Make runs only if the arguments parsed. Either failure leaves through the same throw,
        // carrying the text in error.
        if (!mkfont::ParseArguments({"--face", "DejaVu Sans", "--points", "12", (dir / "f").string()}, options,
                                    error) ||
            !mkfont::Make(options, error))
            throw std::runtime_error(error);
        font = std::make_unique<Velk::ImageFont>(&app, (dir / "f.txt").string());
    }
    ~FontFixture() { std::filesystem::remove_all(dir); }
};

// The setup draws the text once to learn where each character lands, then builds pixman's glyph
// list from those places. The library's own time for an iteration covers both drawings, so only
// the counters tell them apart.
void BM_ImageFontText(benchmark::State& state) {
    FontFixture f;
    const std::vector<std::wstring> lines = Lines();
    Velk::MemoryImage dest;
    std::vector<uint32_t> white(size_t(kWidth) * kHeight, 0xFFFFFFFFu);
    dest.SetBits(white.data(), kWidth, kHeight, true);
    Velk::Graphics g(&dest);
    // The deleter does nothing because the fixture's unique_ptr owns the font. The fixture is
    // declared before g and so outlives it.
    g.SetFont(std::shared_ptr<Velk::Font>(f.font.get(), [](Velk::Font*) {}));
    g.SetColor(Velk::Color(0, 0, 0));

    // The same glyphs for pixman: coverage from the sheet, positions from
    // the image font's own placement.
    const Velk::ActiveFontLayer& layer = f.font->GetActiveLayers().front();
    auto* sheet = dynamic_cast<Velk::MemoryImage*>(layer.scaledImage.get());
    const uint32_t* sheetBits = sheet->GetBits();
    pixman_glyph_cache_t* cache = pixman_glyph_cache_create();
    std::vector<pixman_image_t*> glyphImages;
    std::vector<pixman_glyph_t> glyphs;
    // pixman accepts new glyphs only while the cache is frozen, and a frozen cache evicts nothing,
    // so the glyph pointers collected below stay valid.
    pixman_glyph_cache_freeze(cache);
    for (int i = 0; i < kLines; ++i) {
        std::vector<Velk::Rect> areas;
        // This call draws as well as measures: areas gets a rectangle per character, matched below
        // with the character at the same index. The position must equal the one in the timed loop,
        // or the two sides would draw different pictures.
        f.font->DrawStringEx(g, 10, 20 + 23 * i, lines[size_t(i)], Velk::Color(0, 0, 0), g.clipRect, &areas,
                             nullptr);
        for (size_t k = 0; k < areas.size(); ++k) {
            const wchar_t ch = lines[size_t(i)][k];
            const Velk::Rect src = *layer.Find(ch);
            // A character without pixels is left out, so the "glyphs" counter can be below 2,000.
            if (src.width <= 0 || src.height <= 0)
                continue;
            // Adding 1 keeps the key from being a null pointer for any character; 'a' (97) becomes
            // 98. The second key is null throughout, as there is only one font.
            void* key = reinterpret_cast<void*>(uintptr_t(ch) + 1);
            const void* glyph = pixman_glyph_cache_lookup(cache, key, nullptr);
            if (!glyph) {
                // With null bits pixman allocates the pixels and picks the row stride itself, so
                // the stride has to be asked for and may be wider than the glyph.
                pixman_image_t* a8 = pixman_image_create_bits(PIXMAN_a8, src.width, src.height, nullptr, 0);
                auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(a8));
                const int stride = pixman_image_get_stride(a8);
                for (int y = 0; y < src.height; ++y)
                    for (int x = 0; x < src.width; ++x)
                        bits[y * stride + x] =
                            uint8_t(sheetBits[size_t(src.y + y) * size_t(sheet->GetWidth()) + size_t(src.x + x)] >> 24);
                // The origin is 0, 0 because areas already holds the top left corner of each
                // glyph. Later uses of the character find this entry and build no second image.
                glyph = pixman_glyph_cache_insert(cache, key, nullptr, 0, 0, a8);
                glyphImages.push_back(a8);
            }
            glyphs.push_back({areas[k].x, areas[k].y, glyph});
        }
    }
    pixman_glyph_cache_thaw(cache);

    std::vector<uint32_t> pixDest(size_t(kWidth) * kHeight, 0xFFFFFFFFu);
    pixman_image_t* pixDestImage = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, pixDest.data(), kWidth * 4);
    const pixman_color_t black = {0, 0, 0, 0xFFFF};
    pixman_image_t* solid = pixman_image_create_solid_fill(&black);
    pixman_box32_t extents;
    // The box around all glyphs serves as both mask and destination origin below. The two cancel
    // out, so a glyph at x = 10 still lands in column 10, and pixman works on no more than the
    // text's area.
    pixman_glyph_get_extents(cache, int(glyphs.size()), glyphs.data(), &extents);

    double oursNs = 0, theirsNs = 0;
    for (auto _ : state) {
        // Both sides are timed within one iteration, so a slow phase of the machine affects both.
        // Neither image is cleared between iterations; each side keeps blending black over its
        // earlier text.
        const auto t0 = Clock::now();
        for (int i = 0; i < kLines; ++i)
            g.DrawString(lines[size_t(i)], 10, 20 + 23 * i);
        benchmark::DoNotOptimize(dest.GetBits());
        const auto t1 = Clock::now();
        pixman_composite_glyphs(PIXMAN_OP_OVER, solid, pixDestImage, PIXMAN_a8, 0, 0, extents.x1, extents.y1,
                                extents.x1, extents.y1, extents.x2 - extents.x1, extents.y2 - extents.y1, cache,
                                int(glyphs.size()), glyphs.data());
        benchmark::DoNotOptimize(pixDest.data());
        const auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        theirsNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["glyphs"] = double(glyphs.size());
    state.counters["ours_ns"] = oursNs / n;
    state.counters["pixman_ns"] = theirsNs / n;
    state.counters["ratio"] = theirsNs > 0 ? oursNs / theirsNs : 0;

    pixman_image_unref(solid);
    pixman_image_unref(pixDestImage);
    pixman_glyph_cache_destroy(cache);
    for (pixman_image_t* image : glyphImages)
        pixman_image_unref(image);
}
BENCHMARK(BM_ImageFontText);

} // namespace
