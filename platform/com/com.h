// The COM surface of the stand-ins: GUIDs, the general result codes, the
// reference-counted object base, automation (IDispatch with a minimal
// variant of UTF-16 strings and 32-bit integers), class factories and the
// in-process class registry, and the OLE interfaces through which a
// windowless control is hosted. Only the operations callers here use are
// declared; interface ids are constants of our own. Nothing is copied from
// any platform header.
#pragma once
#include <cstdint>

#include "platform/types.h"

// ------------------------------------------------------------ results
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }
inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }

// ------------------------------------------------------------ ids
// Compared by value.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    friend constexpr bool operator==(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i])
                return false;
        return true;
    }
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

namespace platform::com_detail {
// Our own interface ids: one number over a fixed tail.
constexpr IID OwnId(uint32_t n) { return IID{n, 0x5156, 0x4B4C, {0x8A, 0x31, 0, 0, 0, 0, 0x51, 0x56}}; }
} // namespace platform::com_detail

inline constexpr IID IID_IUnknown = platform::com_detail::OwnId(1);
inline constexpr IID IID_IDispatch = platform::com_detail::OwnId(2);
inline constexpr IID IID_IClassFactory = platform::com_detail::OwnId(3);
inline constexpr IID IID_IOleObject = platform::com_detail::OwnId(4);
inline constexpr IID IID_IOleClientSite = platform::com_detail::OwnId(5);
inline constexpr IID IID_IOleWindow = platform::com_detail::OwnId(6);
inline constexpr IID IID_IOleInPlaceSite = platform::com_detail::OwnId(7);
inline constexpr IID IID_IOleInPlaceSiteEx = platform::com_detail::OwnId(8);
inline constexpr IID IID_IOleInPlaceSiteWindowless = platform::com_detail::OwnId(9);
inline constexpr IID IID_IOleInPlaceObject = platform::com_detail::OwnId(10);
inline constexpr IID IID_IOleInPlaceObjectWindowless = platform::com_detail::OwnId(11);
inline constexpr IID IID_IConnectionPointContainer = platform::com_detail::OwnId(12);
inline constexpr IID IID_IConnectionPoint = platform::com_detail::OwnId(13);
inline constexpr IID IID_IOleInPlaceFrame = platform::com_detail::OwnId(14);
inline constexpr IID IID_NULL = IID{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// ------------------------------------------------------------ objects
// Reference-counted base of every interface. AddRef and Release answer the
// new count; the object ends when Release brings it to 0. QueryInterface
// answers E_NOINTERFACE (and null) unless a class offers more.
class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** out) {
        (void)iid;
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// ------------------------------------------------------------ automation
using DISPID = int32_t;
using LCID = uint32_t;
using VARTYPE = uint16_t;
// A UTF-16 text, ending in a 0 unit.
using BSTR = const char16_t*;
using VARIANT_BOOL = int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_BSTR = 8;

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    BSTR bstrVal = nullptr;
    int32_t lVal = 0;
};

struct DISPPARAMS {
    VARIANT* rgvarg = nullptr;  // the arguments, last first
    DISPID* rgdispidNamedArgs = nullptr;
    UINT cArgs = 0;
    UINT cNamedArgs = 0;
};

class IDispatch : public IUnknown {
public:
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID locale, void** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID iid, const char16_t** names, UINT count, LCID locale,
                                  DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                           VARIANT* result, void* exceptionInfo, UINT* argumentError) = 0;
};

// ------------------------------------------------------------ classes
class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
};

inline constexpr DWORD CLSCTX_INPROC_SERVER = 1;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;

// Looks the class up among the factories registered in this process and
// asks it for the interface; REGDB_E_CLASSNOTREG (out null) without one.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);
// Registers a factory (one reference held) and answers its cookie.
HRESULT CoRegisterClassObject(REFCLSID clsid, IClassFactory* factory, DWORD context, DWORD flags,
                              DWORD* cookie);
// E_INVALIDARG for a cookie not registered.
HRESULT CoRevokeClassObject(DWORD cookie);

