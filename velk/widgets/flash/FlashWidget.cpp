/*
 * Runs a Flash movie control without a window of its own as part of the widget tree. The
 * constructor creates the control, gives it a site, activates it and then connects the event sink;
 * the destructor takes this apart in a fixed order. StartAnimation sets state to 1, and Update
 * polls the control and moves state to 2 once the movie stops by itself, while pausing works
 * through a nesting count. Pointer input goes out through Send, after which CheckCursor may carry
 * the cursor the control has set over to the application.
 */
#include "velk/widgets/flash/FlashWidget.h"

#include <algorithm>

#include "platform/com/flash_control.h"
#include "platform/system/dynlib.h"
#include "platform/system/system.h"
#include "platform/text/text.h"
#include "platform/window/cursor.h"
#include "velk/app/VelkAppBase.h"
#include "velk/common/Common.h"
#include "velk/common/TextUtils.h"
#include "velk/graphics/Graphics.h"
#include "velk/widgets/flash/ControlSite.h"
#include "velk/widgets/flash/FlashListener.h"
#include "velk/widgets/flash/FlashSink.h"
#include "velk/widgets/WidgetManager.h"

namespace Velk {

namespace {

using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

constexpr UINT kMouseMove = 512;
constexpr UINT kLeftDown = 513;
constexpr UINT kLeftUp = 514;
constexpr WPARAM kLeftButton = 1;

template <class T> void ReleaseInto(T*& p) {
    if (p)
        p->Release();
    p = nullptr;
}

} // namespace

FlashWidget::FlashWidget(int flashId, FlashListener* flashListener)
    : id(flashId), listener(flashListener), pausedForInactive(!AppActive()) {
    platform::CoInitialize();
    site = new ControlSite(this);
    site->AddRef();

    // A DLL that can be loaded is asked for its class object directly, which needs no
    // registration. The registered class is tried only when loading fails.
    module = platform::LoadLibraryA("flash.ocx");
    if (module) {
        auto getClass = reinterpret_cast<DllGetClassObjectFn>(
            platform::GetProcAddress(module, "DllGetClassObject"));
        IClassFactory* factory = nullptr;
        if (getClass &&
            SUCCEEDED(getClass(CLSID_ShockwaveFlash, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory))) &&
            factory) {
            factory->CreateInstance(nullptr, IID_IOleObject, reinterpret_cast<void**>(&oleObject));
            factory->Release();
        }
    } else {
        CoCreateInstance(CLSID_ShockwaveFlash, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                         reinterpret_cast<void**>(&oleObject));
    }

    // Without a movie player there is no control: the site stays, the sink
    // below connects to nothing and every later call skips the control.
    if (oleObject) {
        IOleClientSite* clientSite = nullptr;
        site->QueryInterface(IID_IOleClientSite, reinterpret_cast<void**>(&clientSite));
        oleObject->SetClientSite(clientSite);
        oleObject->QueryInterface(IID_IShockwaveFlash, reinterpret_cast<void**>(&flash));
        // The mode is set before DoVerb, so the control already has it when it is activated in
        // place.
        if (flash)
            flash->put_WMode(platform::wide_to_utf16(L"Transparent").c_str());
        oleObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, clientSite, 0, nullptr, nullptr);
        ReleaseInto(clientSite);
        oleObject->QueryInterface(IID_IOleInPlaceObjectWindowless,
                                  reinterpret_cast<void**>(&windowless));
    }

    sink = new FlashSink();
    // The sink's count starts at 0, so this is the widget's own reference. It has to come before
    // Init, which takes and releases a temporary one.
    sink->AddRef();
    sink->Init(this);
}

