// A drawing on the Direct3D screen kept as one picture while nothing it
// depends on changes: a stretched frame drawn every frame costs one 1:1
// picture draw instead of its stretched pieces.
//
// The caller hands over its drawing as a function of the context and names
// what the drawing depends on besides the context (sizes, flags) and the
// pictures it draws. The first time a drawing is seen it is simply drawn.
// When the same drawing comes again, with the same context state, it is
// drawn once into a render target of the screen's size, at the very same
// places, with the drawing's own clip and the same texture sampling, blending
// off (the part of the screen a partial frame draws cuts the picture as it
// is drawn, so one picture serves every part);
// the pixels it covers are then drawn on the screen with a white tint, which
// the device drops exactly, in the context's blend mode. So that this gives
// the bytes the drawing itself gives, it is kept only where no pixel is drawn
// twice (a pass that counts the draws over every pixel shows that), in a
// context state under which a fully transparent pixel leaves the screen as
// it is, and with pictures that all take the same source-factor rule.
//
// The drawing may change the context's filtering, never its blend mode,
// colour or tint. A picture not drawn for 50 frames is let go by the
// renderer (it holds a target of the screen's size). Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "velk/graphics/Color.h"

namespace Velk {

class D3DInterface;
class Graphics;
class Image;
class RTImage;

namespace kept {

// Whether a picture drawn 1:1 through g in place of drawings of its pixels
// gives the same bytes: the Direct3D screen, no stretch, fog or second
// stage, modulating first stage, an alpha test (if any) that drops fully
// transparent pixels.
bool UsableState(const Graphics& g);
// Whether a fully transparent black pixel drawn through g in this mode
// leaves the screen as it is.
bool KeepsScreenUnderClear(const Graphics& g, int mode);
// Whether drawing with g in the normal (0) and additive (1) modes leaves a
// pixel as it was where the texture's alpha is 0, whatever its colour: the
// alpha reaches the blend as the texture's times the vertex's, and the
// source factor is that alpha.
bool KeepsScreenUnderTransparent(const Graphics& g);
// The image a drawing of `image` takes its pixels from (a view's parent).
const Image* Root(const Image* image);
// The renderer of a context that draws on the Direct3D screen while that
// has a device; null otherwise.
D3DInterface* ScreenRenderer(const Graphics& g);
// What a picture drawn from `image` shows besides the image itself: the
// change count and texture hints of the memory image it is cut from (0, 0
// for any other image).
struct PixelsVersion {
    int32_t changeCount = 0;
    uint32_t hints = 0;
    bool operator==(const PixelsVersion& o) const { return changeCount == o.changeCount && hints == o.hints; }
};
PixelsVersion VersionOf(const Image* image);

} // namespace kept

class KeptDrawing {
public:
    KeptDrawing();
    ~KeptDrawing();
    KeptDrawing(const KeptDrawing&) = delete;
    KeptDrawing& operator=(const KeptDrawing&) = delete;

    // Draws `draw` through g, from the kept picture when it serves.
    void Draw(Graphics& g, const std::string& key, const std::vector<std::shared_ptr<Image>>& pictures,
              const std::function<void(Graphics&)>& draw);
    // A backdrop: a drawing that covers `area` (pixels of g's destination)
    // with opaque pixels whatever lay there before, and changes only where
    // its caller says (a picture with a few moving things over it). It is
    // drawn once into a render target of the screen's size, at the very
    // same places and in g's own state, cut only by the drawing's own clip
    // (as a frame of the whole screen draws it), and then again only in the
    // rows the `changed` rectangles take (the destination's pixels; null:
    // anywhere), each row drawn again whole within that clip: the device
    // rounds some pixels of a drawing cut across otherwise. The screen is
    // given the area from the picture with one copy, blending off, cut by
    // g's clip; a part of a partial frame, whose drawing the part's clip
    // cuts, is no place for it. Anything besides the change the caller
    // tells (the key, the context's state, the screen's size, a picture's
    // pixels, a lost device) draws the picture anew.
    // False, having drawn nothing, when the context cannot keep it: the
    // caller draws the drawing itself. A drawing kept one way (Draw or
    // DrawBackdrop) is not asked for the other.
    bool DrawBackdrop(Graphics& g, const std::string& key, const std::vector<std::shared_ptr<Image>>& pictures,
                      const Rect& area, const std::vector<Rect>* changed,
                      const std::function<void(Graphics&)>& draw);
    // Lets the picture go.
    void Clear();
    // The renderer's frame count when the picture was last drawn.
    int LastFrame() const { return lastFrame; }

    // For tests: times drawn from the picture, pictures made (a backdrop's
    // made whole), and a backdrop's parts drawn again.
    int DrawnCount() const { return drawn; }
    int MadeCount() const { return made; }
    int RedrawnCount() const { return redrawn; }

private:
    // What the drawing depends on; empty when it cannot be kept.
    std::string Key(const Graphics& g, const std::string& key,
                    const std::vector<std::shared_ptr<Image>>& pictures) const;
    bool Make(Graphics& g, const std::function<void(Graphics&)>& draw, bool premultiplied);

    std::string key_;
    std::vector<std::weak_ptr<Image>> watched;
    std::shared_ptr<RTImage> target;
    D3DInterface* renderer = nullptr;
    Rect box;
    bool unusable = false;
    int lastFrame = 0;
    int drawn = 0, made = 0, redrawn = 0;
};

} // namespace Velk
