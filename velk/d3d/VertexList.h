// Polygons of the Direct3D renderer: a vertex list that keeps up to 100
// vertices without touching the heap, and Sutherland-Hodgman clipping of a
// polygon against axis planes (screen rectangle, texture-coordinate range).
// A vertex on a Min plane is inside, one on a Max plane outside, so abutting
// rectangles and texture pieces never both draw a shared edge.
#pragma once
#include <cstdint>
#include <cstring>
#include <new>

#include "g/d3d/BatchRenderer.h"
#include "velk/graphics/Color.h"

namespace Velk {

template <class V>
class VertexList {
public:
    static constexpr int kInline = 100;

    VertexList() = default;
    VertexList(const VertexList& other) { *this = other; }
    VertexList& operator=(const VertexList& other) {
        if (this != &other) {
            reserve(other.count);
            count = other.count;
            std::memcpy(storage, other.storage, sizeof(V) * size_t(count));
        }
        return *this;
    }
    ~VertexList() {
        if (storage != inlineStorage)
            delete[] storage;
    }

    void reserve(int n) {
        if (capacity >= n)
            return;
        if (uint64_t(n) * sizeof(V) > uint64_t(INT32_MAX))
            throw std::bad_alloc();
        V* grown = new V[size_t(n)];
        std::memcpy(grown, storage, sizeof(V) * size_t(count));
        if (storage != inlineStorage)
            delete[] storage;
        storage = grown;
        capacity = n;
    }
    void push_back(const V& v) {
        if (count == capacity)
            reserve(2 * capacity);
        storage[count++] = v;
    }
    void clear() { count = 0; }
    int size() const { return count; }
    int Capacity() const { return capacity; }
    bool empty() const { return count == 0; }
    V& operator[](int i) { return storage[i]; }
    const V& operator[](int i) const { return storage[i]; }
    V* data() { return storage; }
    const V* data() const { return storage; }

private:
    V inlineStorage[kInline];
    V* storage = inlineStorage;
    int count = 0;
    int capacity = kInline;
};

// Coordinate numbers of the clipping functions.
enum ClipCoordinate { kClipX = 0, kClipY = 1, kClipZ = 2, kClipU = 3, kClipV = 4 };

float VertexCoordinate(const _D3DTLVERTEX& v, int coordinate);
float VertexCoordinate(const _D3DVERTEX& v, int coordinate);

_D3DTLVERTEX InterpolateVertex(const _D3DTLVERTEX& a, const _D3DTLVERTEX& b, float t);
_D3DVERTEX InterpolateVertex(const _D3DVERTEX& a, const _D3DVERTEX& b, float t);

// Appends to out the polygon in clipped to coordinate >= plane (Min) or
// coordinate < plane (Max); nothing for fewer than 2 vertices.
template <class V>
void ClipPolygonMin(int coordinate, float plane, const VertexList<V>& in, VertexList<V>& out);
template <class V>
void ClipPolygonMax(int coordinate, float plane, const VertexList<V>& in, VertexList<V>& out);

// Clips a polygon to 0 <= tu < maxU, 0 <= tv < maxV in place (a piece at
// the image's right or bottom edge holds image texels only up to a part of
// its texture).
template <class V>
void ClipTexCoords(VertexList<V>& polygon, float maxU = 1.f, float maxV = 1.f);

// Clips a copy of the polygon to the rectangle and draws the rest as a fan.
void DrawClippedPolygon(const Rect& clip, const VertexList<_D3DTLVERTEX>& polygon,
                        tavik::g::d3d::Device* device);

} // namespace Velk