FlashWidget::~FlashWidget() {
    ReleaseInto(windowless);
    ReleaseInto(flash);
    if (sink->connectionPoint) {
        // A cookie of 0 means that Advise made no connection, so there is nothing to undo.
        if (sink->cookie != 0)
            sink->connectionPoint->Unadvise(sink->cookie);
        ReleaseInto(sink->connectionPoint);
    }
    // A control that keeps the sink or the site past this point reaches no
    // widget through them.
    sink->widget = nullptr;
    ReleaseInto(sink);
    if (oleObject) {
        oleObject->Close(OLECLOSE_NOSAVE);
        ReleaseInto(oleObject);
    }
    site->widget = nullptr;
    ReleaseInto(site);
    // The library goes last: the control's code lives in it, and the Close and Release calls above
    // still run that code.
    if (module)
        platform::FreeLibrary(module);
}

bool FlashWidget::AppActive() const {
    // Without an application object the widget counts as active, so it is not paused for
    // inactivity.
    VelkAppBase* a = App();
    return !a || a->mActive;
}

void FlashWidget::Send(UINT message, WPARAM keys, int px, int py) {
    if (!windowless)
        return;
    const Point abs = GetAbsPos();
    // Mouse messages carry x in the low and y in the high 16 bits, here in absolute coordinates.
    // With the widget at (10, 20) and the pointer at (5, 7) inside it, the result is 15 | 27 << 16
    // = 0x001B000F. The uint16_t casts keep a negative x from spilling into the y half.
    const uint32_t packed =
        uint32_t(uint16_t(abs.x + px)) | (uint32_t(uint16_t(abs.y + py)) << 16);
    LRESULT result = 0;
    windowless->OnWindowMessage(message, keys, LPARAM(packed), &result);
}

bool FlashWidget::StartAnimation(const std::string& fileName) {
    if (!flash)
        return false;
    flash->put_Movie(platform::wide_to_utf16(StringToWString(GetFullPath(fileName))).c_str());
    // While a pause is in force the movie is loaded but not started. A failure leaves state as it
    // was.
    if (pauseCount == 0 && FAILED(flash->Play()))
        return false;
    // A pointer already resting on the widget sends no move of its own, so the new movie is told
    // where it is.
    if (manager && isOver) {
        const Point abs = GetAbsPos();
        MouseMove(manager->lastMouseX - abs.x, manager->lastMouseY - abs.y);
    }
    state = 1;
    return true;
}

void FlashWidget::PauseAnimation() {
    // Pauses nest, and only the first one stops the control. State 2, a movie that has ended, is
    // kept so that a later unpause does not restart it.
    const int before = pauseCount++;
    if (state != 2)
        state = 0;
    if (before == 0 && state != 2 && flash)
        flash->StopPlay();
}

void FlashWidget::UnpauseAnimation() {
    // Resuming what was never paused changes nothing.
    if (pauseCount <= 0)
        return;
    const int before = pauseCount--;
    // Without a control nothing plays, so nothing starts playing again.
    if (before == 1 && state != 2 && flash) {
        state = 1;
        flash->Play();
    }
}

void FlashWidget::DrawFlashImage(Graphics& g) {
    if (useBackground) {
        g.SetColor(backgroundColor);
        g.FillRect(0, 0, width, height);
    }
    if (frameImage) {
        if (frameSrcRect.width != 0 && frameSrcRect.height != 0)
            g.DrawImage(frameImage, 0, 0, frameSrcRect);
        else
            g.DrawImage(frameImage, 0, 0);
    }
}

void FlashWidget::ClearOverrideCursor() {
    if (VelkAppBase* a = App())
        a->SetOverrideCursor(nullptr);
}

void FlashWidget::CheckCursor() {
    const HCURSOR current = platform::GetCursor();
    // Loading a system cursor yields a shared handle, so comparing handles is enough to recognise
    // the arrow. A null current cursor leaves the application's cursor as it is.
    if (current == platform::LoadCursorW(nullptr, IDC_ARROW)) {
        usingControlCursor = false;
        ClearOverrideCursor();
        SetAppCursor(0);
    } else if (current) {
        if (VelkAppBase* a = App())
            a->SetOverrideCursor(current);
        usingControlCursor = true;
        SetAppCursor(1);
    }
}

