// Frames of the Direct3D interface: set-up from the window, scenes and the
// states they send, presenting and clearing, the 50-frame texture purge,
// errors, and a minimised window.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/files/registry.h"
#include "renderer_fixture.h"
#include "t/Log.h"
#include "velk/app/CursorDrawer.h"

using namespace Velk;
using qv_test::RendererTest;

namespace {

// A texture whose level 0 cannot be locked.
class UnlockableTexture : public IDirect3DTexture9 {
public:
    // The counts are fixed because the test owns the object on its stack, so no Release may delete
    // it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    DWORD GetLevelCount() override { return 1; }
    HRESULT GetLevelDesc(UINT, D3DSURFACE_DESC*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetSurfaceLevel(UINT, IDirect3DSurface9**) override { return D3DERR_INVALIDCALL; }
    // Fails without filling in the locked rectangle, so a caller that ignored the result would
    // have no valid pointer to write to.
    HRESULT LockRect(UINT, D3DLOCKED_RECT*, const RECT*, DWORD) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT UnlockRect(UINT) override {
        // Counted so that the test can tell whether a caller unlocks after a lock that failed.
        ++unlocks;
        return D3D_OK;
    }
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }
    int unlocks = 0;
};

// Reads the bytes as they are, without translating line ends. A file that cannot be opened gives
// an empty string, so a search in it fails.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

TEST_F(RendererTest, InitFromWindowReadsTheDevice) {
    Start();
    EXPECT_EQ(r().GetRefreshRate(), 60);
    // Whole milliseconds: 1000 / 60 is 16.67, cut down to 16.
    EXPECT_EQ(r().GetRefreshPeriod(), 16);
    EXPECT_FALSE(gTextureLimits.powerOfTwo);
    EXPECT_EQ(gTextureLimits.maxWidth, 2048);
    EXPECT_EQ(gTextureLimits.maxHeight, 2048);
    EXPECT_EQ(gTextureLimits.minWidth, 2);
    EXPECT_EQ(gTextureLimits.maxAspect, 65536);
    EXPECT_EQ(gTextureLimits.formatsMask, 7);
    const Rect s = r().GetScreenRect();
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 0);
    EXPECT_EQ(s.width, 800);
    EXPECT_EQ(s.height, 600);
}

TEST_F(RendererTest, FrameWithoutDrawingHasNoSceneAndClearsEverything) {
    Start();
    {
        Graphics g(screen());
        g.SetColor(Color(255, 0, 0, 255));
        g.FillRect(0, 0, 800, 600);
        // The first drawing call opens the scene; creating the Graphics is not what the test
        // relies on.
        EXPECT_TRUE(r().IsSceneOpen());
    }
    r().Present();
    EXPECT_EQ(At(Presented(), 400, 300), 0xFF0000u);
    EXPECT_EQ(r().GetSceneDepth(), 0);
    // Nothing was drawn since the last Present, so no scene is open, yet this frame must still
    // clear the red left by the one before and be counted.
    r().Present();
    EXPECT_FALSE(r().IsSceneOpen());
    EXPECT_EQ(r().GetSceneDepth(), 0);
    EXPECT_EQ(At(Presented(), 400, 300), 0u);
    EXPECT_EQ(r().GetFrameCount(), 2);
}

