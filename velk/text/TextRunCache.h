// Runs of glyphs kept as off-screen pictures, so that a text drawn on the
// screen frame after frame costs one picture draw per run instead of one
// draw per glyph.
//
// A run is the glyph draws of one DrawString (picture, place relative to the
// pen, source rectangle, tint, draw mode), in drawing order. The first time
// a run is seen only its draws are remembered and the caller draws the
// glyphs itself; when the same run comes again (same font, text, colour and
// glyph draws; the place on the screen may differ) its glyphs are drawn once
// into render targets with blending off, and from then on each target is
// drawn with a white tint, which the device drops exactly. A target holds
// glyphs that do not overlap and share a draw mode, so the screen sees the
// same source pixels blended in the same order: the picture is byte for byte
// the one glyph-by-glyph drawing gives. Pixels no glyph covers are fully
// transparent, and the draw modes a run may use leave the screen untouched
// under them.
//
// Only the Direct3D screen takes runs, and only with a drawing state under
// which the two ways agree (no stretch, fog or second texture, modulating
// stages, a blend whose destination factor keeps the screen under a fully
// transparent pixel); anything else answers false and the caller draws the
// glyphs. Runs not drawn for a second's worth of frames are let go; a device
// loss lets every run go. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "velk/d3d/KeptDrawing.h"
#include "velk/graphics/Color.h"

namespace Velk {

class D3DInterface;
class Graphics;
class Image;
class RTImage;

class TextRunCache {
public:
    // One glyph draw: image drawn at (x, y) from the pen, from src, tinted.
    struct Glyph {
        Image* image = nullptr;
        int x = 0, y = 0;
        Rect src;
        // -1: the context's blend mode.
        int drawMode = -1;
        Color tint;
        bool operator==(const Glyph& o) const {
            return image == o.image && x == o.x && y == o.y && src == o.src &&
                   drawMode == o.drawMode && tint == o.tint;
        }
    };

    explicit TextRunCache(D3DInterface* renderer);
    ~TextRunCache();
    TextRunCache(const TextRunCache&) = delete;
    TextRunCache& operator=(const TextRunCache&) = delete;

    // The cache of the renderer g draws through, when g draws on the
    // Direct3D screen; null otherwise.
    static TextRunCache* For(Graphics& g);

    // Draws the run with its pen at (x, y) of g from its pictures and answers
    // true; false when the caller must draw the glyphs itself. `key` names
    // the run (font, text, colour), `sheets` holds every picture the glyphs
    // are cut from: a kept run serves only while each still lives unchanged.
    bool Draw(Graphics& g, int x, int y, const std::wstring& key, const std::vector<Glyph>& glyphs,
              const std::vector<std::shared_ptr<Image>>& sheets);

    // Lets every run go (device loss, shutdown).
    void Clear();

    // For tests: runs drawn from pictures, runs whose pictures were made.
    struct Counts {
        int drawn = 0, made = 0;
    };
    const Counts& GetCounts() const { return counts; }
    size_t Size() const { return runs.size(); }

private:
    struct Sheet {
        // Watched, not kept: while the watch lasts no other picture can
        // take the address.
        std::weak_ptr<Image> watch;
        const Image* image = nullptr;
        kept::PixelsVersion version;
        bool operator==(const Sheet& o) const;
    };
    struct Part {
        std::shared_ptr<RTImage> target;
        int x = 0, y = 0;
        int drawMode = -1;
    };
    struct Run {
        std::vector<Glyph> glyphs;
        std::vector<Sheet> sheets;
        std::vector<Part> parts;
        int lastFrame = 0;
        bool made = false;
        bool unusable = false;
    };

    static std::vector<Sheet> Stamp(const std::vector<std::shared_ptr<Image>>& sheets);
    // Cuts the run into parts and draws each into its target.
    bool Make(Run& run);
    void Sweep(int frame);

    D3DInterface* renderer;
    std::unordered_map<std::wstring, Run> runs;
    int sweptFrame = 0;
    Counts counts;
};

} // namespace Velk
