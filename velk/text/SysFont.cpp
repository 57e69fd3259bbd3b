/*
 * Draws text in a system typeface by way of an image font. Measuring asks the platform face
 * directly, while the first DrawString renders a fixed range of characters into a sheet of equal
 * cells and wraps it in an internal ImageFont. Later draws add cells for characters not yet in the
 * sheet, replacing it with a new one. Sheet changes run under ImageFont::DrawLock, because they
 * alter layers that image-font drawing reads. When the sheet is refused, text still measures but
 * is not drawn.
 */
#include "velk/text/SysFont.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/text/font.h"
#include "t/Log.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/text/FontData.h"
#include "velk/text/ImageFont.h"

namespace Velk {

namespace {

constexpr int64_t kMaxSheetPixels = int64_t(1) << 26;

// Returns the face even when no font file was found, so callers can ask it for metrics and its
// request without a null test. Pixel sizes below 1 become 1.
std::unique_ptr<platform::font::Face> OpenFace(const std::string& faceName, int px, bool bold,
                                               bool italic, bool underline) {
    auto face = platform::font::Face::create({faceName, px < 1 ? 1 : px, bold, italic, underline});
    if (!face->loaded())
        tavik::log_text_entry(tavik::error_log, "SysFont: no font file found for face \"")
            << faceName << "\"; text in it measures 0 and is not drawn" << std::endl;
    return face;
}

} // namespace

SysFont::SysFont(VelkAppBase* application, const std::string& faceName, int pointSize, int,
                 bool bold, bool italic, bool underline)
    : app(application) {
    // Follows the screen's resolution, unlike the constructor below, whose fixed 96 dpi gives the
    // same pixel size on each screen.
    Init(pointSize, platform::font::screen_dpi(), faceName, bold, italic, underline);
}

SysFont::SysFont(const std::string& faceName, int pointSize, bool bold, bool italic, bool underline)
    : app(gVelkApp) {
    Init(pointSize, 96, faceName, bold, italic, underline);
}

// Used by Duplicate with a face already opened; ascent and height are left for the caller to set.
SysFont::SysFont(VelkAppBase* application, std::unique_ptr<platform::font::Face> f)
    : app(application), face(std::move(f)) {}

SysFont::~SysFont() = default;

void SysFont::Init(int pointSize, int dpi, const std::string& faceName, bool bold, bool italic,
                   bool underline) {
    // Points to pixels: 12 points at 96 dpi are 12 * 96 / 72 = 16.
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
    // The face is opened again from its own request, whose height is already in pixels. The glyph
    // sheet is not carried over; the copy builds one when it first draws.
    const platform::font::Request& r = face->request();
    auto* copy = new SysFont(app, OpenFace(r.face, r.pixel_height, r.bold, r.italic, r.underline));
    copy->ascent = ascent;
    copy->height = height;
    return copy;
}

void SysFont::DrawString(Graphics& g, int x, int y, const std::wstring& text, const Color& color,
                         const Rect& clip) {
    {
        std::lock_guard<std::recursive_mutex> guard(ImageFont::DrawLock());
        // A refused sheet is not tried again, which also keeps the warning from repeating on each
        // draw.
        if (!drawFont && !sheetRefused)
            BuildDrawFont();
        if (drawFont)
            AddGlyphs(text);
    }
    if (drawFont)
        drawFont->DrawString(g, x, y, text, color, clip);
}

namespace {

// The first cells of the sheet: characters 31 to 255, then U+0400 to U+04FF.
constexpr int kFixedCells = 225 + 256;

// These ranges must match the loops in BuildDrawFont; a character accepted here but not rendered
// there would never get a cell.
bool HasFixedCell(wchar_t ch) {
    return (ch >= 31 && ch <= 255) || (ch >= 0x400 && ch <= 0x4FF);
}

} // namespace

void SysFont::RenderCell(uint32_t* sheet, int sheetWidth, int index, wchar_t ch) const {
    // Cell height is twice the font height, as in BuildDrawFont, so that the rows line up with the
    // sheet.
    const int cell = int(sheetCell), H = int(2 * int64_t(height));
    // Each glyph on black of its own, so that a neighbour's overhang does not
    // add to its coverage; the coverage (any colour byte) becomes the alpha
    // of white.
    std::vector<uint32_t> scratch(size_t(cell) * size_t(H), 0);
    face->draw_text(scratch.data(), cell, H, cell, int(sheetPadLeft), int(sheetPadTop),
                    std::wstring(1, ch));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < cell; ++x) {
            uint32_t& p =
                sheet[size_t(y) * size_t(sheetWidth) + size_t(index) * size_t(cell) + size_t(x)];
            // Coverage 0x80 becomes 0x80FFFFFF. White lets the text colour come from the tint
            // alone.
            p = (scratch[size_t(y) * size_t(cell) + size_t(x)] & 0xFF) << 24 | 0xFFFFFF;
        }
}

