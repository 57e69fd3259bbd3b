/*
 * Runs the texture and surface classes against a software Direct3D 9 device whose calls are
 * counted, so the tests check both results and traffic to the driver. They follow a texture from
 * create through bind, device loss and reset, and compare pools by when a video texture exists and
 * whether a separate system copy stands beside it. Surface doubles wrap a real level to record
 * lock flags or to make a lock return a chosen error. Errors are compared as HRESULT values taken
 * from the raised exception.
 */
#include <cstring>

#include "d3d_fixture.h"
#include "g/d3d/ExcD3d.h"
#include "g/d3d/Surface.h"
#include "g/d3d/Texture.h"

using namespace tavik::g;
using namespace tavik::g::d3d;
using d3d_test::D3dTest;
using d3d_test::SurfaceDouble;

namespace {

// D3D_OK doubles as the answer for "nothing was raised", so a test expecting an error code also
// fails when the call quietly succeeds. Exceptions of other types pass through and fail the test
// by themselves.
HRESULT raised_result(const std::function<void()>& f) {
    try {
        f();
    } catch (const ExcD3d& e) {
        return e.result();
    }
    return D3D_OK;
}

// References held on a Direct3D object besides the caller's own.
ULONG count_of(IUnknown* object) {
    // Release returns the count left after it, so the AddRef and Release pair reads the count and
    // leaves it unchanged.
    object->AddRef();
    return object->Release();
}

} // namespace

