#include "d3d_fixture.h"
#include "g/d3d/Resource.h"
#include "g/d3d/Texture.h"
#include "g/d3d/VertexBuffer.h"

using namespace tavik::g::d3d;
using d3d_test::D3dTest;

namespace {

// Records its releases into a shared list of events.
class Watcher : public Resource {
public:
    Watcher(Device* device, std::vector<std::string>* events) : Resource(device), events_(events) {}
    void release() override { events_->push_back("release"); }

private:
    std::vector<std::string>* events_;
};

std::vector<std::string> waits(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind("--- Waiting result", 0) == 0)
            out.push_back(l);
    return out;
}

} // namespace

TEST_F(D3dTest, LostDeviceIsRestored) {
    Device& device = start();
    std::vector<std::string> events;
    Watcher watcher(&device, &events);
    device.set_free_video_mem_callback([&] {
        events.push_back("callback");
        // Textures are unbound before the renderer drops its own.
        EXPECT_EQ(device.texture(0), nullptr);
    });
    Texture t(&device);
    t.create(16, 16, D3DFMT_A8R8G8B8, 1, D3DPOOL_MANAGED, 0, 1, nullptr);
    t.bind(0);
    ASSERT_NE(device.texture(0), nullptr);
    const RECT scissor{1, 2, 30, 40};
    device.set_scissor_rect(scissor);
    PALETTEENTRY entries[256] = {};
    device.pal_add(entries);
    device.pal_add(entries);
    device.pal_release(0);

    platform::d3d9::testing::lose(software_device(), 0, 0);
    const size_t first_line = d3d_lines().size();
    const size_t first_call = double_device().calls.size();
    EXPECT_TRUE(device.present());
    EXPECT_TRUE(in_order(d3d_lines(),
                         {"WARNING: Device lost!", "WARNING: Device cannot reset!",
                          "--- begin Device::restore() ---",
                          "caling Device::free_all_video_mem()...", "caling m_device_p->Reset()...",
                          "--- Waiting result 0 ---",
                          "caling Device::update_texture_stage_state_vals()...",
                          "caling Device::update_texture_vals()...", "update render states...",
                          "restoring palettes...", "--- end Device::restore() ---"},
                         first_line))
        << read_file(dir_ + "/d3d.log");
    EXPECT_EQ(events, (std::vector<std::string>{"callback", "release"}));
    EXPECT_EQ(device.texture(0), nullptr);
    // The device outlives this test's locals and frees its video memory again
    // when it goes.
    device.set_free_video_mem_callback(nullptr);

    // After the Reset: stage states, textures, render states, then both
    // palette slots, the released one too.
    std::vector<std::string> order;
    int palettes = 0;
    for (size_t i = first_call; i < double_device().calls.size(); ++i) {
        const std::string& name = double_device().calls[i].name;
        palettes += name == "SetPaletteEntries";
        if (order.empty() ? name == "Reset" : name != order.back())
            order.push_back(name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Reset", "SetTextureStageState", "SetSamplerState",
                                               "SetTextureStageState", "SetSamplerState",
                                               "SetTexture", "SetRenderState",
                                               "SetPaletteEntries"}));
    EXPECT_EQ(palettes, 2);

    const int scissors = double_device().count("SetScissorRect");
    device.set_scissor_rect(scissor);
    EXPECT_EQ(double_device().count("SetScissorRect"), scissors + 1);
    device.set_scissor_rect(scissor);
    EXPECT_EQ(double_device().count("SetScissorRect"), scissors + 1);
}

TEST_F(D3dTest, ResetRetriedWhileLost) {
    Device& device = start();
    platform::d3d9::testing::lose(software_device(), 0, 2);
    EXPECT_TRUE(device.present());
    EXPECT_EQ(waits(d3d_lines()),
              (std::vector<std::string>{"--- Waiting result -2005530520 ---",
                                        "--- Waiting result -2005530520 ---",
                                        "--- Waiting result 0 ---"}));
}

TEST_F(D3dTest, DeviceThatCannotBeResetYet) {
    Device& device = start();
    std::shared_ptr<VertexBuffer> b = device.get_dynamic_vertex_buffer(0, 40, 5, 0);
    b->lock(0, 400, D3DLOCK_DISCARD);
    b->unlock();
    platform::d3d9::testing::lose(software_device(), 1, 0);
    EXPECT_TRUE(device.present());
    EXPECT_EQ(double_device().count("Reset"), 0);
    EXPECT_EQ(b->write_position(), 400u);
    // The next frame resets it.
    EXPECT_TRUE(device.present());
    EXPECT_EQ(double_device().count("Reset"), 1);
}

TEST_F(D3dTest, LiveDefaultTextureStopsTheReset) {
    Device& device = start();
    IDirect3DTexture9* kept = nullptr;
    ASSERT_EQ(device.get_device()->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                                 &kept),
              D3D_OK);
    platform::d3d9::testing::lose(software_device(), 0, 0);
    EXPECT_FALSE(device.present());
    kept->Release();
}

TEST_F(D3dTest, ResetGivesUpAfterTwentyAttempts) {
    Device& device = start();
    platform::d3d9::testing::lose(software_device(), 0, 25);
    const size_t first_call = double_device().calls.size();
    EXPECT_TRUE(device.present());
    EXPECT_EQ(double_device().count("Reset"), Device::kResetAttempts);
    for (size_t i = first_call; i < double_device().calls.size(); ++i)
        EXPECT_NE(double_device().calls[i].name, "SetRenderState");
    EXPECT_FALSE(in_order(d3d_lines(), {"--- end Device::restore() ---"}));

    EXPECT_TRUE(device.present());
    EXPECT_EQ(double_device().count("Reset"), 26);
    EXPECT_TRUE(in_order(d3d_lines(), {"--- Waiting result 0 ---", "--- end Device::restore() ---"}));
}
