// Helpers that several parts of the application base (VelkAppBase*.cpp)
// share; no other file includes this one.
#pragma once
#include <string>

#include "platform/text/text.h"
#include "platform/window/window.h"

namespace Velk {

inline bool is_mouse_message(UINT m) { return m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK; }

inline std::wstring widen(const std::string& s) { return platform::utf8_to_wide(s); }
inline std::string narrow(const std::wstring& s) { return platform::wide_to_utf8(s); }

} // namespace Velk
