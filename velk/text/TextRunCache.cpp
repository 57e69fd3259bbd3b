#include "velk/text/TextRunCache.h"

#include <algorithm>

#include "platform/d3d9/d3d9.h"
#include "t/Profiler.h"
#include "velk/d3d/D3DImage.h"
#include "velk/d3d/D3DInterface.h"
#include "velk/d3d/KeptDrawing.h"
#include "velk/graphics/Graphics.h"

namespace Velk {

namespace {

// A run not drawn for this many frames is let go.
constexpr int kKeepFrames = 60;
// Places beyond this distance from the pen, and parts larger than this, are
// drawn glyph by glyph.
constexpr int kMaxOffset = 1 << 20;
constexpr int64_t kMaxPartPixels = int64_t(1) << 20;
// Longer runs are drawn glyph by glyph (cutting them into parts compares
// every pair of glyphs).
constexpr size_t kMaxGlyphs = 1024;

// Whether the device's source-factor rule for premultiplied pictures (one
// in place of the context's factor) applies to this glyph.
bool PremultipliedWhite(const TextRunCache::Glyph& glyph) {
    return kept::Root(glyph.image)->premultipliedAlpha && glyph.tint == Color(255, 255, 255, 255);
}

bool Drawable(const TextRunCache::Glyph& glyph) {
    return glyph.image && glyph.src.width > 0 && glyph.src.height > 0;
}

bool Overlap(const Rect& a, const Rect& b) {
    const Rect common = a.Intersection(b);
    return common.width > 0 && common.height > 0;
}

} // namespace

bool TextRunCache::Sheet::operator==(const Sheet& o) const {
    return image == o.image && !watch.expired() && !o.watch.expired() && version == o.version;
}

TextRunCache::TextRunCache(D3DInterface* r) : renderer(r) {}

TextRunCache::~TextRunCache() = default;

TextRunCache* TextRunCache::For(Graphics& g) {
    D3DInterface* renderer = kept::ScreenRenderer(g);
    return renderer ? &renderer->TextRuns() : nullptr;
}

void TextRunCache::Clear() {
    runs.clear();
}

std::vector<TextRunCache::Sheet> TextRunCache::Stamp(const std::vector<std::shared_ptr<Image>>& sheets) {
    std::vector<Sheet> out;
    out.reserve(sheets.size());
    for (const std::shared_ptr<Image>& s : sheets) {
        out.push_back({s, s.get(), s ? kept::VersionOf(s.get()) : kept::PixelsVersion{}});
    }
    return out;
}

void TextRunCache::Sweep(int frame) {
    if (frame == sweptFrame)
        return;
    sweptFrame = frame;
    for (auto it = runs.begin(); it != runs.end();) {
        if (frame - it->second.lastFrame > kKeepFrames)
            it = runs.erase(it);
        else
            ++it;
    }
}

bool TextRunCache::Make(Run& run) {
    tavik::ProfileScope scope("TextRunCache::Make");
    run.parts.clear();
    run.made = true;
    // Each glyph goes to the first part after every part holding a glyph it
    // overlaps, among the parts of its draw mode and source-factor rule (or
    // a new last part): overlapping glyphs keep their order, the glyphs of a
    // part never overlap, and a part is one picture.
    struct Cut {
        std::vector<size_t> glyphs;
        Rect box;
        int drawMode = -1;
        bool premultiplied = false;
    };
    std::vector<Cut> cuts;
    std::vector<size_t> partOf(run.glyphs.size(), 0);
    size_t drawable = 0;
    for (size_t i = 0; i < run.glyphs.size(); ++i) {
        const Glyph& glyph = run.glyphs[i];
        if (!Drawable(glyph))
            continue;
        if (++drawable > kMaxGlyphs || std::abs(int64_t(glyph.x)) > kMaxOffset ||
            std::abs(int64_t(glyph.y)) > kMaxOffset || glyph.src.width > kMaxOffset ||
            glyph.src.height > kMaxOffset)
            return false;
        const Rect r(glyph.x, glyph.y, glyph.src.width, glyph.src.height);
        const bool premultiplied = PremultipliedWhite(glyph);
        size_t first = 0;
        for (size_t k = 0; k < i; ++k) {
            const Glyph& other = run.glyphs[k];
            if (Drawable(other) &&
                Overlap(r, Rect(other.x, other.y, other.src.width, other.src.height)))
                first = std::max(first, partOf[k] + 1);
        }
        size_t p = first;
        while (p < cuts.size() &&
               (cuts[p].drawMode != glyph.drawMode || cuts[p].premultiplied != premultiplied))
            ++p;
        if (p == cuts.size()) {
            cuts.emplace_back();
            cuts.back().box = r;
            cuts.back().drawMode = glyph.drawMode;
            cuts.back().premultiplied = premultiplied;
        }
        Cut& cut = cuts[p];
        const int left = std::min(cut.box.x, r.x), top = std::min(cut.box.y, r.y);
        const int right = std::max(cut.box.x + cut.box.width, r.x + r.width);
        const int bottom = std::max(cut.box.y + cut.box.height, r.y + r.height);
        cut.box = Rect(left, top, right - left, bottom - top);
        cut.glyphs.push_back(i);
        partOf[i] = p;
    }
    for (const Cut& cut : cuts) {
        if (int64_t(cut.box.width) * cut.box.height > kMaxPartPixels)
            return false;
        auto target = std::make_shared<RTImage>(renderer);
        target->Create(cut.box.width, cut.box.height);
        if (!target->IsAvailable())
            return false;
        target->SetPremultipliedAlpha(cut.premultiplied);
        {
            // Blending off: each pixel is the tinted texel itself, alpha
            // included; the rest stays transparent black.
            Graphics g(target.get());
            target->Clear();
            g.srcBlend = int(D3DBLEND_ONE);
            g.destBlend = int(D3DBLEND_ZERO);
            g.tintImages = true;
            for (size_t i : cut.glyphs) {
                const Glyph& glyph = run.glyphs[i];
                g.color = glyph.tint;
                g.DrawImage(glyph.image, glyph.x - cut.box.x, glyph.y - cut.box.y, glyph.src);
            }
        }
        if (!target->IsAvailable())
            return false;
        run.parts.push_back({std::move(target), cut.box.x, cut.box.y, cut.drawMode});
    }
    ++counts.made;
    return true;
}

bool TextRunCache::Draw(Graphics& g, int x, int y, const std::wstring& key,
                        const std::vector<Glyph>& glyphs,
                        const std::vector<std::shared_ptr<Image>>& sheets) {
    if (!kept::UsableState(g) || !renderer || !renderer->GetD3DDevice())
        return false;
    const int frame = renderer->GetFrameCount();
    Sweep(frame);
    std::vector<Sheet> stamps = Stamp(sheets);
    Run& run = runs[key];
    if (run.glyphs != glyphs || run.sheets != stamps) {
        // New, or the font drew it otherwise: remembered, drawn by the caller.
        run = Run();
        run.glyphs = glyphs;
        run.sheets = std::move(stamps);
        run.lastFrame = frame;
        return false;
    }
    run.lastFrame = frame;
    if (run.unusable)
        return false;
    for (const Part& part : run.parts)
        if (!part.target->IsAvailable()) {
            run.parts.clear();
            run.made = false;
            break;
        }
    if (!run.made && !Make(run)) {
        run.parts.clear();
        run.unusable = true;
        return false;
    }
    for (const Part& part : run.parts)
        if (!kept::KeepsScreenUnderClear(g, part.drawMode != -1 ? part.drawMode : g.blendMode))
            return false;
    const int64_t px = int64_t(x), py = int64_t(y);
    for (const Part& part : run.parts)
        if (px + part.x < INT32_MIN / 2 || px + part.x > INT32_MAX / 2 || py + part.y < INT32_MIN / 2 ||
            py + part.y > INT32_MAX / 2)
            return false;
    const int savedMode = g.blendMode;
    const bool savedTint = g.tintImages;
    g.tintImages = false;
    for (const Part& part : run.parts) {
        if (part.drawMode != -1)
            g.blendMode = part.drawMode;
        g.DrawImage(part.target.get(), x + part.x, y + part.y);
        g.blendMode = savedMode;
    }
    g.tintImages = savedTint;
    ++counts.drawn;
    return true;
}

} // namespace Velk