TEST_F(RendererTest, StatesAreSentOncePerFrameAndOnlyWhenChanged) {
    Start();
    auto image = Picture(32, 32, Gradient(32, 32));
    Graphics g(screen());
    // Adds up three running counters. If the sum is the same before and after a draw, no state of
    // these kinds was sent again.
    auto sends = [&] {
        const auto& s = device().statistics();
        return s.render_state_sends + s.texture_stage_state_sends + s.sampler_state_sends;
    };
    g.DrawImage(image.get(), 10, 10);
    EXPECT_TRUE(r().IsSceneOpen());
    EXPECT_EQ(r().GetSceneDepth(), 1);
    // The first draw of a scene tests alpha as its graphics asks (not at
    // all here), as every later draw does.
    EXPECT_EQ(device().render_state(D3DRS_ALPHATESTENABLE), 0u);
    EXPECT_EQ(device().sampler_state(0, D3DSAMP_MAGFILTER), D3DTEXF_POINT);

    const uint32_t afterFirst = sends();
    // The same draw with the same settings needs no state changes, so the sum must stand still.
    g.DrawImage(image.get(), 10, 10);
    EXPECT_EQ(sends(), afterFirst);
    EXPECT_EQ(device().render_state(D3DRS_ALPHATESTENABLE), 0u);

    // Changing the graphics between two draws must reach the device within the same scene. The
    // draw after that repeats the new settings and again sends nothing.
    g.alphaTestEnabled = true;
    g.alphaRef = 0x80;
    g.alphaFunc = int(D3DCMP_GREATER);
    g.DrawImage(image.get(), 10, 10);
    EXPECT_EQ(device().render_state(D3DRS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(device().render_state(D3DRS_ALPHAREF), 0x80u);

    const uint32_t afterThird = sends();
    g.DrawImage(image.get(), 10, 10);
    EXPECT_EQ(sends(), afterThird);
    EXPECT_EQ(r().GetSceneDepth(), 1);
}

TEST_F(RendererTest, TexturesNotDrawnFor50FramesAreFreed) {
    Start();
    auto early = Picture(16, 16, Gradient(16, 16));
    auto late = Picture(16, 16, Gradient(16, 16));
    Graphics g(screen());
    g.DrawImage(early.get(), 0, 0);
    // The early image is drawn before the first Present and the late one after the 50th. At the
    // end the late image has gone through 50 Presents, as many as the early one had when it was
    // still kept, while the early one has gone through 100.
    for (int frame = 1; frame <= 100; ++frame) {
        r().Present();
        if (frame == 50) {
            EXPECT_NE(early->textureData, nullptr) << "kept through Present 50";
            g.DrawImage(late.get(), 0, 0);
        }
    }
    EXPECT_EQ(early->textureData, nullptr);
    EXPECT_NE(late->textureData, nullptr);
    // The freed image must also have left the renderer's list, not just lost its texture.
    EXPECT_EQ(r().TexturedImages(), std::vector<MemoryImage*>{late.get()});
    // The image keeps its pixels and makes its textures again when drawn.
    g.DrawImage(early.get(), 0, 0);
    EXPECT_NE(early->textureData, nullptr);
}

TEST_F(RendererTest, DirectXErrorsAreRecordedLoggedAndWritten) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folders.
    const std::string root = ::testing::TempDir() + "qv_d3d_err_" + std::to_string(::getpid());
    fs::create_directories(root + "/config");
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    const std::string log = root + "/errors.log";
    // The log file and threshold are set before the renderer starts and before the failing lock,
    // so that the error is written to this file.
    tavik::reset_log_state_for_tests(log);
    tavik::set_log_threshold(tavik::kLogAllKinds, tavik::kLogLevelMax);
    Start();
    app->mRegKey = "Tav\\Renderer";

    EXPECT_FALSE(CheckDXError(D3D_OK, "Anything"));
    EXPECT_EQ(GetLastDXErrorText(), "");

    auto image = Picture(8, 8, Gradient(8, 8));
    UnlockableTexture texture;
    // Kept to show that a failed copy leaves the source image's pixels alone.
    const uint32_t before = image->GetBits()[0];
    D3DInterface::CopyImageToTexture(&texture, image.get(), 0, 0, 8, 8, kPiece8888);
    EXPECT_EQ(texture.unlocks, 0) << "a failed lock is not unlocked";
    EXPECT_EQ(image->GetBits()[0], before);
    // The recorded text is the name of the step, a colon and the name of the error code.
    EXPECT_EQ(GetLastDXErrorText(), "Lock Texture: D3DERR_INVALIDCALL");
    EXPECT_EQ(GetLastDXError(), D3DERR_INVALIDCALL);
    // The length goes in as the size of the buffer. The buffer starts out zeroed, so the string
    // made from it below ends properly even if the stored value has no terminator.
    uint8_t bytes[256] = {};
    uint32_t type = 0, length = sizeof bytes;
    ASSERT_TRUE(app->ReadRegistryValue("Test3D\\RuntimeError", &type, bytes, &length,
                                       HKEY_CURRENT_USER));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes)), "Lock Texture: D3DERR_INVALIDCALL");
    tavik::reset_log_state_for_tests(root + "/after.log"); // closes errors.log
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("CheckDXError"), std::string::npos) << text;
    EXPECT_NE(text.find("Lock Texture: D3DERR_INVALIDCALL"), std::string::npos) << text;

    // A frame that closes a scene clears the last error text.
    {
        // The fill opens a scene for Present to close; a frame without one would not show the
        // clearing.
        Graphics g(screen());
        g.FillRect(0, 0, 4, 4);
    }
    r().Present();
    EXPECT_EQ(GetLastDXErrorText(), "");
    // The image goes before the renderer whose textures it may hold. TearDown is then called by
    // hand, so the renderer is shut down before the log is reset and the folder removed. The
    // fixture calls it again at the end, so it must stand being run twice.
    image.reset();
    TearDown();
    tavik::reset_log_state_for_tests("");
    fs::remove_all(root);
}

