// The reference-counted object base and the general result codes shared by
// the Direct3D 9 and DirectSound stand-ins. Nothing else of COM is offered.
#pragma once
#include "platform/types.h"

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);

// Reference-counted base of every interface. AddRef and Release answer the
// new count; the object ends when Release brings it to 0.
class IUnknown {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};
