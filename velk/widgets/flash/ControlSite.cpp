/*
 * Answers the calls that an embedded COM control makes on its host, mostly with fixed results.
 * Windowless activation is accepted while a window and a device context are refused.
 * GetWindowContext and the two invalidate calls are the ones that reach the widget, and each
 * checks the pointer first because it may have been detached. Both interfaces share one reference
 * count.
 */
#include "velk/widgets/flash/ControlSite.h"

#include "velk/widgets/flash/FlashWidget.h"

namespace Velk {

namespace {

// Turns position and size into edges: x 10, y 20, width 100, height 50 become 10, 20, 110, 70.
RECT AsRect(const Rect& r) { return RECT{r.x, r.y, r.x + r.width, r.y + r.height}; }

} // namespace

HRESULT ControlSite::QueryInterface(REFIID iid, void** out) {
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    // IUnknown is inherited through both bases. Answering it through the same one each time keeps
    // the object's COM identity, which clients compare by pointer.
    if (iid == IID_IUnknown || iid == IID_IOleWindow || iid == IID_IOleInPlaceSite ||
        iid == IID_IOleInPlaceSiteEx || iid == IID_IOleInPlaceSiteWindowless)
        *out = static_cast<IOleInPlaceSiteWindowless*>(this);
    else if (iid == IID_IOleClientSite)
        *out = static_cast<IOleClientSite*>(this);
    else
        return E_NOTIMPL;
    // This reference belongs to the caller, who must Release it.
    AddRef();
    return S_OK;
}

ULONG ControlSite::AddRef() { return ULONG(++refCount); }

ULONG ControlSite::Release() {
    // The count is copied to a local because the member is gone after the delete. It starts at 0,
    // so an owner must take a reference before anything can release the site.
    const int left = --refCount;
    if (left == 0)
        delete this;
    return ULONG(left);
}

HRESULT ControlSite::GetWindow(HWND*) { return E_FAIL; }
HRESULT ControlSite::ContextSensitiveHelp(BOOL) { return S_OK; }
HRESULT ControlSite::CanInPlaceActivate() { return S_OK; }
HRESULT ControlSite::OnInPlaceActivate() { return S_OK; }
HRESULT ControlSite::OnUIActivate() { return S_OK; }

HRESULT ControlSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                      RECT* position, RECT* clip, OLEINPLACEFRAMEINFO* info) {
    // QueryInterface does not know the frame interface, so it stores null in *frame. Its failure
    // is ignored, and the call as a whole still succeeds.
    if (frame)
        QueryInterface(IID_IOleInPlaceFrame, reinterpret_cast<void**>(frame));
    if (document)
        *document = nullptr;
    // Position and clip get the same rectangle, or an empty one once the widget is detached.
    const RECT r = widget ? AsRect(widget->GetRect()) : RECT{0, 0, 0, 0};
    if (position)
        *position = r;
    if (clip)
        *clip = r;
    if (info) {
        info->fMDIApp = 0;
        info->hwndFrame = nullptr;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
    }
    return S_OK;
}

HRESULT ControlSite::Scroll(SIZE) { return S_OK; }
HRESULT ControlSite::OnUIDeactivate(BOOL) { return S_OK; }
HRESULT ControlSite::OnInPlaceDeactivate() { return S_OK; }
HRESULT ControlSite::DiscardUndoState() { return S_OK; }
HRESULT ControlSite::DeactivateAndUndo() { return S_OK; }
HRESULT ControlSite::OnPosRectChange(const RECT*) { return S_OK; }
HRESULT ControlSite::OnInPlaceActivateEx(BOOL*, DWORD) { return S_OK; }
HRESULT ControlSite::OnInPlaceDeactivateEx(BOOL) { return S_OK; }
// S_FALSE is a success code meaning no, here and for capture below; a caller has to compare with
// S_OK to see the refusal.
HRESULT ControlSite::RequestUIActivate() { return S_FALSE; }
HRESULT ControlSite::CanWindowlessActivate() { return S_OK; }
HRESULT ControlSite::GetCapture() { return S_FALSE; }
HRESULT ControlSite::SetCapture(BOOL) { return S_FALSE; }
HRESULT ControlSite::GetFocus() { return S_OK; }
HRESULT ControlSite::SetFocus(BOOL) { return S_OK; }
HRESULT ControlSite::GetDC(const RECT*, DWORD, HDC*) { return E_INVALIDARG; }
HRESULT ControlSite::ReleaseDC(HDC) { return E_INVALIDARG; }

HRESULT ControlSite::InvalidateRect(const RECT* rect, BOOL) {
    if (widget)
        widget->Invalidate(rect);
    return S_OK;
}

HRESULT ControlSite::InvalidateRgn(HRGN, BOOL) {
    // The region's shape is not passed on; the widget gets null in place of a rectangle.
    if (widget)
        widget->Invalidate(nullptr);
    return S_OK;
}

HRESULT ControlSite::ScrollRect(int, int, const RECT*, const RECT*) { return S_OK; }
// Accepts the rectangle as it is, without clipping it.
HRESULT ControlSite::AdjustRect(RECT* rect) { return rect ? S_OK : E_INVALIDARG; }
HRESULT ControlSite::OnDefWindowMessage(UINT, WPARAM, LPARAM, LRESULT*) { return S_FALSE; }
HRESULT ControlSite::SaveObject() { return S_OK; }

HRESULT ControlSite::GetMoniker(DWORD, DWORD, IUnknown** moniker) {
    // Clearing the output before failing keeps the caller from using a stale pointer; GetContainer
    // does the same.
    if (moniker)
        *moniker = nullptr;
    return E_NOTIMPL;
}

HRESULT ControlSite::GetContainer(IUnknown** container) {
    if (container)
        *container = nullptr;
    return E_NOINTERFACE;
}

HRESULT ControlSite::ShowObject() { return E_NOTIMPL; }
HRESULT ControlSite::OnShowWindow(BOOL) { return E_NOTIMPL; }
HRESULT ControlSite::RequestNewObjectLayout() { return E_NOTIMPL; }

} // namespace Velk