TEST_F(RendererTest, MinimisedApplicationDrawsNothing) {
    Start();
    auto image = Picture(32, 32, Gradient(32, 32));
    app->mMinimized = true;
    {
        Graphics g(screen());
        g.SetColor(Color(255, 255, 255, 255));
        g.FillRect(0, 0, 100, 100);
        g.DrawImage(image.get(), 0, 0);
    }
    EXPECT_FALSE(r().IsSceneOpen());
    // The draw must stop before it makes a texture, not merely leave the screen black.
    EXPECT_EQ(image->textureData, nullptr);
    r().Present();
    EXPECT_EQ(At(Presented(), 10, 10), 0u);
}

TEST_F(RendererTest, CursorIsDrawnOverThePresentedFrame) {
    Start();
    auto picture = std::shared_ptr<Image>(Picture(8, 8, std::vector<uint32_t>(64, 0xFFFF0000u)));
    EXPECT_TRUE(r().SetCursorImage(picture));
    auto drawer = std::make_shared<CursorImageDrawer>(picture);
    // The result tells whether the drawer changed: true for a new one, false for the same one
    // again, and true when it is taken away.
    EXPECT_TRUE(r().SetCursorDrawer(drawer));
    EXPECT_FALSE(r().SetCursorDrawer(drawer)) << "the drawer already installed";
    r().SetCursorPos(100, 200);
    r().DrawCursorAndPresent();
    const auto f = Presented();
    EXPECT_EQ(At(f, 100, 200), 0xFF0000u);
    EXPECT_EQ(At(f, 300, 300), 0u);
    EXPECT_TRUE(r().SetCursorDrawer(nullptr));
    // Without a drawer nothing appears at the cursor's position, although the cursor image is
    // still set, and the cursor from the last frame is gone.
    r().DrawCursorAndPresent();
    EXPECT_EQ(At(Presented(), 100, 200), 0u);
}

TEST_F(RendererTest, TextureThatCannotBeMadeDrawsNothingAndIsTriedAgain) {
    Start();
    auto image = Picture(5000, 2, std::vector<uint32_t>(10000, 0xFF00FF00u));
    image->purgeWanted = false;
    // The limits are global, so they are put back both for the second draw and for the tests that
    // follow.
    const TextureLimits saved = gTextureLimits;
    // At this limit the 5000 wide image counts as a single piece, but the device stops at 2048, so
    // making the texture fails.
    gTextureLimits.maxWidth = 8192; // more than the device can make
    {
        Graphics g(screen());
        g.DrawImage(image.get(), 0, 0);
    }
    ASSERT_NE(image->textureData, nullptr);
    // The failed attempt leaves a record without a usable format. It must not keep the next draw
    // from trying again.
    EXPECT_EQ(image->textureData->pixelFormat, kPieceNone);
    r().Present();
    EXPECT_EQ(At(Presented(), 10, 1), 0u);
    // With the limit back at 2048 the width is split into at least three pieces, which the device
    // can make, and the same image now appears.
    gTextureLimits = saved;
    {
        Graphics g(screen());
        g.DrawImage(image.get(), 0, 0);
    }
    r().Present();
    EXPECT_EQ(At(Presented(), 10, 1), 0x00FF00u);
}
