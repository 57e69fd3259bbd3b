// A vertex buffer of a device, made lazily on first use, let go before a
// reset when it lives in the default pool and made again at the next use.
// It remembers how far it was written, so a writer can append with
// NOOVERWRITE locks without stalling the card; `mark_full` after each
// presented frame makes the next frame's first lock a DISCARD lock.
#pragma once
#include "g/d3d/Resource.h"

namespace tavik::g::d3d {

class VertexBuffer : public ResourceD3D {
public:
    explicit VertexBuffer(Device* device);
    ~VertexBuffer() override;

    // Size = length rounded up to 32 bytes; no Direct3D call.
    void create(uint32_t length, DWORD usage, D3DPOOL pool);
    void restore() override;
    void release() override;
    void* lock(uint32_t offset, uint32_t length, DWORD flags);
    void unlock();
    // Binds to stream 0 through the device's stream-source cache.
    void bind(uint32_t unused, uint32_t stride, uint32_t offset);
    void mark_full() { write_position_ = size_; }

    uint32_t size() const { return size_; }
    int32_t lock_count() const { return lock_count_; }
    uint32_t write_position() const { return write_position_; }
    IDirect3DVertexBuffer9* buffer() const { return static_cast<IDirect3DVertexBuffer9*>(object_); }

private:
    uint32_t write_position_ = 0;
    DWORD usage_ = 0;
    D3DPOOL pool_ = D3DPOOL_DEFAULT;
    uint32_t size_ = 0;
    int32_t lock_count_ = 0;
};

} // namespace tavik::g::d3d
