/*
 * Carries FSCommand calls from the movie control to the widget's listener through a COM connection
 * point. Init looks up the control's event source and hands it this object; events then arrive in
 * Invoke, which picks them apart by their dispatch id. The connection point and cookie stay stored
 * here because the widget's destructor needs them to disconnect, and that destructor also clears
 * the widget pointer so that late events end here.
 */
#include "velk/widgets/flash/FlashSink.h"

#include "platform/text/text.h"
#include "velk/common/Common.h"
#include "velk/widgets/flash/FlashListener.h"
#include "velk/widgets/flash/FlashWidget.h"

namespace Velk {

namespace {

std::string Utf8Of(BSTR text) {
    return text ? WStringToString(platform::utf16_to_wide(text)) : std::string();
}

} // namespace

HRESULT FlashSink::Init(FlashWidget* owner) {
    widget = owner;
    if (!owner || !owner->flash)
        return E_FAIL;
    IConnectionPointContainer* container = nullptr;
    HRESULT hr = owner->flash->QueryInterface(IID_IConnectionPointContainer,
                                              reinterpret_cast<void**>(&container));
    if (FAILED(hr) || !container)
        return FAILED(hr) ? hr : E_FAIL;
    hr = container->FindConnectionPoint(DIID__IShockwaveFlashEvents, &connectionPoint);
    // The container served only for the lookup; the connection point found through it carries a
    // reference of its own.
    container->Release();
    if (FAILED(hr) || !connectionPoint) {
        connectionPoint = nullptr;
        return FAILED(hr) ? hr : E_FAIL;
    }
    IDispatch* self = nullptr;
    QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&self));
    hr = connectionPoint->Advise(self, &cookie);
    // Drops the reference QueryInterface took for the call. The caller must hold one of its own
    // before Init: if Advise fails and keeps none, this Release would otherwise reach zero and
    // delete the object inside its own method.
    self->Release();
    return hr;
}

HRESULT FlashSink::QueryInterface(REFIID iid, void** out) {
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (!(iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID__IShockwaveFlashEvents))
        return E_NOTIMPL;
    *out = static_cast<ShockwaveFlashObjects::_IShockwaveFlashEvents*>(this);
    AddRef();
    return S_OK;
}

ULONG FlashSink::AddRef() { return ULONG(++refCount); }

ULONG FlashSink::Release() {
    const int left = --refCount;
    if (left == 0)
        delete this;
    return ULONG(left);
}

HRESULT FlashSink::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
HRESULT FlashSink::GetTypeInfo(UINT, LCID, void**) { return E_NOTIMPL; }
HRESULT FlashSink::GetIDsOfNames(REFIID, const char16_t**, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

HRESULT FlashSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, void*,
                          UINT*) {
    switch (id) {
    case 150: {
        // FSCommand(command, arguments): the array holds them last first.
        if (!params || params->cArgs != 2 || !params->rgvarg)
            return S_OK;
        const VARIANT& arguments = params->rgvarg[0];
        const VARIANT& command = params->rgvarg[1];
        if (arguments.vt != VT_BSTR || command.vt != VT_BSTR)
            return S_OK;
        if (widget && widget->listener)
            widget->listener->MovieCommand(widget->id, Utf8Of(command.bstrVal),
                                           Utf8Of(arguments.bstrVal));
        // A command with nobody to receive it still counts as handled.
        return S_OK;
    }
    case 1958:
    case -609:
        return S_OK;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

} // namespace Velk
