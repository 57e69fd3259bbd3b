/*
 * Measures and draws text whose glyphs are rectangles cut from images. PrepareLayers picks the
 * layers of the shared font data that fit the current point size and tags, and gives each its
 * rectangles and an image, either the layer's own or a scaled sheet. The setters merely mark that
 * list stale; measuring and drawing rebuild it through Prepare. DrawText queues one command per
 * character and active layer in buckets by draw order, offers the sorted draws to the screen's run
 * cache, and draws them itself when the cache declines. The command pool is shared between fonts,
 * so drawing holds DrawLock.
 */
#include "velk/text/ImageFont.h"

#include <algorithm>
#include <cstdint>

#include "t/Log.h"
#include "velk/common/Common.h"
#include "velk/common/Saturate.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/text/FontData.h"
#include "velk/text/TextRunCache.h"

namespace Velk {

namespace {

// One DrawText call queues at most this many commands. With two active layers that is 2048
// characters, and the text stops there.
constexpr int kPoolSize = 4096;
constexpr int64_t kMaxSheetPixels = int64_t(1) << 26;


// The factor of a layer: S / D of the font's point size and scale.
struct Factor {
    double s = 1.0, d = 1.0;
    // Multiplies before dividing, so a length of 10 in a 12 point layer shown at 18 points is 10 *
    // 18 / 12 = 15, with no rounded ratio in between.
    int operator()(int64_t v) const { return TruncToInt(double(v) * s / d); }
};

Factor FactorOf(const FontLayer& L, int pointSize, double scale) {
    // A layer with point size 0 has no size of its own, so the font's point size does not affect
    // it and the scale alone applies.
    if (L.pointSize != 0)
        return {double(pointSize) * scale, double(L.pointSize)};
    return {scale, 1.0};
}

// Glyph commands shared by every image font, guarded by the draw lock.
struct GlyphCommand {
    // Not owned; the active layers hold the image while the call runs.
    Image* image;
    int x, y;
    Rect src;
    int drawMode;
    Color color;
    // Index in gPool of the next command in the same bucket, -1 at the end.
    int next;
};
GlyphCommand gPool[kPoolSize];
// First and last command of each bucket's list, as indices in gPool; -1 marks an empty bucket. The
// tail lets a command be appended without walking the list.
int gHead[256], gTail[256];

// The characters of the descriptor's "nocolorcharlist" define.
std::wstring NoColorSet(const std::wstring& defined) {
    // Turns a list such as "(a,b)" into the string "ab", which DrawText searches for each
    // character. The first opening and the last closing bracket go; further ones between them
    // count as characters of the list.
    std::wstring text = defined;
    if (size_t open = text.find(L'('); open != std::wstring::npos)
        text.erase(open, 1);
    if (size_t close = text.rfind(L')'); close != std::wstring::npos)
        text.erase(close, 1);
    // Commas separate, but two in a row put the comma itself in the list. With "a,,b" position 1
    // is remembered, both commas are erased to leave "ab", and one is put back at 1, giving "a,b".
    size_t remembered = std::wstring::npos;
    for (size_t comma; (comma = text.find(L',')) != std::wstring::npos;) {
        if (comma + 1 < text.size() && text[comma + 1] == L',')
            remembered = comma;
        text.erase(comma, 1);
    }
    // Erasing went from left to right, so the later commas stood at or after the remembered place
    // and it is still a valid index.
    if (remembered != std::wstring::npos)
        text.insert(remembered, 1, L',');
    text.erase(std::remove(text.begin(), text.end(), L' '), text.end());
    return text;
}

} // namespace

// A character as the tables see it: the code that finds its record (for
// narrow text always in page 0) and the 16-bit code it has as a kerning key
// or a no-colour character (-1: none).
struct ImageFont::Key {
    int64_t ch = 0;
    bool narrow = false;
    int64_t code = -1;
    // True for character 0 and for a default Key, which DrawText uses past the end of the text: no
    // neighbour, hence no spacing or kerning.
    bool none = true;

