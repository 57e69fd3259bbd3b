// The movie control's interfaces and ids, as the Flash widget hosts it: the
// control's own interface (window mode, movie, play, stop, playing query)
// and its event interface. No movie player exists here: no library provides
// the control and the program registers no class for it, so creating it
// answers REGDB_E_CLASSNOTREG. Tests register a double of their own.
#pragma once
#include "platform/com/com.h"

// The control's class and its event interface keep their published ids.
inline constexpr CLSID CLSID_ShockwaveFlash = {
    0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr IID DIID__IShockwaveFlashEvents = {
    0xD27CDB6D, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr IID IID_IShockwaveFlash = platform::com_detail::OwnId(100);

class IShockwaveFlash : public IDispatch {
public:
    virtual HRESULT put_WMode(BSTR mode) = 0;
    virtual HRESULT put_Movie(BSTR path) = 0;
    virtual HRESULT Play() = 0;
    virtual HRESULT StopPlay() = 0;
    virtual HRESULT IsPlaying(VARIANT_BOOL* playing) = 0;
};

namespace ShockwaveFlashObjects {
// Events come through Invoke: 150 FSCommand (command, arguments), 1958
// OnProgress, -609 OnReadyStateChange.
class _IShockwaveFlashEvents : public IDispatch {};
} // namespace ShockwaveFlashObjects
