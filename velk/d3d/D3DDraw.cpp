// The drawing operations of the Direct3D renderer: blits of texture pieces
// as strips (or clipped fans), fills, lines, polygons, and textured
// triangles and meshes streamed through batch renderers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "g/d3d/BatchRenderer.h"
#include "g/d3d/Device.h"
#include "velk/app/VelkAppBase.h"
#include "velk/d3d/D3DInterface.h"
#include "velk/d3d/TextureData.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Matrix3.h"
#include "velk/graphics/MemoryImage.h"

namespace Velk {

using tavik::g::d3d::BatchRenderer;
using tavik::g::d3d::Device;

namespace {

// Reads the value the device wrapper reports and sets only on a difference, so draws can ask for
// the same state again without a second set call.
void RS(Device* d, D3DRENDERSTATETYPE s, DWORD v) {
    if (d->render_state(s) != v)
        d->set_render_state(s, v);
}
void SS(Device* d, DWORD sampler, D3DSAMPLERSTATETYPE s, DWORD v) {
    if (d->sampler_state(sampler, s) != v)
        d->set_sampler_state(sampler, s, v);
}
void BindTexture(Device* d, DWORD stage, IDirect3DTexture9* t) {
    if (d->texture(stage) != t)
        d->set_texture(stage, t);
}
void UseFVF(Device* d, DWORD fvf) {
    if (d->fvf() != fvf)
        d->set_fvf(fvf);
}

// Widening to 32 bits comes before the shifts, and no channel is masked, so each must lie in 0 to
// 255. Alpha 255, red 255, green 128, blue 0 gives 0xFFFF8000.
uint32_t PackColor(const Color& c) {
    return uint32_t(c.alpha) << 24 | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 |
           uint32_t(c.blue);
}

// Puts a render state back as it was when the restorer was made.
class RenderStateRestorer {
public:
    // The old value is read at construction, so the restorer must be made before the code that
    // changes the state. It is not copyable, since a copy would put the value back a second time.
    RenderStateRestorer(Device* d, D3DRENDERSTATETYPE s) : device(d), state(s), value(d->render_state(s)) {}
    RenderStateRestorer(const RenderStateRestorer&) = delete;
    RenderStateRestorer& operator=(const RenderStateRestorer&) = delete;
    ~RenderStateRestorer() { RS(device, state, value); }

private:
    Device* device;
    D3DRENDERSTATETYPE state;
    DWORD value;
};

// Premultiplied texels already carry their alpha, so scaling them by source alpha again would
// darken soft edges. Any colour but opaque white keeps the factor the draw mode chose. The change
// outlives this call, so callers hold a RenderStateRestorer around it.
void ApplySourceBlendRule(Device* d, bool premultiplied, uint32_t packed) {
    if (premultiplied && packed == 0xFFFFFFFFu)
        RS(d, D3DRS_SRCBLEND, D3DBLEND_ONE);
}

// Depth 0 and rhw 1 mark a point already in screen space. The same u, v go into both coordinate
// sets, so a second texture stage would sample at the same place.
_D3DTLVERTEX TL(float x, float y, uint32_t color, float u, float v) {
    return _D3DTLVERTEX{x, y, 0.f, 1.f, color, 0, u, v, u, v};
}

// The pieces a source rectangle covers, row by row: calls
// draw(piece, local x, local y, ox, oy, ex, ey) with local positions
// counted from the rectangle's top-left.
template <class F>
void WalkPieces(const TextureData& t, const Rect& src, F&& draw) {
    // An empty source draws nothing, and a piece size of zero must stop here because the loops
    // divide by it.
    if (src.width <= 0 || src.height <= 0 || t.pieceWidth <= 0 || t.pieceHeight <= 0)
        return;
    const int right = src.x + src.width, bottom = src.y + src.height;
    for (int sy = src.y; sy < bottom;) {
        int h = 0;
        const int row = sy / t.pieceHeight;
        // The sign is tested apart from the row because integer division rounds toward zero: with
        // pieces 64 high, sy = -1 also gives row 0.
        if (sy < 0 || row >= t.rows)
            return;
        for (int sx = src.x; sx < right;) {
            const int column = sx / t.pieceWidth;
            // Running past the last column ends this row but not the walk. If the row drew
            // nothing, h is still 0 and the check after the loop stops it.
            if (sx < 0 || column >= t.columns)
                break;
            const TexturePiece& p = t.pieces[size_t(row * t.columns + column)];
            const int ox = sx % t.pieceWidth, oy = sy % t.pieceHeight;
            // The span stops at the source's right edge or the piece's, whichever is nearer. With
            // pieces 256 wide, x = 200 and width 100, the first piece gives 200 to 256 and the
            // next 0 to 44.
            const int ex = std::min(ox + (right - sx), p.width);
            const int ey = std::min(oy + (bottom - sy), p.height);
            const int w = ex - ox;
            h = ey - oy;
            // A last piece may be smaller than its grid cell, so the start can lie past its end.
            // Returning here also keeps every step positive, without which the loops could run
            // forever.
            if (w <= 0 || h <= 0)
                return;
            draw(p, sx - src.x, sy - src.y, ox, oy, ex, ey);
            sx += w;
        }
        if (h <= 0)
            return;
        // The step is the height taken from the last piece drawn in this row, so pieces side by
        // side must share a height.
        sy += h;
    }
}

} // namespace

// ------------------------------------------------------------------ modes

void D3DInterface::SetupDrawMode(int mode, const Color&, Image* image, Graphics* g) {
    Device* d = device;
    // Mode 0 blends with the factors of the graphics, or ordinary alpha blending without one. Mode
    // 1 adds to the target. Mode 2 multiplies: a source of 0.5 over 0.8 leaves 0.4. Other modes
    // keep the factors already set.
    switch (mode) {
    case 0:
        RS(d, D3DRS_SRCBLEND, g ? DWORD(g->srcBlend) : D3DBLEND_SRCALPHA);
        RS(d, D3DRS_DESTBLEND, g ? DWORD(g->destBlend) : D3DBLEND_INVSRCALPHA);
        break;
    case 1:
        RS(d, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        RS(d, D3DRS_DESTBLEND, D3DBLEND_ONE);
        break;
    case 2:
        RS(d, D3DRS_SRCBLEND, D3DBLEND_ZERO);
        RS(d, D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
        break;
    default:
        break;
    }
    if (image) {
        // Wrapping is granted only when both sides are powers of two, so a 256 by 100 image is
        // clamped even if the graphics asks for wrap. Without an image the addressing stays as the
        // last draw left it.
        const bool pow2 = IsPowerOfTwo(image->width) && IsPowerOfTwo(image->height);
        auto address = [&](bool wrap) {
            return pow2 && wrap ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
        };
        SS(d, 0, D3DSAMP_ADDRESSU, address(g && g->wrapU));
        SS(d, 0, D3DSAMP_ADDRESSV, address(g && g->wrapV));
        SS(d, 1, D3DSAMP_ADDRESSU, address(g && g->wrap2U));
        SS(d, 1, D3DSAMP_ADDRESSV, address(g && g->wrap2V));
    }
}

// The test uses the shared flag and does not ask the device, so the stage 0 filters must be
// changed through here. A direct change elsewhere would leave the flag stale and the next request
// could be skipped.
void D3DInterface::SetLinearFilter(Device* d, bool on) {
    if (on == gTextureLimits.currentFilter)
        return;
    const DWORD f = on ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    d->set_sampler_state(0, D3DSAMP_MINFILTER, f);
    d->set_sampler_state(0, D3DSAMP_MAGFILTER, f);
    d->set_sampler_state(0, D3DSAMP_MIPFILTER, f);
    gTextureLimits.currentFilter = on;
}

// ------------------------------------------------------------------ blits

void TextureData::Blt(Device* d, float x, float y, const Rect& src, const Color& color, Graphics*) {
    // Expects blend factors, addressing and filter to be set already; BlitImage does that. The
    // restorer is made before the premultiplied rule, so the mode's own source factor returns when
    // the blit ends.
    const uint32_t packed = PackColor(color);
    RenderStateRestorer keep(d, D3DRS_SRCBLEND);
    ApplySourceBlendRule(d, premultiplied, packed);
    if (src.width <= 0 || src.height <= 0)
        return;
    UseFVF(d, _D3DTLVERTEX::kFVF);
    WalkPieces(*this, src, [&](const TexturePiece& p, int lx, int ly, int ox, int oy, int ex, int ey) {
        // Direct3D 9 puts pixel centres at whole coordinates, so the quad moves back half a pixel
        // to line texels up with pixels. At x = 10 a piece 4 wide spans 9.5 to 13.5 and covers
        // pixels 10 to 13.
        const float X = x + float(lx) - 0.5f, Y = y + float(ly) - 0.5f;
        const float w = float(ex - ox), h = float(ey - oy);
        const float pw = float(p.width), ph = float(p.height);
        // Coordinates are fractions of this piece's own texture, not of the image or the grid
        // cell: 16 to 48 in a piece 64 wide gives 0.25 to 0.75.
        const float u0 = float(ox) / pw, v0 = float(oy) / ph, u1 = float(ex) / pw, v1 = float(ey) / ph;
        const _D3DTLVERTEX v[4] = {TL(X, Y, packed, u0, v0), TL(X + w, Y, packed, u1, v0),
                                   TL(X, Y + h, packed, u0, v1), TL(X + w, Y + h, packed, u1, v1)};
        // Neighbouring pieces are separate textures, so the bind and the draw are repeated for
        // each one.
        BindTexture(d, 0, p.texture);
        d->draw_primitive_up(D3DPT_TRIANGLESTRIP, 2, v, sizeof(_D3DTLVERTEX));
    });
}

// Transforms the corners of each piece on the CPU and draws a strip, or a clipped polygon when a
// corner leaves the clip. A null clip means no clipping. The result is true even when the walk
// found nothing to draw.
bool TextureData::BltTransformed(Device* d, const Matrix3& m, const Rect& src, const Color& color,
                                 Graphics*, const Rect* clip, float offsetX, float offsetY,
                                 bool centred) {
    const uint32_t packed = PackColor(color);
    RenderStateRestorer keep(d, D3DRS_SRCBLEND);
    ApplySourceBlendRule(d, premultiplied, packed);
    // Centred drawing puts the source's middle at the origin, so the matrix turns and scales about
    // it and the offset says where it lands. A source 40 wide then runs from -20 to 20, without
    // the half-pixel shift.
    const float originX = centred ? -float(src.width) / 2 : 0.f;
    const float originY = centred ? -float(src.height) / 2 : 0.f;
    const float half = centred ? 0.f : 0.5f;
    WalkPieces(*this, src, [&](const TexturePiece& p, int lx, int ly, int ox, int oy, int ex, int ey) {
        const float x0 = originX + float(lx), y0 = originY + float(ly);
        const float x1 = x0 + float(ex - ox), y1 = y0 + float(ey - oy);
        const float pw = float(p.width), ph = float(p.height);
        const float u0 = float(ox) / pw, v0 = float(oy) / ph, u1 = float(ex) / pw, v1 = float(ey) / ph;
        // Left and right alternate in pairs, top then bottom, which is the order a strip needs.
        // The clipper gets the same points in ring order instead.
        const float corners[4][4] = {{x0, y0, u0, v0}, {x0, y1, u0, v1}, {x1, y0, u1, v0}, {x1, y1, u1, v1}};
        _D3DTLVERTEX v[4];
        bool outside = false;
        for (int i = 0; i < 4; ++i) {
            float tx, ty;
            m.TransformPoint(corners[i][0], corners[i][1], tx, ty);
            tx = tx - half + offsetX;
            ty = ty - half + offsetY;
            v[i] = TL(tx, ty, packed, corners[i][2], corners[i][3]);
            // One corner outside is enough, while four inside prove the whole quad is inside.
            // Right and bottom are exclusive. An untransformed, uncentred blit flush with a clip
            // at 0 starts at -0.5, so it takes the clipped path.
            if (clip && (tx < float(clip->x) || tx >= float(clip->x + clip->width) ||
                         ty < float(clip->y) || ty >= float(clip->y + clip->height)))
                outside = true;
        }
        BindTexture(d, 0, p.texture);
        if (outside) {
            // The corners go round the edge as 0, 1, 3, 2. In strip order the outline would cross
            // itself. The clip pointer is known to be set, as outside becomes true only with one.
            VertexList<_D3DTLVERTEX> ring;
            ring.push_back(v[0]);
            ring.push_back(v[1]);
            ring.push_back(v[3]);
            ring.push_back(v[2]);
            DrawClippedPolygon(*clip, ring, d);
        } else {
            UseFVF(d, _D3DTLVERTEX::kFVF);
            d->draw_primitive_up(D3DPT_TRIANGLESTRIP, 2, v, sizeof(_D3DTLVERTEX));
        }
    });
    return true;
}

// The texture must be prepared before textureData is touched. The premultiplied flag is copied
// from the image at each blit because Blt reads it from the texture data.
void D3DInterface::BlitImage(MemoryImage* image, float x, float y, const Rect& src,
                             const Color& color, int mode, Graphics* g, bool linearFilter) {
    if (!device || !image)
        return;
    if (!PrepareDraw(g) || !PrepareImageTexture(image))
        return;
    SetupDrawMode(mode, color, image, g);
    image->textureData->premultiplied = image->premultipliedAlpha;
    SetLinearFilter(device, linearFilter);
    image->textureData->Blt(device, x, y, src, color, g);
}

// The shared end of the moved, mirrored, stretched and rotated blits. False means that the device,
// the image or its preparation was not there and nothing was drawn.
bool D3DInterface::BlitImageMatrix(MemoryImage* image, const Rect* clip, const Color& color,
                                   int mode, const Rect& src, const Matrix3& m, bool linearFilter,
                                   Graphics* g, float offsetX, float offsetY, bool centred) {
    if (!device || !image)
        return false;
    if (!PrepareDraw(g) || !PrepareImageTexture(image))
        return false;
    SetupDrawMode(mode, color, image, g);
    // Must follow SetupDrawMode, which may have chosen wrapping. With wrapping, filtering at the
    // edge of a transformed quad would blend in texels from the opposite side.
    SS(device, 0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    SS(device, 0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    image->textureData->premultiplied = image->premultipliedAlpha;
    SetLinearFilter(device, linearFilter);
    return image->textureData->BltTransformed(device, m, src, color, g, clip, offsetX, offsetY,
                                              centred);
}

void D3DInterface::BlitImageF(MemoryImage* image, float x, float y, const Rect& src,
                              const Rect& clip, const Color& color, int mode, Graphics* g) {
    // The position goes into the matrix unrounded and linear filtering is on, so fractional
    // positions shift the image smoothly.
    Matrix3 m;
    m.Translate(x, y);
    BlitImageMatrix(image, &clip, color, mode, src, m, true, g, 0, 0, false);
}

void D3DInterface::BlitImageMirrored(MemoryImage* image, float x, float y, const Rect& src,
                                     const Color& color, int mode, Graphics* g, bool linearFilter) {
    // The steps apply in the order written: move left by the width, flip, then place. For width 20
    // at x = 100, local 0 goes to -20, 20, 120, and local 20 ends at 100, so the image still fills
    // 100 to 120.
    Matrix3 m;
    m.Translate(-float(src.width), 0);
    m.Scale(-1, 1);
    m.Translate(x, y);
    BlitImageMatrix(image, nullptr, color, mode, src, m, linearFilter, g, 0, 0, false);
}

void D3DInterface::BlitImageStretched(MemoryImage* image, const Rect& dest, const Rect& src,
                                      const Rect& clip, const Color& color, int mode,
                                      bool fastStretch, Graphics* g, bool mirror) {
    // The scales divide by the source size, so an empty source has to leave first.
    if (src.width <= 0 || src.height <= 0)
        return;
    float sx = float(dest.width) / float(src.width);
    const float sy = float(dest.height) / float(src.height);
    Matrix3 m;
    // The shift comes before the scale and is therefore in source pixels. With a source 50 wide, a
    // destination 100 wide and dest.x = 10, local 0 lands at 110 and local 50 at 10.
    if (mirror) {
        m.Translate(-float(src.width), 0);
        sx = -sx;
    }
    m.Scale(sx, sy);
    m.Translate(float(dest.x), float(dest.y));
    BlitImageMatrix(image, &clip, color, mode, src, m, !fastStretch, g, 0, 0, false);
}

void D3DInterface::BlitImageRotated(MemoryImage* image, float x, float y, const Rect& clip,
                                    const Color& color, int mode, double angle, float centerX,
                                    float centerY, const Rect& src, Graphics* g) {
    // The centre is counted from the source's top-left corner. It moves to the origin, the
    // rotation leaves it there, and the last step puts it at centre plus position: centre 16 with
    // x = 100 stays at 116 for any angle.
    Matrix3 m;
    m.Translate(-centerX, -centerY);
    m.Rotate(float(angle));
    m.Translate(centerX + x, centerY + y);
    BlitImageMatrix(image, &clip, color, mode, src, m, true, g, 0, 0, false);
}

// ------------------------------------------------------------------ fills and lines

void D3DInterface::FillRect(const Rect& r, const Color& color, int mode, Graphics* g) {
    if (!device || !PrepareDraw(g))
        return;
    SetupDrawMode(mode, color, nullptr, g);
    const uint32_t c = PackColor(color);
    // The same half-pixel shift as in Blt: x = 0 and width 10 give -0.5 to 9.5, which covers
    // pixels 0 to 9.
    const float x = float(r.x) - 0.5f, y = float(r.y) - 0.5f, w = float(r.width), h = float(r.height);
    const _D3DTLVERTEX v[4] = {TL(x, y, c, 0, 0), TL(x + w, y, c, 0, 0), TL(x, y + h, c, 0, 0),
                               TL(x + w, y + h, c, 0, 0)};
    // Unbinds the texture of an earlier blit, which would otherwise be mixed into the plain
    // colour.
    BindTexture(device, 0, nullptr);
    UseFVF(device, _D3DTLVERTEX::kFVF);
    device->draw_primitive_up(D3DPT_TRIANGLESTRIP, 2, v, sizeof(_D3DTLVERTEX));
}

void D3DInterface::DrawLine(double x1, double y1, double x2, double y2, const Color& color,
                            int mode, Graphics* g) {
    if (!device || !PrepareDraw(g))
        return;
    SetupDrawMode(mode, color, nullptr, g);
    const uint32_t c = PackColor(color);
    // The ends are not shifted by half a pixel: a line given in whole coordinates already runs
    // through pixel centres.
    const _D3DTLVERTEX v[2] = {TL(float(x1), float(y1), c, 0, 0), TL(float(x2), float(y2), c, 0, 0)};
    BindTexture(device, 0, nullptr);
    UseFVF(device, _D3DTLVERTEX::kFVF);
    device->draw_primitive_up(D3DPT_LINESTRIP, 1, v, sizeof(_D3DTLVERTEX));
}

// The array holds x, y pairs, so it needs 2 * count integers. The fan starts at the first point,
// so the outline should be convex, or at least wholly visible from that point.
void D3DInterface::FillPolygon(const int* points, int count, const Rect* clip, const Color& color,
                               int mode, int offsetX, int offsetY, Graphics* g) {
    if (count < 3 || !points || !device || !PrepareDraw(g))
        return;
    SetupDrawMode(mode, color, nullptr, g);
    BindTexture(device, 0, nullptr);
    const uint32_t c = PackColor(color);
    VertexList<_D3DTLVERTEX> list;
    for (int i = 0; i < count; ++i)
        list.push_back(TL(float(offsetX + points[2 * i]), float(offsetY + points[2 * i + 1]), c, 0, 0));
    if (clip) {
        DrawClippedPolygon(*clip, list, device);
    } else {
        UseFVF(device, _D3DTLVERTEX::kFVF);
        // A fan of n points makes n - 2 triangles, so 5 points make 3. The count check at the top
        // keeps the subtraction from going below 1.
        device->draw_primitive_up(D3DPT_TRIANGLEFAN, uint32_t(count - 2), list.data(),
                                  sizeof(_D3DTLVERTEX));
    }
}

// ------------------------------------------------------------------ triangles and meshes

namespace {

// Builds a device vertex from a caller vertex for the two formats.
struct TLMaker {
    // Offset added to the caller's screen positions. Colour and texture coordinates stay zero
    // here, as DrawTriangles fills them in for both formats.
    float tx, ty;
    _D3DTLVERTEX operator()(const TriangleVertex& s) const {
        _D3DTLVERTEX v{};
        v.sx = tx + s.x;
        v.sy = ty + s.y;
        v.sz = s.z;
        v.rhw = s.rhw;
        return v;
    }
};
// Positions pass through untouched and rhw is dropped, because the device's world, view and
// projection matrices place these vertices.
struct MeshMaker {
    _D3DVERTEX operator()(const TriangleVertex& s) const {
        _D3DVERTEX v{};
        v.x = s.x;
        v.y = s.y;
        v.z = s.z;
        return v;
    }
};

// The per-piece triangle lists, kept between calls (main thread only).
template <class V>
std::vector<std::vector<V>>& PieceLists() {
    // One set exists for each vertex type. Reuse saves allocations between draws, but a draw must
    // finish with the lists before another of the same type begins.
    static std::vector<std::vector<V>> lists;
    return lists;
}

bool Finite(float f) { return std::isfinite(f); }

// Streams a list of whole triangles in runs that each fit one lock.
template <class V>
void DrawList(BatchRenderer<V>& batch, const std::vector<V>& list) {
    // Since a run holds whole triangles, no triangle is split between two locks. With a run of 12
    // vertices, a list of 21 goes out as 12 and 9.
    constexpr size_t kRun = BatchRenderer<V>::kMaxRun; // a multiple of 3
    for (size_t at = 0; at < list.size(); at += kRun) {
        const size_t n = std::min(kRun, list.size() - at);
        V* out = batch.reserve(uint32_t(n));
        std::memcpy(out, list.data() + at, n * sizeof(V));
        batch.commit(uint32_t(n));
        // Submitting here draws the run while its texture is still bound, before the caller binds
        // the next piece.
        batch.submit();
    }
}

// Reads 3 * n vertices. One texture, or none, is streamed directly; a texture of several pieces
// has its triangles cut along the piece grid first. The blend factors return to their old values
// on either way out.
template <class V, class Maker>
void DrawTriangles(Device* d, TextureData* t, const TriangleVertex* src, int n, uint32_t packed,
                   const Maker& make, const D3DInterface::Mapping& mp, bool wireframe) {
    RenderStateRestorer keepSrc(d, D3DRS_SRCBLEND);
    RenderStateRestorer keepDest(d, D3DRS_DESTBLEND);
    ApplySourceBlendRule(d, t && t->premultiplied, packed);
    if (wireframe) {
        // With both factors at zero a blended pixel comes out black, so the wires show whatever
        // the texture and colours are.
        RS(d, D3DRS_SRCBLEND, D3DBLEND_ZERO);
        RS(d, D3DRS_DESTBLEND, D3DBLEND_ZERO);
        RS(d, D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    }
    // Without an image the triangles are filled with their colours.
    const float maxU = t ? t->maxU : 1.f, maxV = t ? t->maxV : 1.f;
    auto build = [&](const TriangleVertex& s) {
        V v = make(s);
        // A vertex colour of 0 means "use the draw's colour", so fully transparent black cannot be
        // asked for in a vertex.
        v.color = s.color ? s.color : packed;
        v.specular = 0;
        // The mapping places a view inside its parent, then the scale turns that into grid units.
        // Offset 0.25, scale 0.5 and tu = 1 give 0.75; with maxU = 3 that is 2.25, a quarter into
        // column 2. The second set is not scaled this way.
        v.tu = (mp.uOffset + mp.uScale * s.tu) * maxU;
        v.tv = (mp.vOffset + mp.vScale * s.tv) * maxV;
        v.tu2 = mp.uOffset2 + mp.uScale2 * s.tu2;
        v.tv2 = mp.vOffset2 + mp.vScale2 * s.tv2;
        return v;
    };
    // A triangle with a NaN or infinite first coordinate is dropped whole, since the piece search
    // turns those values into integers and NaN has no valid conversion.
    auto usable = [](const TriangleVertex* tri) {
        for (int k = 0; k < 3; ++k)
            if (!Finite(tri[k].tu) || !Finite(tri[k].tv))
                return false;
        return true;
    };
    // One texture covers the whole coordinate range here, so nothing is cut and addressing stays
    // as SetupDrawMode left it.
    if (!t || (t->maxU <= 1.f && t->maxV <= 1.f) || t->pieces.size() <= 1) {
        BatchRenderer<V> batch;
        batch.begin(d, unsigned(std::min(n, 100)));
        BindTexture(d, 0, t && !t->pieces.empty() ? t->pieces[0].texture : nullptr);
        for (int i = 0; i < n; ++i) {
            const TriangleVertex* tri = src + 3 * i;
            // Tested before the reserve, so a skipped triangle leaves no reserved but unfilled
            // vertices in the batch.
            if (!usable(tri))
                continue;
            V* out = batch.reserve(3);
            for (int k = 0; k < 3; ++k)
                out[k] = build(tri[k]);
            batch.commit(3);
        }
        batch.end();
        return;
    }
    auto& lists = PieceLists<V>();
    // Resizing keeps the contents of lists that survive, so they are emptied first; otherwise
    // triangles of an earlier draw would appear again. Clearing keeps their memory.
    for (auto& l : lists)
        l.clear();
    lists.resize(t->pieces.size());
    VertexList<V> scratch;
    const float columns = float(t->columns), rows = float(t->rows);
    const TexturePiece& first = t->pieces[0];
    for (int i = 0; i < n; ++i) {
        const TriangleVertex* tri = src + 3 * i;
        if (!usable(tri))
            continue;
        V v[3] = {build(tri[0]), build(tri[1]), build(tri[2])};
        // The box starts inside out, at the far edge and at zero, and grows over the three
        // vertices.
        float minU = t->maxU, minV = t->maxV, maxU = 0, maxV = 0;
        for (const V& x : v) {
            minU = std::min(minU, x.tu);
            minV = std::min(minV, x.tv);
            maxU = std::max(maxU, x.tu);
            maxV = std::max(maxV, x.tv);
        }
        // Clamped to the grid as floats, so far coordinates never overflow.
        const int c0 = int(std::clamp(std::floor(minU), 0.f, columns));
        const int r0 = int(std::clamp(std::floor(minV), 0.f, rows));
        // The upper ends are exclusive. Coordinates from 0.4 to 2.1 give columns 0, 1 and 2. Parts
        // outside the grid select no piece, so this path never repeats the image.
        const int c1 = int(std::clamp(std::ceil(maxU), 0.f, columns));
        const int r1 = int(std::clamp(std::ceil(maxV), 0.f, rows));
        for (int r = r0; r < r1; ++r)
            for (int c = c0; c < c1; ++c) {
                const TexturePiece& p = t->pieces[size_t(r * t->columns + c)];
                scratch.clear();
                // The vertices are copied for each piece, because the shift to piece coordinates
                // must start from grid units each time.
                for (V x : v) {
                    x.tu -= float(c);
                    x.tv -= float(r);
                    // Grid units assume full-size cells, but the last row and column may use
                    // smaller textures. With a first height of 256 and a last of 64, 0.125 means
                    // texel 32, which is 0.5 of the small one.
                    if (r == t->rows - 1)
                        x.tv *= float(first.height) / float(p.height);
                    if (c == t->columns - 1)
                        x.tu *= float(first.width) / float(p.width);
                    scratch.push_back(x);
                }
                // Past the image's edge a last piece holds no image texels.
                const float edgeU = c == t->columns - 1
                                        ? float(t->width - c * t->pieceWidth) / float(p.width)
                                        : 1.f;
                // An image 300 high with pieces 256 high leaves 44 rows for row 1; in a texture 64
                // high that is 0.6875.
                const float edgeV = r == t->rows - 1
                                        ? float(t->height - r * t->pieceHeight) / float(p.height)
                                        : 1.f;
                ClipTexCoords(scratch, std::min(edgeU, 1.f), std::min(edgeV, 1.f));
                auto& list = lists[size_t(r * t->columns + c)];
                // The clipped polygon becomes a fan of separate triangles: 5 points give 0-1-2,
                // 0-2-3 and 0-3-4. Fewer than 3 points add nothing.
                for (int k = 2; k < scratch.size(); ++k) {
                    list.push_back(scratch[0]);
                    list.push_back(scratch[k - 1]);
                    list.push_back(scratch[k]);
                }
            }
    }
    BatchRenderer<V> batch;
    batch.begin(d, 100);
    // Overrides any wrapping chosen earlier, which here would repeat a single piece and bleed its
    // far edge into the seams.
    for (DWORD s = 0; s < 2; ++s) {
        SS(d, s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        SS(d, s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    // Triangles go out piece by piece to keep texture changes few, so overlapping ones on
    // different pieces may be drawn in another order than the caller's.
    for (size_t i = 0; i < lists.size(); ++i) {
        if (lists[i].empty())
            continue;
        BindTexture(d, 0, t->pieces[i].texture);
        DrawList(batch, lists[i]);
    }
    batch.end();
}

// A raw copy of 16 floats, so Matrix4 must store its elements in the same order as D3DMATRIX.
D3DMATRIX ToD3D(const Matrix4& m) {
    D3DMATRIX out;
    std::memcpy(out.m, m.data(), sizeof out.m);
    return out;
}

} // namespace

// A null result is valid for triangles without an image, so ready tells success apart from
// failure. It turns true only after the last step that can fail.
TextureData* D3DInterface::PrepareTriangles(const TriangleVertex* v, int triangles,
                                            const Color& color, int mode, MemoryImage* image,
                                            Graphics* g, bool linearFilter, bool& ready) {
    ready = false;
    if (!device || !v || triangles <= 0 || !PrepareDraw(g))
        return nullptr;
    if (image && !PrepareImageTexture(image))
        return nullptr;
    SetupDrawMode(mode, color, image, g);
    SetLinearFilter(device, linearFilter);
    TextureData* t = image ? image->textureData : nullptr;
    if (t)
        t->premultiplied = image->premultipliedAlpha;
    ready = true;
    return t;
}

void D3DInterface::DrawTexturedTriangles(const TriangleVertex* v, int triangles, const Color& color,
                                         int mode, MemoryImage* image, Graphics* g, float tx,
                                         float ty, bool linearFilter, const Mapping& mapping) {
    bool ready;
    TextureData* t = PrepareTriangles(v, triangles, color, mode, image, g, linearFilter, ready);
    if (ready)
        DrawTriangles<_D3DTLVERTEX>(device, t, v, triangles, PackColor(color), TLMaker{tx, ty},
                                    mapping, app && app->mTriangleWireframe);
}

void D3DInterface::DrawMesh(const TriangleVertex* v, int triangles, const Color& color, int mode,
                            MemoryImage* image, Graphics* g, float, float, bool linearFilter,
                            const Mapping& mapping) {
    bool ready;
    TextureData* t = PrepareTriangles(v, triangles, color, mode, image, g, linearFilter, ready);
    if (!ready)
        return;
    if (g) {
        // Without a graphics these are skipped and the mesh is drawn with the transforms the
        // device already has.
        device->set_transform(D3DTS_WORLD, ToD3D(g->worldMatrix));
        device->set_transform(D3DTS_PROJECTION, ToD3D(g->projectionMatrix));
        device->set_transform(D3DTS_VIEW, ToD3D(g->viewMatrix));
        // The flag makes the device pass three coordinate components through the texture matrix;
        // without it the matrix set below would have no effect.
        if (device->texture_stage_state(0, D3DTSS_TEXTURETRANSFORMFLAGS) != D3DTTFF_COUNT3)
            device->set_texture_stage_state(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
        device->set_transform(D3DTS_TEXTURE0, ToD3D(g->textureMatrix0));
        if (g->textureImage) {
            device->set_transform(D3DTS_TEXTURE1, ToD3D(g->textureMatrix1));
            if (device->texture_stage_state(1, D3DTSS_TEXTURETRANSFORMFLAGS) != D3DTTFF_COUNT3)
                device->set_texture_stage_state(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
        }
    }
    DrawTriangles<_D3DVERTEX>(device, t, v, triangles, PackColor(color), MeshMaker{}, mapping,
                              app && app->mTriangleWireframe);
    // Turned off again for both stages, so the texture matrices of this mesh do not move the
    // coordinates of later draws.
    for (DWORD s = 0; s < 2; ++s)
        if (device->texture_stage_state(s, D3DTSS_TEXTURETRANSFORMFLAGS) != D3DTTFF_DISABLE)
            device->set_texture_stage_state(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

} // namespace Velk