// Expects drawFont to exist and DrawLock to be held, as in DrawString.
void SysFont::AddGlyphs(const std::wstring& text) {
    // The characters of the text that have no cell yet, in order, once each.
    std::vector<wchar_t> fresh;
    for (const wchar_t ch : text) {
        // Above U+FFFF the image font's 16-bit table has no entry: the missing
        // glyph, as for every table indexed by a 16-bit code.
        if (HasFixedCell(ch) || ch < 31 || ch > 0xFFFF || extraCells.count(ch) ||
            std::find(fresh.begin(), fresh.end(), ch) != fresh.end())
            continue;
        fresh.push_back(ch);
    }
    if (fresh.empty())
        return;
    FontLayer& layer = drawFont->GetFontData()->fontLayerList.front();
    auto* old = dynamic_cast<MemoryImage*>(layer.image.get());
    if (!old)
        return;
    const int oldWidth = old->GetWidth(), H = old->GetHeight();
    const int64_t cell = sheetCell;
    // Cells are handed out without gaps, so the number in use is also the index of the next free
    // one.
    const int64_t used = kFixedCells + int64_t(extraCells.size());
    const int64_t capacity = oldWidth / cell;
    int64_t cells = capacity;
    // The first sheet has room for 514 cells, 481 of them taken. Forty new characters make 521, so
    // the next sheet gets 481 + 64 = 545; growing by at least 64 spares later calls from widening
    // it again.
    if (used + int64_t(fresh.size()) > capacity)
        cells = used + std::max<int64_t>(int64_t(fresh.size()), 64);
    if (cells * cell * H > kMaxSheetPixels || cells * cell > INT32_MAX) {
        // Logged once. The characters stay without a cell, and a later, smaller batch may still
        // fit.
        if (!extraRefused)
            tavik::log_text_entry(tavik::warning_log, "SysFont: no room for more glyphs of face \"")
                << face->request().face << "\"" << std::endl;
        extraRefused = true;
        return;
    }
    // A new sheet: the cells so far, then the new characters. The old one
    // stays with whatever still draws from it.
    const int W = int(cells * cell);
    std::vector<uint32_t> pixels(size_t(W) * size_t(H), 0x00FFFFFFu);
    const uint32_t* from = old->GetBits();
    // Copied row by row, because the new sheet may be wider than the old.
    for (int y = 0; y < H; ++y)
        std::copy_n(from + size_t(y) * size_t(oldWidth), size_t(oldWidth),
                    pixels.begin() + ptrdiff_t(size_t(y) * size_t(W)));
    int index = int(used);
    for (const wchar_t ch : fresh) {
        RenderCell(pixels.data(), W, index, ch);
        CharData& c = layer.Write(uint16_t(ch));
        c.imageRect = Rect(int(index * cell), 0, int(cell), H);
        // Cancels the padding inside the cell, so that the glyph lands at the pen.
        c.offset = {int(-sheetPadLeft), int(-sheetPadTop)};
        // The advance, which is narrower than the cell and keeps padding out of the spacing.
        c.width = CharWidth(ch);
        extraCells[ch] = index++;
    }
    auto sheet = app ? std::make_shared<MemoryImage>(app) : std::make_shared<MemoryImage>();
    sheet->SetBits(pixels.data(), W, H, true);
    layer.image = sheet;
    // The active layer still holds the old image and rectangles. Prepare would do nothing here, as
    // the list is marked valid.
    drawFont->PrepareLayers();
}

void SysFont::BuildDrawFont() {
    const int64_t w = CharWidth(L'W');
    // With W 10 wide and height 16, a cell is 20 x 32 with padding 5 on the left and 8 on top,
    // leaving room for overhang on each side.
    const int64_t cell = 2 * w, padLeft = cell / 4, padTop = height / 2;
    // 1028 widths make 514 cells of two widths each, 33 more than the fixed characters need.
    const int64_t sheetWidth = 1028 * w, sheetHeight = 2 * int64_t(height);
    if (!face->loaded() || sheetWidth <= 0 || sheetHeight <= 0 ||
        sheetWidth * sheetHeight > kMaxSheetPixels) {
        // A face that did not load was already reported by OpenFace.
        if (face->loaded())
            tavik::log_text_entry(tavik::warning_log, "SysFont: glyph sheet of ")
                << sheetWidth << " x " << sheetHeight << " pixels not made for face \""
                << face->request().face << "\"" << std::endl;
        sheetRefused = true;
        return;
    }
    sheetCell = cell;
    sheetPadLeft = padLeft;
    sheetPadTop = padTop;
    const int W = int(sheetWidth), H = int(sheetHeight);
    std::vector<uint32_t> pixels(size_t(W) * size_t(H), 0);
    int k = 0;
    // Characters take cells in the order of these calls, so U+0400 gets cell 225. The indices
    // passed to cellOf below must follow the same order.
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
    // The records are filled in before Prepare, which copies their rectangles into the active
    // layer.
    FontLayer& layer = drawFont->GetFontData()->fontLayerList.front();
    layer.ascent = ascent;
    layer.height = height;
    const auto cellOf = [&](uint16_t ch, int index) {
        CharData& c = layer.Write(ch);
        c.imageRect = Rect(int(index * cell), 0, int(cell), H);
        c.offset = {int(-padLeft), int(-padTop)};
        c.width = CharWidth(wchar_t(ch));
    };
    // 'A' is 65, so its cell is 34 and, with cells of 20, its rectangle starts at x 680.
    for (int ch = 31; ch <= 255; ++ch)
        cellOf(uint16_t(ch), ch - 31);
    for (int j = 0; j < 256; ++j)
        cellOf(uint16_t(0x400 + j), 225 + j);
    drawFont->Prepare(); // prepares the layers and marks them valid
}

} // namespace Velk