// ------------------------------------------------------------ OLE hosting
struct MSG;
struct SIZE {
    LONG cx, cy;
};
struct OLEINPLACEFRAMEINFO {
    UINT cb;
    BOOL fMDIApp;
    HWND hwndFrame;
    HACCEL haccel;
    UINT cAccelEntries;
};

inline constexpr LONG OLEIVERB_INPLACEACTIVATE = -5;
inline constexpr DWORD OLECLOSE_NOSAVE = 1;

class IOleInPlaceFrame;
class IOleInPlaceUIWindow;

class IOleClientSite : public IUnknown {
public:
    virtual HRESULT SaveObject() = 0;
    virtual HRESULT GetMoniker(DWORD assign, DWORD which, IUnknown** moniker) = 0;
    virtual HRESULT GetContainer(IUnknown** container) = 0;
    virtual HRESULT ShowObject() = 0;
    virtual HRESULT OnShowWindow(BOOL show) = 0;
    virtual HRESULT RequestNewObjectLayout() = 0;
};

class IOleObject : public IUnknown {
public:
    virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
    virtual HRESULT DoVerb(LONG verb, MSG* message, IOleClientSite* site, LONG index, HWND parent,
                           const RECT* rect) = 0;
    virtual HRESULT Close(DWORD saveOption) = 0;
};

class IOleWindow : public IUnknown {
public:
    virtual HRESULT GetWindow(HWND* window) = 0;
    virtual HRESULT ContextSensitiveHelp(BOOL enter) = 0;
};

class IOleInPlaceSite : public IOleWindow {
public:
    virtual HRESULT CanInPlaceActivate() = 0;
    virtual HRESULT OnInPlaceActivate() = 0;
    virtual HRESULT OnUIActivate() = 0;
    virtual HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                     RECT* position, RECT* clip, OLEINPLACEFRAMEINFO* info) = 0;
    virtual HRESULT Scroll(SIZE extent) = 0;
    virtual HRESULT OnUIDeactivate(BOOL undoable) = 0;
    virtual HRESULT OnInPlaceDeactivate() = 0;
    virtual HRESULT DiscardUndoState() = 0;
    virtual HRESULT DeactivateAndUndo() = 0;
    virtual HRESULT OnPosRectChange(const RECT* position) = 0;
};

class IOleInPlaceSiteEx : public IOleInPlaceSite {
public:
    virtual HRESULT OnInPlaceActivateEx(BOOL* noRedraw, DWORD flags) = 0;
    virtual HRESULT OnInPlaceDeactivateEx(BOOL noRedraw) = 0;
    virtual HRESULT RequestUIActivate() = 0;
};

class IOleInPlaceSiteWindowless : public IOleInPlaceSiteEx {
public:
    virtual HRESULT CanWindowlessActivate() = 0;
    virtual HRESULT GetCapture() = 0;
    virtual HRESULT SetCapture(BOOL capture) = 0;
    virtual HRESULT GetFocus() = 0;
    virtual HRESULT SetFocus(BOOL focus) = 0;
    virtual HRESULT GetDC(const RECT* rect, DWORD flags, HDC* dc) = 0;
    virtual HRESULT ReleaseDC(HDC dc) = 0;
    virtual HRESULT InvalidateRect(const RECT* rect, BOOL erase) = 0;
    virtual HRESULT InvalidateRgn(HRGN region, BOOL erase) = 0;
    virtual HRESULT ScrollRect(int dx, int dy, const RECT* scroll, const RECT* clip) = 0;
    virtual HRESULT AdjustRect(RECT* rect) = 0;
    virtual HRESULT OnDefWindowMessage(UINT message, WPARAM w, LPARAM l, LRESULT* result) = 0;
};

class IOleInPlaceObject : public IOleWindow {
public:
    virtual HRESULT SetObjectRects(const RECT* position, const RECT* clip) = 0;
};

