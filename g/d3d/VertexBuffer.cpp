/*
 * Hands out a lazily created Direct3D vertex buffer: create only records the size, usage and pool,
 * and lock and bind go through restore, which makes the buffer when there is none.
 */
#include "g/d3d/VertexBuffer.h"

#include "g/d3d/Device.h"
#include "g/d3d/ExcD3d.h"

namespace tavik::g::d3d {

VertexBuffer::VertexBuffer(Device* device) : ResourceD3D(device) {}

VertexBuffer::~VertexBuffer() { release(); }

void VertexBuffer::create(uint32_t length, DWORD usage, D3DPOOL pool) {
    // A length of 100 becomes 131 / 32 * 32 = 128.
    size_ = (length + 31) / 32 * 32;
    usage_ = usage;
    pool_ = pool;
    write_position_ = 0;
}

void VertexBuffer::restore() {
    if (!object_)
        object_ = device_->create_vertex_buffer(size_, usage_, 0, pool_);
}

void VertexBuffer::release() {
    if (object_ && pool_ == D3DPOOL_DEFAULT) {
        object_->Release();
        object_ = nullptr;
    }
}

void* VertexBuffer::lock(uint32_t offset, uint32_t length, DWORD flags) {
    restore();
    void* data = nullptr;
    check_res(buffer()->Lock(offset, length, &data, flags));
    ++lock_count_;
    // Only append-style locks move the write position; a plain lock rewrites in place and leaves
    // it alone.
    if (flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE))
        write_position_ = offset + length;
    return data;
}

void VertexBuffer::unlock() {
    check_res(buffer()->Unlock());
    --lock_count_;
}

void VertexBuffer::bind(uint32_t, uint32_t stride, uint32_t offset) {
    restore();
    device_->change_stream_source(0, buffer(), stride, offset);
}

} // namespace tavik::g::d3d
