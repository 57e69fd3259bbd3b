// The application base's images and cursors: the memory images the renderer
// holds, the screen image, the cursor choice and the thread that moves it.
#include "velk/app/VelkAppBase.h"

#include "platform/system/clock.h"
#include "platform/system/system.h"
#include "platform/window/cursor.h"
#include "platform/window/window.h"
#include "velk/app/SessionRecording.h"
#include "velk/common/ScopedCriticalSection.h"
#include "velk/crash/CrashHandler.h"
#include "velk/d3d/D3DImage.h"
#include "velk/d3d/D3DInterface.h"
#include "velk/resources/ResourceHandles.h"
#include "velk/widgets/WidgetManager.h"

namespace Velk {

// ------------------------------------------------------------------ images

void VelkAppBase::AddMemoryImage(MemoryImage* image) {
    ScopedCriticalSection guard(rendererLock);
    memoryImages.insert(image);
}

void VelkAppBase::RemoveMemoryImage(MemoryImage* image) {
    // The image leaves the list and the renderer within one hold of the lock, so no loop over
    // memoryImages can meet it half removed.
    ScopedCriticalSection guard(rendererLock);
    memoryImages.erase(image);
    if (mD3DInterface)
        mD3DInterface->RemoveMemoryImage(image);
}

void VelkAppBase::ReleaseImageTextures(MemoryImage* image) {
    // Drops only what the renderer keeps for the image; the image stays in memoryImages and takes
    // part in later passes over it.
    if (mD3DInterface)
        mD3DInterface->RemoveMemoryImage(image);
}

void VelkAppBase::ReattachImages() {
    // The lock is held for the whole loop, as an insertion or removal on another thread would
    // disturb the iteration.
    ScopedCriticalSection guard(rendererLock);
    for (MemoryImage* image : memoryImages)
        image->ReattachRenderer();
}

void VelkAppBase::DeleteImagesNativeData() {
    ScopedCriticalSection guard(rendererLock);
    for (MemoryImage* image : memoryImages)
        image->DeleteNativeData();
}

void VelkAppBase::DeleteImagesDerived() {
    ScopedCriticalSection guard(rendererLock);
    for (MemoryImage* image : memoryImages)
        image->DeleteAllDerived();
}

bool VelkAppBase::HasMemoryImage(MemoryImage* image) {
    ScopedCriticalSection guard(rendererLock);
    return memoryImages.count(image) != 0;
}

std::shared_ptr<Image> VelkAppBase::LoadImageFile(const std::string& path, int) {
    return GetImageResource(path);
}

std::shared_ptr<Image> VelkAppBase::GetImage(const std::string& path, bool* fromCache) {
    // The answer is always false here, since this path does not tell a cached image from a fresh
    // one.
    if (fromCache)
        *fromCache = false;
    return LoadImageFile(path, 1);
}

Image* VelkAppBase::GetScreenImage() { return mD3DInterface ? mD3DInterface->GetScreenImage() : nullptr; }

void VelkAppBase::ChooseCursor() {
    if (!mD3DInterface)
        return;
    // Indexed by cursor number 0 to 10. The zeros at 1 and 2 belong to the program's own
    // mSystemCursors, which the code below picks before it looks here.
    static constexpr intptr_t kSystem[] = {IDC_ARROW, 0, 0, IDC_IBEAM, IDC_NO, IDC_SIZEALL,
                                           IDC_SIZENESW, IDC_SIZENS, IDC_SIZENWSE, IDC_SIZEWE,
                                           IDC_WAIT};
    if (mCrashHidden || !mMouseInWindow) {
        platform::SetCursor(platform::LoadCursorW(nullptr, IDC_ARROW));
        return;
    }
    int n = mCursorNum;
    SessionRecording& rec = session_recording();
    // Image 12 is used even with custom cursors off, and during playback any number with an image
    // uses it. With an image in use the system cursor is hidden, except in playback, where the
    // "no" cursor shows that live input is ignored.
    if (n >= 0 && n < 13 && mCursorImages[n] && (rec.playing || mCustomCursors || n == 12)) {
        mD3DInterface->SetCursorImage(mCursorImages[n]);
        if (rec.playing)
            platform::SetCursor(platform::LoadCursorW(nullptr, IDC_NO));
        else
            platform::SetCursor(nullptr);
        mSystemCursorInUse = false;
        return;
    }
    if (mOverrideCursor) {
        platform::SetCursor(mOverrideCursor);
    } else if (n == 1 || n == 2) {
        platform::SetCursor(mSystemCursors[n - 1]);
    } else if (n == 11 || n == 12) {
        platform::SetCursor(nullptr);
    } else {
        // A number outside the table falls back to the arrow.
        intptr_t id = (n >= 0 && n <= 10 && kSystem[n]) ? kSystem[n] : IDC_ARROW;
        platform::SetCursor(platform::LoadCursorW(nullptr, id));
    }
    // The drawn image is taken away when the system cursor takes over, or both would show at once.
    mD3DInterface->SetCursorImage(nullptr);
    mSystemCursorInUse = true;
}

void VelkAppBase::UpdateClientOrigin() {
    // The cursor thread subtracts this origin from the screen position. Moving the window
    // therefore changes the pointer's place in it even while the pointer rests, which is why the
    // watchers are woken.
    POINT origin{0, 0};
    if (mMainWindow && platform::ClientToScreen(mMainWindow, &origin) &&
        (mClientOriginX.exchange(origin.x) != origin.x ||
         mClientOriginY.exchange(origin.y) != origin.y))
        platform::wake_cursor_watchers();
}

void VelkAppBase::CursorThreadProc() {
    Velk::PrepareThreadForCrashes();
    platform::CoInitialize();
    platform::SetThreadPriority(THREAD_PRIORITY_ABOVE_NORMAL);
    // Every 10 ms while the cursor moves; between moves the thread waits for
    // the next one.
    while (!mShutdown) {
        // The change count is read before the position. A move that comes between the two makes
        // the count differ from seen, so the wait below does not sleep through it.
        const uint32_t seen = platform::cursor_changes();
        POINT p{0, 0};
        platform::GetCursorPos(&p);
        int x = p.x - mClientOriginX.load(), y = p.y - mClientOriginY.load();
        widgetManager->MapMousePoint(x, y);
        // Compared with the position the renderer holds, not with the last one read, so a position
        // that could not be handed over yet is tried again.
        const bool moved = mD3DInterface->GetCursorX() != x || mD3DInterface->GetCursorY() != y;
        if (mDrawCount > 0 && moved)
            mD3DInterface->SetCursorPos(x, y);
        // Before the first frame the position cannot be handed over yet.
        if (mDrawCount == 0 || moved)
            platform::sleep_ms(10);
        else if (!mShutdown)
            platform::wait_cursor_change(seen);
    }
    mCursorThreadRunning = false;
}

void VelkAppBase::SetCursor(int number) {
    mCursorNum = number;
    ChooseCursor();
}

void VelkAppBase::EnableCustomCursors(bool on) {
    mCustomCursors = on;
    ChooseCursor();
}

void VelkAppBase::SetOverrideCursor(HCURSOR cursor) {
    mOverrideCursor = cursor;
    ChooseCursor();
}

} // namespace Velk
