#include "velk/d3d/KeptDrawing.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d9/d3d9.h"
#include "t/Profiler.h"
#include "velk/d3d/D3DImage.h"
#include "velk/d3d/D3DInterface.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"

namespace Velk {

namespace kept {

bool UsableState(const Graphics& g) {
    return g.isScreen && g.scaleX == 1 && g.scaleY == 1 && !g.fogEnabled && !g.textureImage &&
           g.colorOp == int(D3DTOP_MODULATE) && g.alphaOp == int(D3DTOP_MODULATE) &&
           (!g.alphaTestEnabled || (g.alphaFunc == int(D3DCMP_GREATER) && g.alphaRef >= 0));
}

bool KeepsScreenUnderClear(const Graphics& g, int mode) {
    if (mode == 1)
        return true; // source alpha, one
    if (mode != 0)
        return false; // multiply clears, replace keeps the device's factors
    return g.destBlend == int(D3DBLEND_ONE) || g.destBlend == int(D3DBLEND_INVSRCALPHA);
}

bool KeepsScreenUnderTransparent(const Graphics& g) {
    return g.alphaOp == int(D3DTOP_MODULATE) && g.srcBlend == int(D3DBLEND_SRCALPHA) &&
           (g.destBlend == int(D3DBLEND_ONE) || g.destBlend == int(D3DBLEND_INVSRCALPHA)) && !g.textureImage;
}

const Image* Root(const Image* image) {
    return image->parent ? image->parent.get() : image;
}

D3DInterface* ScreenRenderer(const Graphics& g) {
    if (!g.isScreen)
        return nullptr;
    auto* screen = static_cast<D3dScreenImage*>(g.destImage);
    return screen->renderer && screen->renderer->GetD3DDevice() ? screen->renderer : nullptr;
}

PixelsVersion VersionOf(const Image* image) {
    if (const auto* m = dynamic_cast<const MemoryImage*>(Root(image)))
        return {m->GetChangeCount(), m->textureHints};
    return {};
}

} // namespace kept

namespace {

template <class T>
void Put(std::string& s, const T& v) {
    s.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// g's whole drawing state on a context that draws into the target.
// The context's state on another target, cut by the drawing's own clip
// only: a partial frame's part is not drawn into the picture.
void TakeState(Graphics& into, const Graphics& g) {
    Image* target = into.destImage;
    static_cast<GraphicsState&>(into) = static_cast<const GraphicsState&>(g);
    into.destImage = target;
    into.clipLimit = Rect(0, 0, target->GetWidth(), target->GetHeight());
    into.clipRect = g.ownClip.Intersection(into.clipLimit);
}

} // namespace

KeptDrawing::KeptDrawing() = default;

KeptDrawing::~KeptDrawing() {
    Clear();
}

void KeptDrawing::Clear() {
    if (renderer)
        renderer->RemoveKeptDrawing(this);
    renderer = nullptr;
    target.reset();
    key_.clear();
    watched.clear();
}

std::string KeptDrawing::Key(const Graphics& g, const std::string& key,
                             const std::vector<std::shared_ptr<Image>>& pictures) const {
    if (!kept::UsableState(g) || !kept::KeepsScreenUnderClear(g, g.blendMode) || !kept::ScreenRenderer(g))
        return {};
    std::string s = key;
    Put(s, kept::ScreenRenderer(g));
    Put(s, g.destImage);
    Put(s, g.destImage->GetWidth());
    Put(s, g.destImage->GetHeight());
    Put(s, g.transX);
    Put(s, g.transY);
    // The part a partial frame draws cuts the kept picture as it cuts the
    // drawing: only the drawing's own clip makes another picture.
    Put(s, g.ownClip.x);
    Put(s, g.ownClip.y);
    Put(s, g.ownClip.width);
    Put(s, g.ownClip.height);
    const Color c = g.ImageColor();
    Put(s, uint32_t(c.alpha) << 24 | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | uint32_t(c.blue));
    for (int v : {g.blendMode, g.srcBlend, g.destBlend, g.alphaRef, g.alphaFunc})
        Put(s, v);
    for (bool b : {g.fastStretch, g.linearFilter, g.alphaTestEnabled, g.wrapU, g.wrapV, g.cullDisabled})
        Put(s, b);
    for (const std::shared_ptr<Image>& p : pictures) {
        if (!p)
            return {};
        Put(s, p.get());
        const Image* root = kept::Root(p.get());
        Put(s, root);
        Put(s, root->premultipliedAlpha);
        const kept::PixelsVersion version = kept::VersionOf(root);
        Put(s, version.changeCount);
        Put(s, version.hints);
    }
    return s;
}

bool KeptDrawing::Make(Graphics& g, const std::function<void(Graphics&)>& draw, bool premultiplied) {
    tavik::ProfileScope scope("KeptDrawing::Make");
    D3DInterface* r = kept::ScreenRenderer(g);
    const int w = g.destImage->GetWidth(), h = g.destImage->GetHeight();
    if (!r || w <= 0 || h <= 0)
        return false;
    // The counting pass goes to a target of its own, let go with the copy
    // of its pixels it was read through.
    int left = w, top = h, right = -1, bottom = -1;
    {
        RTImage counted(r);
        counted.Create(w, h);
        if (!counted.IsAvailable())
            return false;
        {
            // How often each pixel is drawn: every draw adds one to red.
            Graphics count(&counted);
            counted.Clear();
            TakeState(count, g);
            count.colorOp = count.alphaOp = int(D3DTOP_SELECTARG2);
            count.tintImages = true;
            count.color = Color(1, 1, 1, 1);
            count.blendMode = 0;
            count.srcBlend = count.destBlend = int(D3DBLEND_ONE);
            draw(count);
        }
        const uint32_t* bits = counted.GetBits();
        if (!bits || !counted.IsAvailable())
            return false;
        for (int y = 0; y < h; ++y) {
            const uint32_t* row = bits + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) {
                const uint32_t times = row[x] >> 16 & 255;
                if (times == 0)
                    continue;
                if (times > 1)
                    return false; // blended twice: no one picture gives that
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    auto picture = std::make_shared<RTImage>(r);
    picture->Create(w, h);
    if (!picture->IsAvailable())
        return false;
    {
        // Blending off: each pixel is the drawn pixel itself, alpha
        // included; the rest stays transparent black.
        Graphics once(picture.get());
        picture->Clear();
        TakeState(once, g);
        once.blendMode = 0;
        once.srcBlend = int(D3DBLEND_ONE);
        once.destBlend = int(D3DBLEND_ZERO);
        draw(once);
    }
    if (!picture->IsAvailable())
        return false;
    picture->SetPremultipliedAlpha(premultiplied);
    box = right < left ? Rect() : Rect(left, top, right - left + 1, bottom - top + 1);
    target = std::move(picture);
    if (renderer != r) {
        if (renderer)
            renderer->RemoveKeptDrawing(this);
        renderer = r;
        renderer->AddKeptDrawing(this);
    }
    ++made;
    return true;
}

void KeptDrawing::Draw(Graphics& g, const std::string& key,
                       const std::vector<std::shared_ptr<Image>>& pictures,
                       const std::function<void(Graphics&)>& draw) {
    std::string k = Key(g, key, pictures);
    // The device takes the source factor one for premultiplied pictures in
    // white: the kept picture must take the same rule as every one drawn.
    const bool white = g.ImageColor() == Color(255, 255, 255, 255);
    bool premultiplied = false;
    for (size_t i = 0; i < pictures.size() && !k.empty(); ++i) {
        const bool p = white && kept::Root(pictures[i].get())->premultipliedAlpha;
        if (i > 0 && p != premultiplied)
            k.clear();
        premultiplied = p;
    }
    const bool alive = std::none_of(watched.begin(), watched.end(),
                                    [](const std::weak_ptr<Image>& p) { return p.expired(); });
    if (k.empty() || k != key_ || !alive) {
        // New: remembered and drawn as it is.
        target.reset();
        key_ = std::move(k);
        watched.assign(pictures.begin(), pictures.end());
        unusable = false;
        draw(g);
        return;
    }
    if (unusable) {
        draw(g);
        return;
    }
    if (!target || !target->IsAvailable()) {
        target.reset();
        if (!Make(g, draw, premultiplied)) {
            target.reset();
            unusable = true;
            draw(g);
            return;
        }
    }
    lastFrame = renderer->GetFrameCount();
    ++drawn;
    if (box.width <= 0 || box.height <= 0)
        return;
    const float tx = g.transX, ty = g.transY;
    const bool tint = g.tintImages;
    g.transX = g.transY = 0;
    g.tintImages = false;
    g.DrawImage(target.get(), box.x, box.y, box);
    g.transX = tx;
    g.transY = ty;
    g.tintImages = tint;
}

bool KeptDrawing::DrawBackdrop(Graphics& g, const std::string& key,
                               const std::vector<std::shared_ptr<Image>>& pictures, const Rect& area,
                               const std::vector<Rect>* changed, const std::function<void(Graphics&)>& draw) {
    tavik::ProfileScope scope("KeptDrawing::DrawBackdrop");
    // Opaque texels replace the screen's pixels only in the normal blend,
    // untinted in alpha.
    const bool replaces = g.blendMode == 0 && g.srcBlend == int(D3DBLEND_SRCALPHA) &&
                          g.destBlend == int(D3DBLEND_INVSRCALPHA) && g.ImageColor().alpha == 255;
    std::string k = replaces ? Key(g, key, pictures) : std::string();
    D3DInterface* r = kept::ScreenRenderer(g);
    const int w = g.destImage->GetWidth(), h = g.destImage->GetHeight();
    if (k.empty() || !r || w <= 0 || h <= 0) {
        Clear();
        return false;
    }
    const bool alive = std::none_of(watched.begin(), watched.end(),
                                    [](const std::weak_ptr<Image>& p) { return p.expired(); });
    const bool whole = !changed || k != key_ || !alive || renderer != r || !target || !target->IsAvailable() ||
                       target->GetWidth() != w || target->GetHeight() != h;
    if (whole) {
        key_.clear();
        watched.clear();
        if (!target || !target->IsAvailable() || target->GetWidth() != w || target->GetHeight() != h ||
            renderer != r) {
            target = std::make_shared<RTImage>(r);
            // The backdrop hides all below it: its picture is of the
            // screen's own kind.
            target->SetOpaque(true);
            target->Create(w, h);
        }
        if (!target->IsAvailable()) {
            Clear();
            return false;
        }
        if (renderer != r) {
            if (renderer)
                renderer->RemoveKeptDrawing(this);
            renderer = r;
            renderer->AddKeptDrawing(this);
        }
    }
    const Rect bounds = area.Intersection(Rect(0, 0, w, h));
    // The device rounds a row's pixels from where the clip lets the row
    // start: a drawing cut across gives other bytes than the drawing whole.
    // A change is drawn again in whole rows of the drawing's own clip, which
    // a frame of the whole screen draws it in.
    const Rect full = g.ownClip.Intersection(Rect(0, 0, w, h));
    std::vector<Rect> parts;
    if (whole) {
        parts.push_back(full);
    } else {
        for (const Rect& c : *changed)
            if (Rect p = c.Intersection(bounds); p.width > 0 && p.height > 0)
                parts.push_back(Rect(full.x, p.y, full.width, p.height).Intersection(full));
        std::sort(parts.begin(), parts.end(), [](const Rect& a, const Rect& b) { return a.y < b.y; });
        std::vector<Rect> rows;
        for (const Rect& p : parts) {
            if (p.width <= 0 || p.height <= 0)
                continue;
            if (!rows.empty() && p.y <= rows.back().y + rows.back().height) {
                Rect& last = rows.back();
                last.height = std::max(last.y + last.height, p.y + p.height) - last.y;
            } else {
                rows.push_back(p);
            }
        }
        parts.swap(rows);
    }
    if (!parts.empty()) {
        Graphics into(target.get());
        for (const Rect& part : parts) {
            TakeState(into, g);
            into.clipRect = into.clipRect.Intersection(part);
            if (into.clipRect.width > 0 && into.clipRect.height > 0)
                draw(into);
        }
        if (!target->IsAvailable()) {
            Clear();
            return false;
        }
    }
    if (whole) {
        key_ = std::move(k);
        watched.assign(pictures.begin(), pictures.end());
        ++made;
    } else {
        redrawn += int(parts.size());
    }
    lastFrame = renderer->GetFrameCount();
    ++drawn;
    // The picture's pixels as they are, alpha included: what the drawing
    // leaves on the screen.
    const GraphicsState before = g;
    g.transX = g.transY = 0;
    g.tintImages = false;
    g.blendMode = 0;
    g.srcBlend = int(D3DBLEND_ONE);
    g.destBlend = int(D3DBLEND_ZERO);
    g.alphaTestEnabled = false;
    g.DrawImage(target.get(), bounds.x, bounds.y, bounds);
    static_cast<GraphicsState&>(g) = before;
    return true;
}

} // namespace Velk