TEST_F(D3dTest, FormatTablesOfTheSoftwareDevice) {
    Device& device = start();
    struct Case {
        D3DFORMAT wanted;
        DWORD usage;
        D3DFORMAT used;
    };
    // A format with alpha is replaced by one with alpha, as DXT1 by A4R4G4B4. The usage matters
    // too: R5G6B5 as a render target becomes X8R8G8B8. D3DFMT_UNKNOWN in the last column stands
    // for no usable format, on which create raises, as the dynamic texture below shows.
    const Case cases[] = {
        {D3DFMT_R8G8B8, 0, D3DFMT_X8R8G8B8},
        {D3DFMT_P8, 0, D3DFMT_X8R8G8B8},
        {D3DFMT_X1R5G5B5, 0, D3DFMT_R5G6B5},
        {D3DFMT_A1R5G5B5, 0, D3DFMT_A4R4G4B4},
        {D3DFMT_DXT1, 0, D3DFMT_A4R4G4B4},
        {D3DFMT_DXT5, 0, D3DFMT_A8R8G8B8},
        {D3DFMT_L8, 0, D3DFMT_UNKNOWN},
        {D3DFMT_R5G6B5, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8},
        {D3DFMT_A4R4G4B4, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8},
        {D3DFMT_D16, D3DUSAGE_DEPTHSTENCIL, D3DFMT_UNKNOWN},
        {D3DFMT_A8R8G8B8, D3DUSAGE_DYNAMIC, D3DFMT_UNKNOWN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(device.texture_format(c.wanted, c.usage), c.used)
            << format_name(c.wanted) << " usage " << c.usage;

    // The substitution has to reach the pixel format and the locked surface too: the 24-bit
    // request ends as X8R8G8B8, which is pixel format id 2.
    Texture t(&device);
    t.create(16, 16, D3DFMT_R8G8B8, 1, D3DPOOL_MANAGED, 0, 1, nullptr);
    EXPECT_EQ(t.format(), D3DFMT_X8R8G8B8);
    EXPECT_EQ(t.pel_fmt().id(), 2);
    EXPECT_EQ(t.lock_level(0)->format().id(), 2);

    Texture dynamic(&device);
    EXPECT_EQ(raised_result([&] {
                  dynamic.create(16, 16, D3DFMT_A8R8G8B8, 1, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC,
                                 1, nullptr);
              }),
              D3DERR_INVALIDCALL);
}

TEST_F(D3dTest, DefaultPoolTextureLivesFromBindToReset) {
    Device& device = start();
    Texture t(&device);
    t.create(64, 64, D3DFMT_A8R8G8B8, 1, D3DPOOL_DEFAULT, 0, 1, nullptr);
    // In the default pool create makes no video texture, so the memory size stays 0 until the
    // first bind.
    EXPECT_EQ(t.video_texture(), nullptr);
    EXPECT_EQ(t.get_memory_size(), 0);

    const int set_before = double_device().count("SetTexture");
    t.bind(0);
    // The second bind finds the texture already set on stage 0 and must not reach the device,
    // hence a difference of one SetTexture call.
    t.bind(0);
    // 64 * 64 pixels of 4 bytes are 16384 bytes.
    EXPECT_EQ(t.get_memory_size(), 16384);
    EXPECT_EQ(double_device().count("SetTexture") - set_before, 1);
    EXPECT_EQ(device.texture(0), t.video_texture());
    EXPECT_EQ(double_device().count("UpdateTexture"), 0);

    platform::d3d9::testing::lose(software_device(), 0, 0);
    // The reset happens inside present. It has to drop the video texture and clear the stage as
    // well, or the device would still hold a pointer to a released texture.
    EXPECT_TRUE(device.present());
    EXPECT_EQ(t.video_texture(), nullptr);
    EXPECT_EQ(t.get_memory_size(), 0);
    EXPECT_EQ(device.texture(0), nullptr);

    // This bind makes a new video texture and fills it from the system copy with one
    // UpdateTexture, whereas the very first bind above uploaded nothing.
    t.bind(0);
    EXPECT_EQ(t.get_memory_size(), 16384);
    EXPECT_EQ(double_device().count("UpdateTexture"), 1);
}

TEST_F(D3dTest, ManagedTextureKeepsOneTextureThroughReset) {
    Device& device = start();
    Texture t(&device);
    t.create(32, 32, D3DFMT_A8R8G8B8, 1, D3DPOOL_MANAGED, 0, 1, nullptr);
    IDirect3DTexture9* video = t.video_texture();
    ASSERT_NE(video, nullptr);
    // A managed texture is its own system copy: both getters return the same object, which exists
    // from create on. That is why release and restore must leave the pointer as it was.
    EXPECT_EQ(t.system_copy(), video);
    t.release();
    t.restore();
    EXPECT_EQ(t.video_texture(), video);
    EXPECT_EQ(t.get_memory_size(), 4096);
}

TEST_F(D3dTest, MipLevelsAreAreaAverages) {
    Device& device = start();
    Texture t(&device);
    t.create(256, 4, D3DFMT_A8R8G8B8, 4, D3DPOOL_MANAGED, 0, scale_mode_average, nullptr);
    ASSERT_EQ(t.level_count(), 4u);
    {
        // The surface and the lock live in an inner block, so the level is unlocked before
        // generate_mip_levels reads it.
        std::unique_ptr<Surface> level = t.lock_level(0);
        Image::Lock lock(*level, nullptr, lock_write);
        for (int y = 0; y < 4; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(lock.pixels + y * lock.pitch);
            // Each colour channel changes at its own rate, so mixed-up channels or axes would
            // show. Red wraps at 256, for example from 252 at x 36 to 3 at x 37 in row 0, which
            // makes neighbouring pixels differ strongly.
            for (int x = 0; x < 256; ++x)
                row[x] = 0xFF000000u | uint32_t((x * 7 + y * 50) & 0xFF) << 16 |
                         uint32_t(x & 0xFF) << 8 | uint32_t(y * 3);
        }
    }
    t.generate_mip_levels();
    EXPECT_TRUE(t.modified());

    // Each side is halved and stops at 1, so the 4 rows become 2, 1 and again 1 while the width
    // goes on shrinking.
    const int sizes[4][2] = {{256, 4}, {128, 2}, {64, 1}, {32, 1}};
    for (uint32_t i = 0; i < 4; ++i) {
        std::unique_ptr<Surface> level = t.lock_level(i);
        EXPECT_EQ(level->width(), sizes[i][0]) << i;
        EXPECT_EQ(level->height(), sizes[i][1]) << i;
    }
    std::unique_ptr<Surface> level0 = t.lock_level(0);
    std::unique_ptr<Surface> level1 = t.lock_level(1);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 128; x += 9) {
            uint32_t want = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += level0->get_pixel(2 * x + dx, 2 * y + dy) >> shift & 0xFF;
                // The average is cut, not rounded. For level 1 pixel (18, 0) the reds are 252, 3,
                // 46 and 53, whose sum 354 gives 88, and the blues 0, 0, 3 and 3 give 1.
                want |= (sum / 4) << shift;
            }
            EXPECT_EQ(level1->get_pixel(x, y), want) << x << "," << y;
        }
    }

    // With one level there is nothing to generate, so the texture must not be marked as modified.
    Texture single(&device);
    single.create(16, 16, D3DFMT_A8R8G8B8, 1, D3DPOOL_MANAGED, 0, scale_mode_average, nullptr);
    single.generate_mip_levels();
    EXPECT_FALSE(single.modified());
}