class IOleInPlaceObjectWindowless : public IOleInPlaceObject {
public:
    virtual HRESULT OnWindowMessage(UINT message, WPARAM w, LPARAM l, LRESULT* result) = 0;
};

class IConnectionPoint : public IUnknown {
public:
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;
};

class IConnectionPointContainer : public IUnknown {
public:
    virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;
};

// ------------------------------------------------------------ dropped files
// Files dragged onto a window arrive through a drop target registered on it.
// The pump takes SDL's drop events: SDL reports nothing while a drag crosses
// the window, so at the drop the target gets DragEnter, DragOver and Drop in
// turn, on the main thread, with key state 0, effect DROPEFFECT_COPY and the
// pointer's screen position.
inline constexpr IID IID_IDropTarget = platform::com_detail::OwnId(15);
inline constexpr IID IID_IDataObject = platform::com_detail::OwnId(16);

inline constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
inline constexpr HRESULT DRAGDROP_E_NOTREGISTERED = static_cast<HRESULT>(0x80040100u);
inline constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = static_cast<HRESULT>(0x80040101u);
inline constexpr HRESULT DRAGDROP_E_INVALIDHWND = static_cast<HRESULT>(0x80040102u);

using CLIPFORMAT = uint16_t;
inline constexpr CLIPFORMAT CF_HDROP = 15;
inline constexpr DWORD DVASPECT_CONTENT = 1;
inline constexpr DWORD TYMED_HGLOBAL = 1;
inline constexpr DWORD DROPEFFECT_COPY = 1;

struct DVTARGETDEVICE;
struct HDROP__;
// The names of one drop.
using HDROP = HDROP__*;

struct POINTL {
    LONG x, y;
};
struct FORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};
struct STGMEDIUM {
    DWORD tymed;
    HGLOBAL hGlobal; // an HDROP for CF_HDROP
    IUnknown* pUnkForRelease;
};
struct WINDOWINFO {
    DWORD cbSize;
    RECT rcWindow; // screen coordinates
    RECT rcClient; // screen coordinates
    DWORD dwStyle;
    DWORD dwExStyle;
    DWORD dwWindowStatus;
    UINT cxWindowBorders;
    UINT cyWindowBorders;
    uint16_t atomWindowType;
    uint16_t wCreatorVersion;
};

class IDataObject : public IUnknown {
public:
    // The drop's names for CF_HDROP in an HGLOBAL medium; DV_E_FORMATETC for
    // anything else.
    virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
};

class IDropTarget : public IUnknown {
public:
    virtual HRESULT DragEnter(IDataObject* data, DWORD key_state, POINTL point, DWORD* effect) = 0;
    virtual HRESULT DragOver(DWORD key_state, POINTL point, DWORD* effect) = 0;
    virtual HRESULT DragLeave() = 0;
    virtual HRESULT Drop(IDataObject* data, DWORD key_state, POINTL point, DWORD* effect) = 0;
};

namespace platform {

// S_OK, or S_FALSE when already initialised; each call is undone by one
// OleUninitialize.
HRESULT OleInitialize(void* reserved);
void OleUninitialize();
// Marks the window as accepting dropped files; SDL's drop events are on
// while any window accepts.
void DragAcceptFiles(HWND window, BOOL accept);
// S_OK; DRAGDROP_E_ALREADYREGISTERED when the window has a target,
// DRAGDROP_E_INVALIDHWND for null or windows without a screen window.
HRESULT RegisterDragDrop(HWND window, IDropTarget* target);
// S_OK, or DRAGDROP_E_NOTREGISTERED.
HRESULT RevokeDragDrop(HWND window);
// Index 0xFFFFFFFF: the number of names. A null buffer: the byte length of
// name `index` without its terminator. Otherwise at most size - 1 bytes and
// a terminator, answering the bytes copied. An index past the end: 0.
UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT size);
void ReleaseStgMedium(STGMEDIUM* medium);
// rcWindow and rcClient in screen coordinates.
BOOL GetWindowInfo(HWND window, WINDOWINFO* info);

} // namespace platform
