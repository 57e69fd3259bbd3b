// The client site and windowless in-place site through which the Flash
// widget's movie control talks back: it answers the control's questions
// (no window, no frame, no device context) and turns its repaint requests
// into the widget's dirty area. Reference-counted; deleted by its last
// Release. The widget detaches itself at destruction, after which the site
// answers without reaching it.
#pragma once
#include "platform/com/com.h"

namespace Velk {

class FlashWidget;

class ControlSite : public IOleInPlaceSiteWindowless, public IOleClientSite {
public:
    explicit ControlSite(FlashWidget* owner) : widget(owner) {}

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetWindow(HWND* window) override;
    HRESULT ContextSensitiveHelp(BOOL enter) override;

    HRESULT CanInPlaceActivate() override;
    HRESULT OnInPlaceActivate() override;
    HRESULT OnUIActivate() override;
    HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                             RECT* position, RECT* clip, OLEINPLACEFRAMEINFO* info) override;
    HRESULT Scroll(SIZE extent) override;
    HRESULT OnUIDeactivate(BOOL undoable) override;
    HRESULT OnInPlaceDeactivate() override;
    HRESULT DiscardUndoState() override;
    HRESULT DeactivateAndUndo() override;
    HRESULT OnPosRectChange(const RECT* position) override;

    HRESULT OnInPlaceActivateEx(BOOL* noRedraw, DWORD flags) override;
    HRESULT OnInPlaceDeactivateEx(BOOL noRedraw) override;
    HRESULT RequestUIActivate() override;

    HRESULT CanWindowlessActivate() override;
    HRESULT GetCapture() override;
    HRESULT SetCapture(BOOL capture) override;
    HRESULT GetFocus() override;
    HRESULT SetFocus(BOOL focus) override;
    HRESULT GetDC(const RECT* rect, DWORD flags, HDC* dc) override;
    HRESULT ReleaseDC(HDC dc) override;
    HRESULT InvalidateRect(const RECT* rect, BOOL erase) override;
    HRESULT InvalidateRgn(HRGN region, BOOL erase) override;
    HRESULT ScrollRect(int dx, int dy, const RECT* scroll, const RECT* clip) override;
    HRESULT AdjustRect(RECT* rect) override;
    HRESULT OnDefWindowMessage(UINT message, WPARAM w, LPARAM l, LRESULT* result) override;

    HRESULT SaveObject() override;
    HRESULT GetMoniker(DWORD assign, DWORD which, IUnknown** moniker) override;
    HRESULT GetContainer(IUnknown** container) override;
    HRESULT ShowObject() override;
    HRESULT OnShowWindow(BOOL show) override;
    HRESULT RequestNewObjectLayout() override;

    virtual ~ControlSite() = default;

    int refCount = 0;
    FlashWidget* widget;
};

} // namespace Velk
