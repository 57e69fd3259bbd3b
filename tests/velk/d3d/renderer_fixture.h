// The Direct3D renderer on a dummy-driver window: an application whose
// logical size is 800 x 600 (unless a test says otherwise), its renderer
// made windowed on the window, and helpers that read presented frames and
// build test pictures.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "g/d3d/Device.h"
#include "platform/d3d9/d3d9.h"
#include "support/test_window.h"
#include "velk/app/VelkAppBase.h"
#include "velk/d3d/D3DImage.h"
#include "velk/d3d/D3DInterface.h"
#include "velk/d3d/TextureData.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"

namespace qv_test {

// Counts how often the renderer asks for the window and device anew.
class RendererApp : public Velk::VelkAppBase {
public:
    RendererApp(int w, int h) {
        mWidth = w;
        mHeight = h;
    }
    void MakeWindow() override {
        ++makeWindowCalls;
        VelkAppBase::MakeWindow();
    }
    int makeWindowCalls = 0;
};

class RendererTest : public ::testing::Test {
protected:
    // Makes the window (client size) and the application (logical size) and
    // sets the renderer up on them.
    void Start(int windowW = 800, int windowH = 600, int logicalW = 800, int logicalH = 600,
               bool fillWindow = false) {
        // These tests look at the frames the device presents.
        platform::d3d9::testing::keep_presented_frames(true);
        window = std::make_unique<TestWindow>(windowW, windowH);
        app = std::make_unique<RendererApp>(logicalW, logicalH);
        app->mFillWindow = fillWindow;
        ASSERT_TRUE(r().InitFromWindow(window->handle(), true));
    }
    void TearDown() override {
        app.reset();
        window.reset();
    }

    Velk::D3DInterface& r() { return *app->mD3DInterface; }
    tavik::g::d3d::Device& device() { return *r().GetDevice(); }
    IDirect3DDevice9* d3d() { return r().GetD3DDevice(); }
    Velk::D3dScreenImage* screen() { return r().GetScreenImage(); }

    platform::d3d9::testing::Frame Presented() {
        return platform::d3d9::testing::presented_frame(d3d());
    }
    static uint32_t At(const platform::d3d9::testing::Frame& f, int x, int y) {
        uint32_t v;
        std::memcpy(&v, f.pixels.data() + size_t(y) * f.pitch + size_t(x) * 4, 4);
        return v & 0xFFFFFF;
    }

    // A Direct3D picture of the application with the given words.
    std::unique_ptr<Velk::D3DImage> Picture(int w, int h, const std::vector<uint32_t>& words,
                                            uint32_t hints = 0) {
        auto image = std::make_unique<Velk::D3DImage>(app.get(), &r());
        image->textureHints = hints;
        image->SetBits(words.data(), w, h, true);
        return image;
    }
    static std::vector<uint32_t> Gradient(int w, int h, uint32_t alpha = 0xFF000000u) {
        std::vector<uint32_t> px(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px[size_t(y * w + x)] = alpha | uint32_t(x * 7 & 255) << 16 |
                                        uint32_t(y * 5 & 255) << 8 | uint32_t((x + y) & 255);
        return px;
    }

    std::unique_ptr<TestWindow> window;
    std::unique_ptr<RendererApp> app;
};

} // namespace qv_test
