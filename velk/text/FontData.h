// The parsed content of one font descriptor: named layers, each a glyph sheet
// with per-character rectangles, offsets, widths, kerning and draw order,
// colours, metrics, and the point sizes and tags for which it is used.
//
// Character records live in 256 pages of 256 (16-bit codes). A character
// above U+FFFF has no record anywhere, and a descriptor command naming one
// fails with "Invalid Paramater Type". Every command error is shown at once
// in a "FATAL ERROR" box through the application and stops the descriptor;
// the data then stays uninitialised. One FontData is shared by an image font
// and its duplicates; the count is atomic and the release that reaches 0
// deletes the data.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "velk/graphics/Color.h"
#include "velk/resources/DescParser.h"

namespace Velk {

class FontData;
class Image;
class VelkAppBase;

struct FontPoint {
    int x = 0;
    int y = 0;
};

struct CharData {
    Rect imageRect;
    FontPoint offset;
    std::map<uint16_t, int8_t> kerningOffsets; // following character -> adjustment
    int width = 0;
    int order = 0;
};

using CharPage = std::array<CharData, 256>;

// 256 pages of 256 entries, made on first write. Look-up: a character's own
// page, else page 0's entry of its low byte; nothing without either, or for
// a character outside 0..U+FFFF.
template <class Entry> using PageTable = std::array<std::unique_ptr<std::array<Entry, 256>>, 256>;

template <class Entry> const Entry* FindInPages(const PageTable<Entry>& pages, int64_t ch) {
    if (ch < 0 || ch > 0xFFFF)
        return nullptr;
    const auto* page = pages[size_t(ch >> 8)].get();
    if (!page)
        page = pages[0].get();
    return page ? &(*page)[size_t(ch & 0xFF)] : nullptr;
}

template <class Entry> Entry& WriteInPages(PageTable<Entry>& pages, uint16_t ch) {
    auto& page = pages[ch >> 8];
    if (!page)
        page = std::make_unique<std::array<Entry, 256>>();
    return (*page)[ch & 0xFF];
}

template <class Entry> void CopyPages(PageTable<Entry>& to, const PageTable<Entry>& from) {
    for (size_t p = 0; p < from.size(); ++p)
        to[p] = from[p] ? std::make_unique<std::array<Entry, 256>>(*from[p]) : nullptr;
}

class FontLayer {
public:
    FontLayer() = default;
    FontLayer(const FontLayer& other);
    FontLayer& operator=(const FontLayer&) = delete;

    // The record of a 16-bit character, its page made when absent.
    CharData& Write(uint16_t ch) { return WriteInPages(charData, ch); }
    const CharData* Find(int64_t ch) const { return FindInPages(charData, ch); }

    FontData* fontData = nullptr;
    std::vector<std::wstring> requiredTags;
    std::vector<std::wstring> excludedTags;
    PageTable<CharData> charData;
    Color colorMult{255, 255, 255, 255};
    Color colorAdd{0, 0, 0, 0};
    std::shared_ptr<Image> image;
    int drawMode = -1; // -1 the context's blend mode, 0 normal, 1 additive
    FontPoint offset;
    int spacing = 0;
    int minPointSize = -1;
    int maxPointSize = -1; // -1: no upper bound
    int pointSize = 0;     // 0: not scaled by point size
    int ascent = 0;
    int ascentPadding = 0;
    int height = 0; // 0: defaultHeight is used
    int defaultHeight = 0;
    int lineSpacingOffset = 0;
    int baseOrder = 0;
};

class FontData : public DescParserW {
public:
    FontData() = default;
    ~FontData() override;

    // Reads the descriptor once: false (doing nothing) when the data is
    // already initialised, else true; initialized tells whether it was read
    // without error.
    bool Load(VelkAppBase* app, const std::string& fileName);
    // The data of a font made from one image: one layer under the empty name.
    void InitFromImage(const std::shared_ptr<Image>& image);

    bool ReportError(const std::wstring& message) override;
    bool GetLayer(DataElement* element, FontLayer*& layer);
    bool ExecuteCommand(ListDataElement* command) override;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the one that reaches 0 deletes the data.
    void Release();

    bool initialized = false;
    std::atomic<int> refCount{0};
    VelkAppBase* app = nullptr;
    int defaultPointSize = 0;
    std::map<std::string, std::shared_ptr<Image>> imageMap;
    std::list<FontLayer> fontLayerList;
    std::map<std::wstring, FontLayer*> fontLayerMap;
    std::string sourceFile;
    std::string fontErrorHeader;

private:
    // The descriptor's commands, a table of handlers (FontData.cpp).
    struct Commands;
    FontLayer& AddLayer(const std::wstring& name, const FontLayer* source);
};

} // namespace Velk