void FlashWidget::Update() {
    if (pauseWhenInactive) {
        if (!AppActive()) {
            if (!pausedForInactive) {
                PauseAnimation();
                pausedForInactive = true;
            }
            // While the application is inactive neither the end of the movie is looked for nor a
            // repaint passed on.
            return;
        }
        if (pausedForInactive) {
            UnpauseAnimation();
            pausedForInactive = false;
        }
    }
    if (state == 1) {
        VARIANT_BOOL playing = VARIANT_FALSE;
        if (flash)
            flash->IsPlaying(&playing);
        if (playing == VARIANT_FALSE) {
            // State changes before the listener is called, so the end is reported once and a
            // listener may start another movie from the callback. It must not delete the widget
            // there, because members are read afterwards.
            state = 2;
            if (listener && pauseCount == 0)
                listener->MovieEnded(id);
        }
    }
    if (dirtyPending)
        MarkDirty();
}

void FlashWidget::SysColorChanged() {
    dirtyPending = true;
    dirtyRect = GetRect();
    MarkDirty();
}

void FlashWidget::Resize(int newX, int newY, int newWidth, int newHeight) {
    Widget::Resize(newX, newY, newWidth, newHeight);
    // The dirty rectangle is kept in the same coordinates as the widget's position, not relative
    // to its corner.
    dirtyRect = Rect(newX, newY, newWidth, newHeight);
    if (!oleObject)
        return;
    IOleInPlaceObject* inPlace = nullptr;
    oleObject->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace));
    if (inPlace) {
        // RECT holds edges rather than a size. The same rectangle serves as position and clip, so
        // the control may draw over the whole widget.
        const RECT r{x, y, x + width, y + height};
        inPlace->SetObjectRects(&r, &r);
        inPlace->Release();
    }
}

void FlashWidget::Invalidate(const RECT* rect) {
    if (!rect) {
        dirtyRect = GetRect();
    } else {
        const Rect asked(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
        if (!dirtyPending) {
            dirtyRect = asked;
        } else {
            // Requests still pending are merged into the smallest rectangle around both: (0, 0,
            // 10, 10) and (20, 5, 10, 10) give (0, 0, 30, 15).
            const int left = std::min(dirtyRect.x, asked.x);
            const int top = std::min(dirtyRect.y, asked.y);
            const int right = std::max(dirtyRect.x + dirtyRect.width, asked.x + asked.width);
            const int bottom = std::max(dirtyRect.y + dirtyRect.height, asked.y + asked.height);
            dirtyRect = Rect(left, top, right - left, bottom - top);
        }
    }
    dirtyPending = true;
}

void FlashWidget::MouseLeave() {
    // A move to just outside the top left corner lets the control see the pointer leave. The
    // cursor is reset afterwards, since MouseMove may still take over the control's cursor.
    MouseMove(-1, -1);
    ClearOverrideCursor();
    SetAppCursor(0);
}

void FlashWidget::MouseMove(int px, int py) {
    Send(kMouseMove, 0, px, py);
    if (isOver)
        CheckCursor();
}

void FlashWidget::MouseDown(int px, int py, int button, int) {
    if (button != 0)
        return;
    Send(kLeftDown, kLeftButton, px, py);
    CheckCursor();
}

void FlashWidget::MouseUp(int px, int py, int button, int) {
    if (button != 0)
        return;
    Send(kLeftUp, 0, px, py);
    CheckCursor();
}

void FlashWidget::MouseDrag(int px, int py) {
    if (!manager || !(manager->buttonsDown & WidgetManager::LeftBit))
        return;
    // The button flag in the message tells the control that this move is a drag, where MouseMove
    // sends 0.
    Send(kMouseMove, kLeftButton, px, py);
    CheckCursor();
}

} // namespace Velk
