/*
 * Checks vertex buffers and the device's pool of shared dynamic ones, using the doubles of the
 * fixture to count what reaches Direct3D. A buffer only notes its size on create() and gets its
 * Direct3D object at a later lock(). Locks move a write position, and the pool chooses buffers by
 * whether they are locked and large enough.
 */
#include "d3d_fixture.h"
#include "g/d3d/VertexBuffer.h"

using namespace tavik::g::d3d;
using d3d_test::D3dTest;

TEST_F(D3dTest, VertexBufferSizesAndWritePosition) {
    Device& device = start();
    // Lengths round up: 100 becomes 128, while 64 and 0 stay as they are.
    for (auto [length, size] : {std::pair{100u, 128u}, {64u, 64u}, {0u, 0u}}) {
        VertexBuffer b(&device);
        b.create(length, 0, D3DPOOL_DEFAULT);
        EXPECT_EQ(b.size(), size) << length;
        EXPECT_EQ(b.buffer(), nullptr);
    }
    VertexBuffer b(&device);
    b.create(2048, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT);
    ASSERT_NE(b.lock(400, 800, D3DLOCK_NOOVERWRITE), nullptr);
    // The position is the end of the locked range, 400 + 800. The plain lock at 0 further down
    // does not move it back.
    EXPECT_EQ(b.write_position(), 1200u);
    EXPECT_EQ(b.lock_count(), 1);
    b.unlock();
    b.lock(0, 800, 0);
    EXPECT_EQ(b.write_position(), 1200u);
    b.unlock();
    EXPECT_EQ(b.lock_count(), 0);
    b.bind(0, 40, 0);
    EXPECT_EQ(device.stream_source(0).buffer, b.buffer());
    EXPECT_EQ(device.stream_source(0).stride, 40u);
}

TEST_F(D3dTest, SharedDynamicBuffers) {
    Device& device = start();
    std::shared_ptr<VertexBuffer> first = device.get_dynamic_vertex_buffer(0, 40, 5, 0);
    EXPECT_EQ(first->size(), 400512u);
    EXPECT_TRUE(in_order(d3d_lines(), {"Summary size of dynamic vertex buffers = 400512 in 1 buffers"}));

    first->lock(0, 400, D3DLOCK_DISCARD);
    // The first buffer is still locked, so the same request has to be answered with another one.
    std::shared_ptr<VertexBuffer> second = device.get_dynamic_vertex_buffer(0, 40, 5, 0);
    EXPECT_NE(second, first);
    first->unlock();
    EXPECT_EQ(device.get_dynamic_vertex_buffer(0, 40, 5, 0), first);

    // Larger than the first free buffer: it is replaced in its place.
    std::shared_ptr<VertexBuffer> grown = device.get_dynamic_vertex_buffer(0, 40, 60000, 0);
    // 60000 vertices of 40 bytes are 2400000 bytes. With the second buffer's 400512 the logged sum
    // is 2800512.
    EXPECT_EQ(grown->size(), 2400000u);
    EXPECT_EQ(device.dynamic_vertex_buffers().front(), grown);
    EXPECT_TRUE(in_order(d3d_lines(), {"Summary size of dynamic vertex buffers = 2800512 in 2 buffers"}));

    // Every buffer locked: a new one is appended, 500 bytes larger.
    grown->lock(0, 40, D3DLOCK_DISCARD);
    second->lock(0, 40, D3DLOCK_DISCARD);
    std::shared_ptr<VertexBuffer> appended = device.get_dynamic_vertex_buffer(0, 40, 60000, 0);
    // 2400000 + 500 rounds up to 2400512.
    EXPECT_EQ(appended->size(), 2400512u);
    EXPECT_EQ(device.dynamic_vertex_buffers().size(), 3u);
    grown->unlock();
    second->unlock();

    // Presenting moves each position to the end, so no room counts as left for appending.
    EXPECT_TRUE(device.present());
    for (const auto& b : device.dynamic_vertex_buffers())
        EXPECT_EQ(b->write_position(), b->size());
}

TEST_F(D3dTest, DefaultBufferComesBackAfterReset) {
    Device& device = start();
    std::shared_ptr<VertexBuffer> b = device.get_dynamic_vertex_buffer(0, 40, 5, 0);
    b->lock(0, 400, D3DLOCK_DISCARD);
    b->unlock();
    const int made = double_device().count("CreateVertexBuffer");
    platform::d3d9::testing::lose(software_device(), 0, 0);
    EXPECT_TRUE(device.present());
    // Direct3D 9 needs default-pool resources released before a reset. The object goes but the
    // position stays, and the next lock makes exactly one new object.
    EXPECT_EQ(b->buffer(), nullptr);
    EXPECT_EQ(b->write_position(), 400u);
    ASSERT_NE(b->lock(400, 40, D3DLOCK_NOOVERWRITE), nullptr);
    b->unlock();
    EXPECT_EQ(double_device().count("CreateVertexBuffer"), made + 1);
    EXPECT_EQ(b->write_position(), 440u);
}
