// The two vertex layouts of the 2D renderer and the batch renderer that
// streams triangles (or lines) into a shared dynamic vertex buffer of the
// device, one DrawPrimitive per run.
//
// A run is appended behind the previous one with a NOOVERWRITE lock; only a
// run that no longer fits makes a DISCARD lock at the start of the buffer, so
// the card never waits for draws it has not finished. A run never holds more
// vertices than the buffer: the buffer is asked for with that capacity.
// Main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "g/d3d/Device.h"
#include "g/d3d/VertexBuffer.h"

// Pre-transformed screen-space vertex of every 2D draw.
struct _D3DTLVERTEX {
    static constexpr DWORD kFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;
    float sx, sy, sz, rhw;
    uint32_t color;
    uint32_t specular;
    float tu, tv;
    float tu2, tv2;
};
static_assert(sizeof(_D3DTLVERTEX) == 40, "a transformed vertex is ten 32-bit fields");
static_assert(_D3DTLVERTEX::kFVF == 0x2C4);

// Untransformed vertex of meshes.
struct _D3DVERTEX {
    static constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;
    float x, y, z;
    uint32_t color;
    uint32_t specular;
    float tu, tv;
    float tu2, tv2;
};
static_assert(sizeof(_D3DVERTEX) == 36, "a mesh vertex is nine 32-bit fields");
static_assert(_D3DVERTEX::kFVF == 0x2C2);

namespace tavik::g::d3d {

template <class V>
class BatchRenderer {
public:
    static constexpr uint32_t kStride = sizeof(V);
    // A run never holds more vertices than this, whatever the caller asks.
    static constexpr uint32_t kMaxRun = 60000;

    BatchRenderer() = default;
    BatchRenderer(const BatchRenderer&) = delete;
    BatchRenderer& operator=(const BatchRenderer&) = delete;
    virtual ~BatchRenderer() { end(); }

    void begin(Device* device, unsigned triangles) {
        if (begun_)
            return;
        device_ = device;
        const uint64_t want = uint64_t(triangles) * 3;
        capacity_ = want < 65535 ? uint32_t(want) : kMaxRun;
        buffer_ = device_->get_dynamic_vertex_buffer(V::kFVF, kStride, capacity_, 0);
        if (device_->fvf() != V::kFVF)
            device_->set_fvf(V::kFVF);
        buffer_->bind(0, kStride, 0);
        start_vertex_ = 0;
        begun_ = true;
    }

    // Locks the next run: behind the last appending lock when it fits,
    // else at the start with DISCARD.
    void lock() {
        const uint32_t end = buffer_->write_position();
        const uint64_t d = uint64_t(end / kStride) * kStride + kStride;
        const uint64_t bytes = uint64_t(capacity_) * kStride;
        void* p;
        if (d + bytes < buffer_->size()) {
            p = buffer_->lock(uint32_t(d), uint32_t(bytes), D3DLOCK_NOOVERWRITE);
            start_offset_ = uint32_t(d);
            start_vertex_ = end / kStride + 1;
        } else {
            p = buffer_->lock(0, uint32_t(bytes), D3DLOCK_DISCARD);
            start_offset_ = 0;
            start_vertex_ = 0;
        }
        count_ = 0;
        locked_ = true;
        write_ = static_cast<V*>(p);
    }

    // Room for `needed` more vertices in the locked run; a capacity below
    // the need is raised to it (never above what one run may hold).
    V* reserve(uint32_t needed) {
        if (capacity_ < count_ + needed) {
            if (capacity_ < needed)
                raise_capacity(needed);
            if (locked_) {
                buffer_->unlock();
                locked_ = false;
                if (count_ != 0)
                    flush();
            }
            lock();
        } else if (!locked_) {
            lock();
        }
        return write_ + count_;
    }
    void commit(uint32_t written) { count_ += written; }

    // Unlocks and draws what the run holds, leaving no run locked.
    void submit() {
        if (!locked_)
            return;
        buffer_->unlock();
        locked_ = false;
        if (count_ != 0)
            flush();
        count_ = 0;
    }

    void flush() {
        uint32_t n;
        if (type_ == D3DPT_LINELIST)
            n = count_ / 2;
        else if (type_ == D3DPT_TRIANGLELIST)
            n = count_ / 3;
        else
            n = count_ >= 2 ? count_ - 2 : 0;
        device_->draw_primitive(type_, start_vertex_, n);
    }

    void end() {
        if (locked_) {
            buffer_->unlock();
            locked_ = false;
            if (count_ != 0)
                flush();
        }
        begun_ = false;
    }

    void set_primitive_type(D3DPRIMITIVETYPE type) { type_ = type; }
    uint32_t capacity() const { return capacity_; }
    uint32_t count() const { return count_; }
    uint32_t start_vertex() const { return start_vertex_; }
    uint32_t start_offset() const { return start_offset_; }
    bool begun() const { return begun_; }
    bool locked() const { return locked_; }
    VertexBuffer* buffer() const { return buffer_.get(); }

private:
    void raise_capacity(uint32_t needed) {
        capacity_ = needed < kMaxRun ? needed : kMaxRun;
        if (uint64_t(capacity_) * kStride > buffer_->size()) {
            // A bigger buffer: the current one may be locked, so take the
            // device's next free one, which it enlarges to the need.
            if (locked_) {
                buffer_->unlock();
                locked_ = false;
                if (count_ != 0)
                    flush();
                count_ = 0;
            }
            buffer_ = device_->get_dynamic_vertex_buffer(V::kFVF, kStride, capacity_, 0);
            buffer_->bind(0, kStride, 0);
        }
    }

    Device* device_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t start_vertex_ = 0;
    uint32_t start_offset_ = 0;
    uint32_t count_ = 0;
    D3DPRIMITIVETYPE type_ = D3DPT_TRIANGLELIST;
    bool begun_ = false;
    std::shared_ptr<VertexBuffer> buffer_;
    V* write_ = nullptr;
    bool locked_ = false;
};

} // namespace tavik::g::d3d
