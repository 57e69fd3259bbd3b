// Receives the movie control's events for a Flash widget: FSCommand goes
// to the widget's listener (both strings as UTF-8) when it carries exactly
// two string arguments; progress and ready-state events are accepted and
// ignored; anything else is not a member. Reference-counted; deleted by its
// last Release. Without a control it stays connected to nothing.
#pragma once
#include "platform/com/flash_control.h"

namespace Velk {

class FlashWidget;

class FlashSink : public ShockwaveFlashObjects::_IShockwaveFlashEvents {
public:
    // Connects to the events of the widget's control; E_FAIL without one.
    HRESULT Init(FlashWidget* owner);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID locale, void** info) override;
    HRESULT GetIDsOfNames(REFIID iid, const char16_t** names, UINT count, LCID locale,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                   VARIANT* result, void* exceptionInfo, UINT* argumentError) override;

    virtual ~FlashSink() = default;

    IConnectionPoint* connectionPoint = nullptr;
    DWORD cookie = 0;
    int refCount = 0;
    FlashWidget* widget = nullptr;
};

} // namespace Velk
