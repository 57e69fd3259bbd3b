/*
 * Clips polygons against one axis plane at a time and draws what is left as a triangle fan.
 * ClipPolygon does the work for both vertex types, reading positions through VertexCoordinate and
 * making new corners with InterpolateVertex. The clip functions append to their output, so callers
 * pass two lists back and forth and clear each one before it is filled again. Input and output
 * must be different lists.
 */
#include "velk/d3d/VertexList.h"

namespace Velk {

float VertexCoordinate(const _D3DTLVERTEX& v, int coordinate) {
    switch (coordinate) {
    case kClipX: return v.sx;
    case kClipY: return v.sy;
    case kClipZ: return v.sz;
    case kClipU: return v.tu;
    // kClipV ends up here, as does any number outside the enum.
    default: return v.tv;
    }
}

float VertexCoordinate(const _D3DVERTEX& v, int coordinate) {
    switch (coordinate) {
    case kClipX: return v.x;
    case kClipY: return v.y;
    case kClipZ: return v.z;
    case kClipU: return v.tu;
    default: return v.tv;
    }
}

namespace {

float Lerp(float a, float b, float t) { return a + t * (b - a); }

// Blends each byte separately and cuts off the fraction: 0 to 255 at t = 0.5 gives 127. With t in
// 0..1 each result stays within its byte.
uint32_t LerpColor(uint32_t a, uint32_t b, float t) {
    if (a == b)
        return a;
    uint32_t out = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const int ca = int(a >> shift & 0xFF), cb = int(b >> shift & 0xFF);
        const int c = int(float(ca) + t * float(cb - ca));
        out |= uint32_t(c & 0xFF) << shift;
    }
    return out;
}

template <class V>
void ClipPolygon(int coordinate, float plane, bool keepMin, const VertexList<V>& in,
                 VertexList<V>& out) {
    const int n = in.size();
    if (n < 2)
        return;
    auto inside = [&](const V& v) {
        const float c = VertexCoordinate(v, coordinate);
        return keepMin ? c >= plane : c < plane;
    };
    // Starting from the last vertex makes the closing edge the first one tested.
    const V* a = &in[n - 1];
    bool aIn = inside(*a);
    for (int i = 0; i < n; ++i) {
        const V& b = in[i];
        const bool bIn = inside(b);
        if (aIn != bIn) {
            const float ca = VertexCoordinate(*a, coordinate);
            // The two ends lie on different sides, so their coordinates differ and the divisor is
            // not zero. From 4 to 14 with the plane at 10, t is 0.6.
            const float t = (plane - ca) / (VertexCoordinate(b, coordinate) - ca);
            // The crossing point goes in before b, which keeps the vertices in order around the
            // polygon.
            out.push_back(InterpolateVertex(*a, b, t));
        }
        if (bIn)
            out.push_back(b);
        a = &b;
        aIn = bIn;
    }
}

} // namespace

namespace {

// Everything but the position: texture coordinates and colour.
template <class V>
void LerpAttributes(V& v, const V& a, const V& b, float t) {
    v.tu = Lerp(a.tu, b.tu, t);
    v.tv = Lerp(a.tv, b.tv, t);
    v.tu2 = Lerp(a.tu2, b.tu2, t);
    v.tv2 = Lerp(a.tv2, b.tv2, t);
    v.color = LerpColor(a.color, b.color, t);
}

} // namespace

_D3DTLVERTEX InterpolateVertex(const _D3DTLVERTEX& a, const _D3DTLVERTEX& b, float t) {
    // Starting from a copy of a gives any field not blended below a's value.
    _D3DTLVERTEX v = a;
    v.sx = Lerp(a.sx, b.sx, t);
    v.sy = Lerp(a.sy, b.sy, t);
    v.sz = Lerp(a.sz, b.sz, t);
    v.rhw = Lerp(a.rhw, b.rhw, t);
    LerpAttributes(v, a, b, t);
    return v;
}

_D3DVERTEX InterpolateVertex(const _D3DVERTEX& a, const _D3DVERTEX& b, float t) {
    _D3DVERTEX v = a;
    v.x = Lerp(a.x, b.x, t);
    v.y = Lerp(a.y, b.y, t);
    v.z = Lerp(a.z, b.z, t);
    LerpAttributes(v, a, b, t);
    return v;
}

template <class V>
void ClipPolygonMin(int coordinate, float plane, const VertexList<V>& in, VertexList<V>& out) {
    ClipPolygon(coordinate, plane, true, in, out);
}

template <class V>
void ClipPolygonMax(int coordinate, float plane, const VertexList<V>& in, VertexList<V>& out) {
    ClipPolygon(coordinate, plane, false, in, out);
}

template <class V>
void ClipTexCoords(VertexList<V>& polygon, float maxU, float maxV) {
    // Four passes, an even number, bring the result back into polygon.
    VertexList<V> scratch;
    ClipPolygonMin(kClipU, 0.f, polygon, scratch);
    polygon.clear();
    ClipPolygonMin(kClipV, 0.f, scratch, polygon);
    scratch.clear();
    ClipPolygonMax(kClipU, maxU, polygon, scratch);
    polygon.clear();
    ClipPolygonMax(kClipV, maxV, scratch, polygon);
}

// The template bodies are in this source file, so other files can link only against the types
// listed here. A further vertex type needs its own lines, plus overloads of VertexCoordinate and
// InterpolateVertex.
template void ClipPolygonMin(int, float, const VertexList<_D3DTLVERTEX>&, VertexList<_D3DTLVERTEX>&);
template void ClipPolygonMin(int, float, const VertexList<_D3DVERTEX>&, VertexList<_D3DVERTEX>&);
template void ClipPolygonMax(int, float, const VertexList<_D3DTLVERTEX>&, VertexList<_D3DTLVERTEX>&);
template void ClipPolygonMax(int, float, const VertexList<_D3DVERTEX>&, VertexList<_D3DVERTEX>&);
template void ClipTexCoords(VertexList<_D3DTLVERTEX>&, float, float);
template void ClipTexCoords(VertexList<_D3DVERTEX>&, float, float);

void DrawClippedPolygon(const Rect& clip, const VertexList<_D3DTLVERTEX>& polygon,
                        tavik::g::d3d::Device* device) {
    // Works on a copy, so the caller's polygon stays as it was.
    VertexList<_D3DTLVERTEX> a(polygon), b;
    ClipPolygonMin(kClipX, float(clip.x), a, b);
    a.clear();
    ClipPolygonMin(kClipY, float(clip.y), b, a);
    b.clear();
    ClipPolygonMax(kClipX, float(clip.x + clip.width), a, b);
    a.clear();
    ClipPolygonMax(kClipY, float(clip.y + clip.height), b, a);
    // A fan of n vertices makes n - 2 triangles, so fewer than three leave nothing to draw.
    if (a.size() > 2 && device) {
        if (device->fvf() != _D3DTLVERTEX::kFVF)
            device->set_fvf(_D3DTLVERTEX::kFVF);
        device->draw_primitive_up(D3DPT_TRIANGLEFAN, uint32_t(a.size() - 2), a.data(),
                                  sizeof(_D3DTLVERTEX));
    }
}

} // namespace Velk
