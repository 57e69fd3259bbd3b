/*
 * Measures text with a platform face and draws it through an image font rendered from that same
 * face. The constructors open the face, and StringWidth asks it directly. The first DrawString
 * builds the glyph sheet; later calls reuse it or, after a refusal, draw nothing. The build runs
 * under the lock shared through ImageFont.
 */
#include "velk/SysFont.h"

#include <mutex>
#include <vector>

#include "platform/font.h"
#include "t/Log.h"
#include "velk/FontData.h"
#include "velk/ImageFont.h"
#include "velk/MemoryImage.h"
#include "velk/VelkAppBase.h"

namespace Velk {

namespace {

// At four bytes a pixel this is 256 MiB.
constexpr int64_t kMaxSheetPixels = int64_t(1) << 26;

std::unique_ptr<platform::font::Face> OpenFace(const std::string& faceName, int px, bool bold,
                                               bool italic, bool underline) {
    // A height below 1 is raised to 1. A face that failed to load is still returned, so callers
    // test loaded() and not the pointer.
    auto face = platform::font::Face::create({faceName, px < 1 ? 1 : px, bold, italic, underline});
    if (!face->loaded())
        tavik::log_text_entry(tavik::error_log, "SysFont: no font file found for face \"")
            << faceName << "\"; text in it measures 0 and is not drawn" << std::endl;
    return face;
}

} // namespace

SysFont::SysFont(VelkAppBase* application, const std::string& faceName, int pointSize, int, bool bold,
                 bool italic, bool underline)
    : app(application) {
    Init(pointSize, platform::font::screen_dpi(), faceName, bold, italic, underline);
}

SysFont::SysFont(const std::string& faceName, int pointSize, bool bold, bool italic, bool underline)
    : app(gVelkApp) {
    Init(pointSize, 96, faceName, bold, italic, underline);
}

SysFont::SysFont(VelkAppBase* application, std::unique_ptr<platform::font::Face> f)
    : app(application), face(std::move(f)) {}

SysFont::~SysFont() = default;

void SysFont::Init(int pointSize, int dpi, const std::string& faceName, bool bold, bool italic,
                   bool underline) {
    // There are 72 points to the inch: 12 points at 96 dpi give 12 * 96 / 72 = 16 pixels.
    face = OpenFace(faceName, platform::font::mul_div(pointSize, dpi, 72), bold, italic, underline);
    const platform::font::Metrics m = face->metrics();
    ascent = m.ascent;
    height = m.height;
}

int SysFont::StringWidth(const std::wstring& text) {
    if (text.empty())
        return 0;
    return face->text_width(text);
}

Font* SysFont::Duplicate() {
    const platform::font::Request& r = face->request();
    // The stored request is already in pixels, so this bypasses Init and its dpi scaling. The
    // private constructor does not read the metrics, hence the copies below. The duplicate renders
    // its own sheet on first draw and belongs to the caller.
    auto* copy = new SysFont(app, OpenFace(r.face, r.pixel_height, r.bold, r.italic, r.underline));
    copy->ascent = ascent;
    copy->height = height;
    return copy;
}

void SysFont::DrawString(Graphics& g, int x, int y, const std::wstring& text, const Color& color,
                         const Rect& clip) {
    {
        std::lock_guard<std::recursive_mutex> guard(ImageFont::DrawLock());
        if (!drawFont && !sheetRefused)
            BuildDrawFont();
    }
    if (drawFont)
        drawFont->DrawString(g, x, y, text, color, clip);
}

void SysFont::BuildDrawFont() {
    const int64_t w = CharWidth(L'W');
    // With a W 10 wide and a height of 16, a cell is 20 wide with padding 5 and 8, and the sheet
    // is 10280 x 32. That makes 514 cells, enough for the 225 + 256 = 481 glyphs.
    const int64_t cell = 2 * w, padLeft = cell / 4, padTop = height / 2;
    const int64_t sheetWidth = 1028 * w, sheetHeight = 2 * int64_t(height);
    if (!face->loaded() || sheetWidth <= 0 || sheetHeight <= 0 ||
        sheetWidth * sheetHeight > kMaxSheetPixels) {
        if (face->loaded())
            tavik::log_text_entry(tavik::warning_log, "SysFont: glyph sheet of ")
                << sheetWidth << " x " << sheetHeight << " pixels not made for face \""
                << face->request().face << "\"" << std::endl;
        // Remembered so that later draws neither retry nor log again.
        sheetRefused = true;
        return;
    }
    const int W = int(sheetWidth), H = int(sheetHeight);
    std::vector<uint32_t> pixels(size_t(W) * size_t(H), 0);
    int k = 0;
    const auto render = [&](wchar_t ch) {
        face->draw_text(pixels.data(), W, H, W, int(padLeft + k * cell), int(padTop),
                        std::wstring(1, ch));
        ++k;
    };
    for (wchar_t ch = 31; ch <= 255; ++ch)
        render(ch);
    for (wchar_t ch = 0x400; ch <= 0x4FF; ++ch)
        render(ch);
    // White everywhere; the rendered coverage (any colour byte) is the alpha.
    for (uint32_t& p : pixels)
        p = (p & 0xFF) << 24 | 0xFFFFFF;

    auto sheet = app ? std::make_shared<MemoryImage>(app) : std::make_shared<MemoryImage>();
    sheet->SetBits(pixels.data(), W, H, true);
    sheet->BitsChanged();

    drawFont = std::make_unique<ImageFont>(sheet);
    FontLayer& layer = drawFont->GetFontData()->fontLayerList.front();
    layer.ascent = ascent;
    layer.height = height;
    const auto cellOf = [&](uint16_t ch, int index) {
        CharData& c = layer.Write(ch);
        c.imageRect = Rect(int(index * cell), 0, int(cell), H);
        // The negative offset cancels the padding the glyph was rendered with.
        c.offset = {int(-padLeft), int(-padTop)};
        c.width = CharWidth(wchar_t(ch));
    };
    // Indexes must follow the rendering order above: 31 is cell 0, 255 is cell 224 and U+0400 is
    // cell 225.
    for (int ch = 31; ch <= 255; ++ch)
        cellOf(uint16_t(ch), ch - 31);
    for (int j = 0; j < 256; ++j)
        cellOf(uint16_t(0x400 + j), 225 + j);
    drawFont->Prepare(); // prepares the layers and marks them valid
}

} // namespace Velk