    static Key Of(wchar_t c) {
        // Kerning offsets are looked up by uint16_t, so a code outside that range gets -1 instead
        // of being cut down to some other character's key.
        const int64_t v = int64_t(c);
        return {v, false, v >= 0 && v <= 0xFFFF ? v : -1, c == 0};
    }
    static Key Of(char c) {
        // The two codes differ from 128 up. Byte 0xE9 finds its record at 233, but as a signed
        // byte it is -23, so its kerning code is 65513 (0xFFE9).
        const uint8_t b = uint8_t(c);
        return {b, true, int64_t(uint16_t(int16_t(int8_t(b)))), c == 0};
    }
    const CharData* Record(const FontLayer& L) const {
        if (!narrow)
            return L.Find(ch);
        // Here ch came from a byte, so the index stays within the 256 entries of the page.
        return L.charData[0] ? &(*L.charData[0])[size_t(ch)] : nullptr;
    }
    const Rect* Source(const ActiveFontLayer& A) const {
        // Chooses the page as Record does, so that record and rectangle belong to the same
        // character.
        if (!narrow)
            return A.Find(ch);
        return A.rects[0] ? &(*A.rects[0])[size_t(ch)] : nullptr;
    }
    // The adjustment stored in this character's record for `following`.
    int KerningTo(const FontLayer& L, const Key& following) const {
        // Gives 0 when this character has no record, the follower has no 16-bit code or the pair
        // is not listed, so callers can add the result as it is.
        const CharData* c = Record(L);
        if (!c || following.code < 0)
            return 0;
        const auto it = c->kerningOffsets.find(uint16_t(following.code));
        return it == c->kerningOffsets.end() ? 0 : it->second;
    }
};

// The copy shares the base layer and the image with its source. The base layer belongs to the font
// data, so the copy is usable only while that data lives.
ActiveFontLayer::ActiveFontLayer(const ActiveFontLayer& other)
    : baseLayer(other.baseLayer), scaledImage(other.scaledImage), ownsImage(other.ownsImage) {
    CopyPages(rects, other.rects);
}

ActiveFontLayer::~ActiveFontLayer() = default;


// Created on the first call. Being recursive, it lets a thread that already holds it enter
// DrawText again.
std::recursive_mutex& ImageFont::DrawLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Prepares at once, so that ascent and height can be read right after construction. If loading
// fails, PrepareLayers leaves no layers and zero metrics.
ImageFont::ImageFont(VelkAppBase* app, const std::string& descriptorFile) : fontData(new FontData) {
    fontData->AddRef();
    fontData->Load(app, descriptorFile);
    pointSize = fontData->defaultPointSize;
    PrepareLayers();
    activeListValid = true;
}

// Leaves the active list invalid, so that the caller can still fill the layer's records and
// metrics before the first Prepare reads them.
ImageFont::ImageFont(const std::shared_ptr<Image>& image) : fontData(new FontData) {
    fontData->AddRef();
    fontData->InitFromImage(image);
    pointSize = fontData->defaultPointSize;
}

// Shares the font data under a reference of its own, which keeps the copied layers' pointers
// valid. A stale list is not copied, since Prepare would rebuild it anyway. The no-colour set is
// not copied either; the copy reads it on its first draw.
ImageFont::ImageFont(const ImageFont& other)
    : Font(other), fontData(other.fontData), pointSize(other.pointSize), tags(other.tags),
      activeListValid(other.activeListValid), scale(other.scale) {
    if (fontData)
        fontData->AddRef();
    if (activeListValid)
        for (const ActiveFontLayer& layer : other.activeLayers)
            activeLayers.push_back(layer);
}

ImageFont::~ImageFont() {
    // The layers go first, because they point into data that Release may free.
    activeLayers.clear();
    if (fontData)
        fontData->Release();
}

int ImageFont::GetMemorySize() {
    int64_t size = sizeof(ImageFont);
    if (fontData)
        size += int64_t(sizeof(FontData)) + int64_t(fontData->sourceFile.size()) + 1;
    size += int64_t(activeLayers.size()) * int64_t(sizeof(FontLayer));
    return SaturateInt(size);
}

Font* ImageFont::Duplicate() {
    return new ImageFont(*this);
}

void ImageFont::Reload() {
    if (!fontData)
        return;
    // Both are taken out before the release, after which the old data may be gone.
    VelkAppBase* app = fontData->app;
    const std::string file = fontData->sourceFile;
    activeLayers.clear(); // they point into the data released next
    // The new data may land at the old address; without this reset the pointer comparison in
    // DrawText could then keep the old no-colour set.
    noColorFor = nullptr;
    fontData->Release();
    fontData = new FontData;
    fontData->AddRef();
    fontData->Load(app, file);
    // A size chosen with SetPointSize is lost here; the descriptor's default applies again.
    pointSize = fontData->defaultPointSize;
    PrepareLayers();
    activeListValid = true;
}

void ImageFont::PrepareLayers() {
    // Cleared whatever the data's state, so no active layer outlives the
    // data it points into.
    activeLayers.clear();
    // The metrics are gathered anew from the layers that pass the filters. This method does not
    // set activeListValid; that is left to the caller, as in Prepare.
    ascent = ascentPadding = height = lineSpacingOffset = 0;
    if (!fontData || !fontData->initialized)
        return;
    bool first = true;
    for (FontLayer& L : fontData->fontLayerList) {
        // Both limits are inclusive, and a maximum of -1 means no upper limit: 10 to 14 accepts
        // sizes 10 and 14.
        if (pointSize < L.minPointSize || (L.maxPointSize < pointSize && L.maxPointSize != -1))
            continue;
        // The comparison is exact, while AddTag stores tags in upper case. A layer needs each of
        // its required tags present and none of its excluded ones.
        const auto has = [&](const std::wstring& t) {
            return std::find(tags.begin(), tags.end(), t) != tags.end();
        };
        if (!std::all_of(L.requiredTags.begin(), L.requiredTags.end(), has))
            continue;
        if (std::any_of(L.excludedTags.begin(), L.excludedTags.end(),
                        [&](const std::wstring& t) { return has(t); }))
            continue;
        activeLayers.emplace_back();
        ActiveFontLayer& A = activeLayers.back();
        A.baseLayer = &L;
        const Factor f = FactorOf(L, pointSize, scale);

        // Scale and size are tested separately, so a 12 point layer at 24 points and scale 0.5
        // still gets a sheet, though its factor is 1.
        if (scale != 1.0 || (L.pointSize != 0 && L.pointSize != pointSize)) {
            // The scaled glyphs stand side by side in one row at y 0. Widths 10 and 8 at factor
            // 1.5 become 15 and 12, placed at x 0 and 15, for a total of 27.
            int64_t total = 0, tallest = 0;
            for (size_t p = 0; p < 256; ++p) {
                if (!L.charData[p])
                    continue;
                for (size_t i = 0; i < 256; ++i) {
                    const Rect& r = (*L.charData[p])[i].imageRect;
                    // A negative scale would give negative sizes; they count as empty.
                    const int64_t w = std::max(0, f(r.width)), h = std::max(0, f(r.height));
                    // The rectangles are stored even if the sheet is then refused; the missing
                    // image is what keeps that layer from drawing.
                    A.Write(uint16_t(p << 8 | i)) = Rect(SaturateInt(total), 0, int(w), int(h));
                    total += w;
                    tallest = std::max(tallest, h);
                }
            }
            // The width is tested first, so the product is computed only when both factors fit in
            // 31 bits and cannot overflow 64.
            if (total > INT32_MAX || total * tallest > kMaxSheetPixels) {
                tavik::log_text_entry(tavik::warning_log, "ImageFont: scaled glyph sheet of ")
                    << total << " x " << tallest << " pixels not made for " << fontData->sourceFile
                    << std::endl;
            } else if (total > 0 && tallest > 0) {
                auto sheet = fontData->app ? std::make_shared<MemoryImage>(fontData->app)
                                           : std::make_shared<MemoryImage>();
                sheet->Create(int(total), int(tallest));
                if (L.image) {
                    Graphics g(sheet.get());
                    g.SetBlendMode(3); // the glyphs' own pixels, alpha included
                    for (size_t p = 0; p < 256; ++p) {
                        if (!L.charData[p])
                            continue;
                        for (size_t i = 0; i < 256; ++i) {
                            // The first loop wrote every entry of each page the layer has, so this
                            // page exists.
                            const Rect& dest = (*A.rects[p])[i];
                            if (dest.width > 0 && dest.height > 0)
                                g.DrawImage(L.image.get(), dest, (*L.charData[p])[i].imageRect);
                        }
                    }
                }
                sheet->Palettize();
                A.scaledImage = sheet;
                A.ownsImage = true;
            }
        } else {
            // At its own size the layer's image is used directly. The rectangles are copied all
            // the same, so that drawing finds them in one place in both cases.
            A.scaledImage = L.image;
            A.ownsImage = false;
            for (size_t p = 0; p < 256; ++p)
                if (L.charData[p]) {
                    A.rects[p] = std::make_unique<std::array<Rect, 256>>();
                    for (size_t i = 0; i < 256; ++i)
                        (*A.rects[p])[i] = (*L.charData[p])[i].imageRect;
                }
        }

        ascent = std::max(ascent, f(L.ascent));
        height = std::max(height, f(L.height != 0 ? L.height : L.defaultHeight));
        const int padding = f(L.ascentPadding), spacingOffset = f(L.lineSpacingOffset);
        // The first layer sets both values, because the starting 0 would distort them: paddings 3
        // and 5 must give 3, and offsets -2 and -4 must give -2, not 0.
        ascentPadding = first ? padding : std::min(ascentPadding, padding);
        lineSpacingOffset = first ? spacingOffset : std::max(lineSpacingOffset, spacingOffset);
        first = false;
    }
}

void ImageFont::Prepare() {
    if (!activeListValid) {
        PrepareLayers();
        activeListValid = true;
    }
}

// The widest layer decides. With width 10 and gap -1 in one layer, and width 8 and gap 2 in
// another, the result is max(9, 10) = 10. The gap is spacing plus the kerning stored with prev,
// and it counts even if ch has no record.
int ImageFont::CharWidthKey(const Key& ch, const Key& prev) {
    Prepare();
    bool any = false;
    int64_t best = 0;
    for (const ActiveFontLayer& A : activeLayers) {
        const FontLayer& L = *A.baseLayer;
        const Factor f = FactorOf(L, pointSize, scale);
        const CharData* c = ch.Record(L);
        const int64_t width = c ? f(c->width) : 0;
        const int64_t gap = prev.none ? 0 : f(int64_t(L.spacing) + prev.KerningTo(L, ch));
        // The first layer's value is taken as it is, so a negative result is not raised to 0.
        best = any ? std::max(best, width + gap) : width + gap;
        any = true;
    }
    return SaturateInt(best);
}

int ImageFont::CharWidthKern(wchar_t ch, wchar_t prev) {
    return CharWidthKey(Key::Of(ch), Key::Of(prev));
}

int ImageFont::CharWidth(wchar_t ch) {
    // A previous character of 0 means none, so neither spacing nor kerning is added.
    return CharWidthKern(ch, 0);
}

template <class Text> int ImageFont::SumWidths(const Text& text) {
    // Each gap is counted with the character after it, while DrawText counts it with the one
    // before. With one active layer, both totals agree unless the glyph pool runs out.
    int64_t total = 0;
    typename Text::value_type prev = 0;
    for (auto c : text) {
        total += CharWidthKey(Key::Of(c), Key::Of(prev));
        prev = c;
    }
    return SaturateInt(total);
}

int ImageFont::StringWidth(const std::wstring& text) {
    return SumWidths(text);
}

int ImageFont::CharWidthKern(char ch, char prev) {
    return CharWidthKey(Key::Of(ch), Key::Of(prev));
}

int ImageFont::CharWidth(char ch) {
    return CharWidthKern(ch, char(0));
}

int ImageFont::StringWidth(const std::string& text) {
    return SumWidths(text);
}

void ImageFont::DrawString(Graphics& g, int x, int y, const std::wstring& text, const Color& color,
                           const Rect& clip) {
    // Goes through the virtual DrawStringEx, so an override of that changes plain drawing too.
    DrawStringEx(g, x, y, text, color, clip, nullptr, nullptr);
}

void ImageFont::DrawString(Graphics& g, int x, int y, const std::string& text, const Color& color,
                           const Rect& clip) {
    DrawStringEx(g, x, y, text, color, clip, nullptr, nullptr);
}

void ImageFont::DrawStringEx(Graphics& g, int x, int y, const std::wstring& text, const Color& color,
                             const Rect&, std::vector<Rect>* drawnAreas, int* widthOut) {
    DrawText(g, x, y, text, color, drawnAreas, widthOut);
}

void ImageFont::DrawStringEx(Graphics& g, int x, int y, const std::string& text, const Color& color,
                             const Rect&, std::vector<Rect>* drawnAreas, int* widthOut) {
    DrawText(g, x, y, text, color, drawnAreas, widthOut);
}

template <class Text>
void ImageFont::DrawText(Graphics& g, int x, int y, const Text& text, const Color& color,
                         std::vector<Rect>* drawnAreas, int* widthOut) {
    std::lock_guard<std::recursive_mutex> guard(DrawLock());
    // The set is read again when the font data has changed. Without data both pointers are null
    // and would match, hence the second test.
    if (noColorFor != fontData || !fontData) {
        noColor = NoColorSet(GetDefine("nocolorcharlist"));
        noColorFor = fontData;
    }
    // Reset before the early return and before anything is queued, since the lists still hold the
    // previous call's commands.
    std::fill(std::begin(gHead), std::end(gHead), -1);
    std::fill(std::begin(gTail), std::end(gTail), -1);
    if (drawnAreas)
        drawnAreas->clear();
    if (!fontData || !fontData->initialized) {
        if (widthOut)
            *widthOut = 0;
        return;
    }
    Prepare();
    const bool savedTint = g.tintImages;
    g.tintImages = true;

    int used = 0;
    int64_t pen = x;
    bool full = false;
    for (size_t i = 0; i < text.size() && !full; ++i) {
        const Key ch = Key::Of(text[i]);
        const Key next = i + 1 < text.size() ? Key::Of(text[i + 1]) : Key();
        // A code of -1 must not be turned into a character and searched for.
        const bool noColorChar =
            ch.code >= 0 && noColor.find(wchar_t(ch.code)) != std::wstring::npos;
        bool any = false;
        int64_t step = 0;
        for (const ActiveFontLayer& A : activeLayers) {
            // Tested before each layer, so the text can stop within a character. Its layers queued
            // so far are still drawn, but the pen does not move past it.
            if (used == kPoolSize) {
                full = true;
                break;
            }
            const FontLayer& L = *A.baseLayer;
            const Factor f = FactorOf(L, pointSize, scale);
            static const CharData kEmpty{};
            // A character without a record still queues a command, with zero width and usually an
            // empty rectangle, so drawnAreas keeps one entry per character and layer.
            const CharData* found = ch.Record(L);
            const CharData& c = found ? *found : kEmpty;
            const int64_t k = ch.KerningTo(L, next);
            const int64_t gx = pen + f(int64_t(c.offset.x) + L.offset.x);
            // y is the baseline. With y 100, ascent 12, a character offset of 2 and factor 1, the
            // image's top is at 100 - (12 - 2) = 90.
            const int64_t gy = int64_t(y) - f(int64_t(L.ascent) - c.offset.y - L.offset.y);
            const int64_t advance = f(c.width);
            const int64_t gap = next.none ? 0 : f(k + L.spacing);

            const auto channel = [](int64_t mult, int64_t col, int64_t add) {
                // With multiplier 128, colour 200 and addition 10 this is 128 * 200 / 255 = 100,
                // plus 10, so 110.
                return SaturateInt(std::min<int64_t>(255, mult * col / 255 + add));
            };
            Color tint;
            // White tint leaves the glyph's own colours; the alpha still follows the text, so such
            // characters fade with it.
            if (noColorChar)
                tint = Color(255, 255, 255, channel(L.colorMult.alpha, color.alpha, L.colorAdd.alpha));
            else
                tint = Color(channel(L.colorMult.red, color.red, L.colorAdd.red),
                             channel(L.colorMult.green, color.green, L.colorAdd.green),
                             channel(L.colorMult.blue, color.blue, L.colorAdd.blue),
                             channel(L.colorMult.alpha, color.alpha, L.colorAdd.alpha));

            const Rect* src = ch.Source(A);
            GlyphCommand& cmd = gPool[used];
            cmd = {A.scaledImage.get(), SaturateInt(gx), SaturateInt(gy), src ? *src : Rect(), L.drawMode,
                   tint, -1};
            // Order 0 lands in bucket 128, and sums below -128 or above 127 share the end buckets.
            // For two layers with orders -1 and 0, the whole text's glyphs of the first lie in
            // bucket 127 and are drawn beneath the second's.
            const int bucket = int(std::clamp<int64_t>(int64_t(c.order) + L.baseOrder + 128, 0, 255));
            if (gTail[bucket] < 0)
                gHead[bucket] = used;
            else
                gPool[gTail[bucket]].next = used;
            gTail[bucket] = used;
            ++used;
            if (drawnAreas)
                drawnAreas->push_back(Rect(cmd.x, cmd.y, cmd.src.width, cmd.src.height));
            // The widest layer moves the pen, and the first value is taken as it is, so negative
            // steps survive.
            step = any ? std::max(step, advance + gap) : advance + gap;
            any = true;
        }
        if (!full)
            pen += step;
    }
    if (widthOut)
        *widthOut = SaturateInt(pen - x);

    // The draws in drawing order: by bucket, and in each in the order made.
    static std::vector<TextRunCache::Glyph> glyphs;
    glyphs.clear();
    for (int b = 0; b < 256; ++b)
        for (int n = gHead[b]; n >= 0; n = gPool[n].next) {
            const GlyphCommand& cmd = gPool[n];
            glyphs.push_back({cmd.image, cmd.x, cmd.y, cmd.src, cmd.drawMode, cmd.color});
        }
    // The cache gets the caller's tint setting; it is switched on again below if the glyphs are
    // drawn here.
    g.tintImages = savedTint;
    if (DrawnFromRun(g, x, y, text, color, glyphs))
        return;

    g.tintImages = true;
    const Color savedColor = g.color;
    for (const TextRunCache::Glyph& glyph : glyphs) {
        const int savedMode = g.blendMode;
        // Mode -1 keeps the caller's blend mode, which is why the mode is restored after each
        // glyph.
        if (glyph.drawMode != -1)
            g.blendMode = glyph.drawMode;
        g.color = glyph.tint;
        // Null when the sheet was refused or the layer has no image.
        if (glyph.image)
            g.DrawImage(glyph.image, glyph.x, glyph.y, glyph.src);
        g.blendMode = savedMode;
    }
    g.color = savedColor;
    g.tintImages = savedTint;
}

// Needs DrawLock held, as its buffers are static and reused by each call.
template <class Text>
bool ImageFont::DrawnFromRun(Graphics& g, int x, int y, const Text& text, const Color& color,
                             const std::vector<TextRunCache::Glyph>& glyphs) {
    TextRunCache* cache = TextRunCache::For(g);
    if (!cache)
        return false;
    // The run's name: this font, the colour and the characters; the glyph
    // draws themselves decide whether a kept run still matches.
    static std::wstring key;
    key.clear();
    const void* self = this;
    const uint64_t id = uint64_t(reinterpret_cast<uintptr_t>(self));
    // The address goes in as four 16-bit units, so none is lost where wchar_t has 16 bits:
    // 0x12345678 becomes 0x5678, 0x1234, 0, 0.
    for (int s = 0; s < 64; s += 16)
        key.push_back(wchar_t(id >> s & 0xFFFF));
    key.push_back(wchar_t(uint32_t(color.alpha) << 8 | uint32_t(color.red)));
    key.push_back(wchar_t(uint32_t(color.green) << 8 | uint32_t(color.blue)));
    // Narrow and wide text with equal characters may differ in kerning, so they get separate
    // names.
    key.push_back(sizeof(typename Text::value_type) == 1 ? L'n' : L'w');
    for (auto c : text)
        key.push_back(wchar_t(c));
    // Places from the pen, so that the run serves wherever it is drawn.
    static std::vector<TextRunCache::Glyph> relative;
    relative.assign(glyphs.begin(), glyphs.end());
    for (TextRunCache::Glyph& glyph : relative) {
        // A glyph at 130 in text drawn at x 100 is kept as 30.
        glyph.x = SaturateInt(int64_t(glyph.x) - x);
        glyph.y = SaturateInt(int64_t(glyph.y) - y);
    }
    static std::vector<std::shared_ptr<Image>> sheets;
    sheets.clear();
    // Layers may share an image; each is listed once.
    for (const ActiveFontLayer& A : activeLayers)
        if (A.scaledImage &&
            std::find(sheets.begin(), sheets.end(), A.scaledImage) == sheets.end())
            sheets.push_back(A.scaledImage);
    const bool drawn = cache->Draw(g, x, y, key, relative, sheets);
    sheets.clear(); // a font's pictures are not kept past the call
    return drawn;
}

void ImageFont::SetPointSize(int size) {
    // Metrics such as ascent and height keep their old values until the next Prepare.
    pointSize = size;
    activeListValid = false;
}

void ImageFont::SetScale(double value) {
    scale = value;
    activeListValid = false;
}

int ImageFont::GetDefaultPointSize() const {
    return fontData ? fontData->defaultPointSize : 0;
}

bool ImageFont::AddTag(const std::string& tag) {
    // Upper and lower case count as the same tag. A duplicate changes nothing, so the prepared
    // layers stay valid.
    if (HasTag(tag))
        return false;
    tags.push_back(WStringToUpper(StringToWString(tag)));
    activeListValid = false;
    return true;
}

bool ImageFont::RemoveTag(const std::string& tag) {
    const auto it = std::find(tags.begin(), tags.end(), WStringToUpper(StringToWString(tag)));
    if (it == tags.end())
        return false;
    // AddTag admits no duplicates, so erasing one entry is enough.
    tags.erase(it);
    activeListValid = false;
    return true;
}

bool ImageFont::HasTag(const std::string& tag) const {
    return std::find(tags.begin(), tags.end(), WStringToUpper(StringToWString(tag))) != tags.end();
}

std::wstring ImageFont::GetDefine(const std::string& name) {
    if (!fontData)
        return std::wstring();
    DataElement* value = fontData->FindDefine(StringToWString(name));
    return value ? fontData->DataElementToString(value) : std::wstring();
}

} // namespace Velk