TEST_F(D3dTest, SurfaceLocksAndReferences) {
    Device& device = start();
    Texture t(&device);
    t.create(8, 8, D3DFMT_A8R8G8B8, 1, D3DPOOL_SYSTEMMEM, 0, 1, nullptr);
    IDirect3DTexture9* copy = t.system_copy();
    const ULONG held = count_of(copy);

    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(copy->GetSurfaceLevel(0, &level), D3D_OK);
    auto* recorder = new SurfaceDouble(level);
    // This extra reference keeps the double alive after s has gone, so that its recorded flags can
    // still be read.
    recorder->AddRef();
    {
        Surface s(recorder, nullptr);
        EXPECT_EQ(s.format().id(), 3);
        EXPECT_EQ(s.width(), 8);
        s.fill(0xFF102030u);
        EXPECT_EQ(s.get_pixel(7, 7), 0xFF102030u);
        Image::Lock whole(s, nullptr, lock_write_whole);
        EXPECT_NE(whole.pixels, nullptr);
    }
    // Read-write, the one-pixel read, write-whole of a surface that is not dynamic.
    EXPECT_EQ(recorder->lock_flags, (std::vector<DWORD>{0, D3DLOCK_READONLY, 0}));
    recorder->Release();
    // The count is back at its starting value only if the surface, the double and the level have
    // each given up their references.
    EXPECT_EQ(count_of(copy), held);
}

TEST_F(D3dTest, LostLockGivesNoPixels) {
    Device& device = start();
    Texture t(&device);
    t.create(8, 8, D3DFMT_A8R8G8B8, 1, D3DPOOL_SYSTEMMEM, 0, 1, nullptr);
    {
        std::unique_ptr<Surface> level = t.lock_level(0);
        // A known value goes in through a working lock first, so the last read can tell whether
        // any later write got through.
        level->fill(0x11223344u);
    }
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(t.system_copy()->GetSurfaceLevel(0, &level), D3D_OK);
    // A lost device is not treated as an error: the lock succeeds with null pixels, and fill,
    // get_pixel and assign in both directions have to cope with that by doing nothing.
    Surface lost(new SurfaceDouble(level, D3DERR_DEVICELOST), nullptr);
    Image::Lock lock(lost, nullptr, lock_read_write);
    EXPECT_EQ(lock.pixels, nullptr);
    lost.fill(0xFFFFFFFFu);
    EXPECT_EQ(lost.get_pixel(1, 1), 0u);
    ImageRow row(8, 8, PelFmt(3));
    row.assign(0, 0, lost);
    lost.assign(0, 0, row);
    // Nothing reached the pixels.
    EXPECT_EQ(t.lock_level(0)->get_pixel(1, 1), 0x11223344u);

    // A failing lock raises and leaves the record as it was.
    ASSERT_EQ(t.system_copy()->GetSurfaceLevel(0, &level), D3D_OK);
    Surface failing(new SurfaceDouble(level, D3DERR_INVALIDCALL), nullptr);
    // This form of the constructor only prepares a record and takes no lock, since the failing
    // surface would otherwise raise here. The odd pitch of 7 then shows whether the failed lock
    // wrote to the record.
    Image::Lock record(failing, lock_read);
    record.pitch = 7;
    EXPECT_EQ(raised_result([&] { failing.lock(record, nullptr, lock_read); }), D3DERR_INVALIDCALL);
    EXPECT_EQ(record.pitch, 7);
    EXPECT_EQ(record.pixels, nullptr);
}

TEST_F(D3dTest, DepthTextureHasNoLockableCopy) {
    Device& device = start();
    Texture t(&device);
    // texture_format has no answer for D16, so the depth texture is made with create_exact.
    // Without a system copy there is nothing to lock, and lock_level raises.
    t.create_exact(16, 16, D3DFMT_D16, 1, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, 1, nullptr);
    EXPECT_EQ(t.system_copy(), nullptr);
    EXPECT_EQ(t.level_count(), 1u);
    EXPECT_EQ(raised_result([&] { t.lock_level(0); }), D3DERR_INVALIDCALL);
}
