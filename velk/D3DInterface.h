// The renderer of the application: the Direct3D device on the main window.
// So far straight over the software device: the device for the window (at
// the client size when windowed, 800 x 600 X8R8G8B8 in full screen) cleared
// to black, presentation, the presentation rectangle, the display's refresh
// rate and the cursor position. No screen image and no image cursor yet.
#pragma once
#include <atomic>

#include "platform/types.h"
#include "velk/Color.h"

class IDirect3D9;
class IDirect3DDevice9;

namespace Velk {

class Image;
class VelkAppBase;

class D3DInterface {
public:
    explicit D3DInterface(VelkAppBase* app);
    D3DInterface(const D3DInterface&) = delete;
    D3DInterface& operator=(const D3DInterface&) = delete;
    ~D3DInterface();

    // Makes the device for the window and clears it to black; false when no
    // device can be made.
    bool InitFromWindow(HWND window, bool windowed);
    void ReleaseDevice();
    bool Present();
    bool DrawCursorAndPresent() { return Present(); }

    // The logical size: the application's game area.
    int GetWidth() const;
    int GetHeight() const;
    // The back buffer's size (0 without a device).
    int GetBackBufferWidth() const { return mBackBufferWidth; }
    int GetBackBufferHeight() const { return mBackBufferHeight; }
    // Where the game area shows in the client area: the whole client area when
    // windowed, the largest centred 4:3 rectangle in full screen.
    Rect GetPresentationRect() const { return mPresentationRect; }
    // The display's refresh rate in Hz; 0 when unknown.
    int GetRefreshRate() const;

    void SetCursorPos(int x, int y);
    int GetCursorX() const { return mCursorX.load(); }
    int GetCursorY() const { return mCursorY.load(); }
    bool SetCursorImage(Image* image);
    Image* GetScreenImage() { return nullptr; }
    IDirect3DDevice9* GetDevice() { return mDevice; }

private:
    VelkAppBase* mApp;
    IDirect3D9* mD3D = nullptr;
    IDirect3DDevice9* mDevice = nullptr;
    HWND mWindow = nullptr;
    int mBackBufferWidth = 0;
    int mBackBufferHeight = 0;
    Rect mPresentationRect;
    std::atomic<int> mCursorX{0};
    std::atomic<int> mCursorY{0};
};

} // namespace Velk
