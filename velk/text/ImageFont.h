// A font drawn from glyph images. Its look comes from a shared FontData; the
// font picks its active layers by point size and tags, prepares each for its
// point size and scale (a scaled glyph sheet when they differ from the
// layer's own), takes its metrics from them, and draws one glyph per
// character and active layer, ordered by draw order.
//
// Measuring and drawing never throw: a non-finite, zero or negative scale or
// point size gives sizes of 0, positions and advances are summed in 64 bits
// and saturated, and a scaled sheet over 2^26 pixels is not made (that layer
// draws nothing; widths stay). All drawing of image fonts runs under one
// process-wide recursive lock (the glyph pool is shared); take it before any
// lock that image drawing takes, never after.
#pragma once
#include <array>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "velk/text/Font.h"
#include "velk/text/FontData.h"
#include "velk/text/TextRunCache.h"

namespace Velk {

class Image;
class VelkAppBase;

class ActiveFontLayer {
public:
    ActiveFontLayer() = default;
    ActiveFontLayer(const ActiveFontLayer& other);
    ActiveFontLayer& operator=(const ActiveFontLayer&) = delete;
    virtual ~ActiveFontLayer();

    // Source rectangle of a character in scaledImage (page rule of the
    // layer's records); null when it has none.
    const Rect* Find(int64_t ch) const { return FindInPages(rects, ch); }
    Rect& Write(uint16_t ch) { return WriteInPages(rects, ch); }

    FontLayer* baseLayer = nullptr;
    std::shared_ptr<Image> scaledImage;
    bool ownsImage = false;
    PageTable<Rect> rects;
};

class ImageFont : public Font {
public:
    // Reads a descriptor; when it fails the font has no layers and draws
    // nothing (GetFontData()->initialized is false).
    ImageFont(VelkAppBase* app, const std::string& descriptorFile);
    // One layer whose sheet is image; prepared on first use.
    explicit ImageFont(const std::shared_ptr<Image>& image);
    ImageFont(const ImageFont& other);
    ImageFont& operator=(const ImageFont&) = delete;
    ~ImageFont() override;

    int GetMemorySize() override;
    int StringWidth(const std::wstring& text) override;
    int CharWidth(wchar_t ch) override;
    int CharWidthKern(wchar_t ch, wchar_t prev) override;
    void DrawString(Graphics& g, int x, int y, const std::wstring& text, const Color& color,
                    const Rect& clip) override;
    Font* Duplicate() override;

    virtual void PrepareLayers();
    // drawnAreas receives one rectangle per glyph; widthOut the pen advance.
    virtual void DrawStringEx(Graphics& g, int x, int y, const std::wstring& text, const Color& color,
                              const Rect& clip, std::vector<Rect>* drawnAreas, int* widthOut);
    // Narrow text: each byte selects the entry of page 0; as a kerning key or
    // a no-colour character it counts as a signed byte widened to 16 bits.
    virtual void DrawStringEx(Graphics& g, int x, int y, const std::string& text, const Color& color,
                              const Rect& clip, std::vector<Rect>* drawnAreas, int* widthOut);
    virtual int CharWidth(char ch);
    virtual int CharWidthKern(char ch, char prev);
    virtual int StringWidth(const std::string& text);
    virtual void DrawString(Graphics& g, int x, int y, const std::string& text, const Color& color,
                            const Rect& clip);
    virtual void SetPointSize(int size);
    virtual int GetPointSize() const { return pointSize; }
    virtual void SetScale(double value);
    virtual int GetDefaultPointSize() const;
    virtual bool AddTag(const std::string& tag);
    virtual bool RemoveTag(const std::string& tag);
    virtual bool HasTag(const std::string& tag) const;
    // The descriptor's define of that name as text; empty when undefined.
    virtual std::wstring GetDefine(const std::string& name);
    virtual void Prepare();

    // Reads the descriptor file again into fresh data; tags and scale stay.
    void Reload();

    FontData* GetFontData() const { return fontData; }
    const std::list<ActiveFontLayer>& GetActiveLayers() const { return activeLayers; }
    // The process-wide lock around image-font drawing.
    static std::recursive_mutex& DrawLock();

protected:
    struct Key;
    int CharWidthKey(const Key& ch, const Key& prev);
    template <class Text> int SumWidths(const Text& text);
    template <class Text> void DrawText(Graphics& g, int x, int y, const Text& text, const Color& color,
                                        std::vector<Rect>* drawnAreas, int* widthOut);
    // Draws the glyph draws (in drawing order) from the screen's kept run of
    // this text; false when they are to be drawn one by one.
    template <class Text> bool DrawnFromRun(Graphics& g, int x, int y, const Text& text,
                                            const Color& color,
                                            const std::vector<TextRunCache::Glyph>& glyphs);

    FontData* fontData = nullptr;
    int pointSize = 0;
    std::vector<std::wstring> tags;
    bool activeListValid = false;
    std::list<ActiveFontLayer> activeLayers;
    double scale = 1.0;
    // The descriptor's no-colour characters, read once for fontData.
    std::wstring noColor;
    const FontData* noColorFor = nullptr;
};

} // namespace Velk
