// Fixed-width stand-ins for the handful of Windows types the game's code keeps.
#pragma once
#include <cstdint>

using HRESULT = int32_t;
using DWORD = uint32_t;
using ULONG = uint32_t;
using UINT = uint32_t;
using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using LONG = int32_t;

// A window handle: an opaque pointer-sized value. Null means no window.
struct HWND__;
using HWND = HWND__*;
