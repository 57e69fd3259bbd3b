/*
 * Owns the Direct3D object and one device, along with the sizes and the presentation rectangle
 * worked out for that device. InitFromWindow drops an older device, makes a new one and computes
 * the rectangle; Present then shows the back buffer and reports false when there is no device. The
 * Direct3D object is kept from one device to the next and released last. The logical size comes
 * from the application, not from the back buffer.
 */
#include "velk/D3DInterface.h"

#include <algorithm>

#include "platform/d3d9/d3d9.h"
#include "platform/window.h"
#include "velk/VelkAppBase.h"

namespace Velk {

D3DInterface::D3DInterface(VelkAppBase* app) : mApp(app) {}

D3DInterface::~D3DInterface() {
    ReleaseDevice();
    if (mD3D)
        mD3D->Release();
}

bool D3DInterface::InitFromWindow(HWND window, bool windowed) {
    // The old device goes first, so a later failure leaves GetDevice at null and the back buffer
    // size at 0.
    ReleaseDevice();
    if (!mD3D)
        mD3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!mD3D || !window)
        return false;
    RECT client{};
    platform::GetClientRect(window, &client);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_FLIP;
    p.hDeviceWindow = window;
    p.Windowed = windowed ? 1 : 0;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (windowed) {
        p.BackBufferWidth = UINT(std::max<LONG>(1, client.right));
        p.BackBufferHeight = UINT(std::max<LONG>(1, client.bottom));
    } else {
        p.BackBufferWidth = 800;
        p.BackBufferHeight = 600;
    }
    if (mD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                           D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &mDevice) != D3D_OK) {
        mDevice = nullptr;
        return false;
    }
    mWindow = window;
    mBackBufferWidth = int(p.BackBufferWidth);
    mBackBufferHeight = int(p.BackBufferHeight);
    // Read again because making a full-screen device can resize the window.
    platform::GetClientRect(window, &client);
    int cw = std::max<int>(1, client.right), ch = std::max<int>(1, client.bottom);
    if (windowed) {
        mPresentationRect = Rect(0, 0, cw, ch);
    } else {
        // A 1920 x 1080 client area gives w = min(1920, 1440) = 1440, h = min(1080, 1080) = 1080
        // and a left edge at (1920 - 1440) / 2 = 240.
        int w = std::min(cw, ch * 4 / 3);
        int h = std::min(ch, w * 3 / 4);
        mPresentationRect = Rect((cw - w) / 2, (ch - h) / 2, w, h);
    }
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    return true;
}

void D3DInterface::ReleaseDevice() {
    if (mDevice)
        mDevice->Release();
    mDevice = nullptr;
    mWindow = nullptr;
    mBackBufferWidth = mBackBufferHeight = 0;
}

bool D3DInterface::Present() {
    return mDevice && mDevice->Present(nullptr, nullptr, nullptr, nullptr) == D3D_OK;
}

int D3DInterface::GetWidth() const { return mApp ? mApp->mWidth : 0; }

int D3DInterface::GetHeight() const { return mApp ? mApp->mHeight : 0; }

int D3DInterface::GetRefreshRate() const {
    if (!mD3D)
        return 0;
    D3DDISPLAYMODE mode{};
    if (mD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode) != D3D_OK)
        return 0;
    return int(mode.RefreshRate);
}

void D3DInterface::SetCursorPos(int x, int y) {
    mCursorX = x;
    mCursorY = y;
}

bool D3DInterface::SetCursorImage(Image*) { return false; }

} // namespace Velk
