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

// A kernel object handle (files, searches, mutexes).
using HANDLE = void*;

// Other opaque pointer-sized handles.
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
struct HICON__;
using HICON = HICON__*;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
struct HKEY__;
using HKEY = HKEY__*;
struct HGLOBAL__;
using HGLOBAL = HGLOBAL__*;
struct HDC__;
using HDC = HDC__*;
struct HRGN__;
using HRGN = HRGN__*;
struct HACCEL__;
using HACCEL = HACCEL__*;

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

struct POINT {
    LONG x, y;
};
struct RECT {
    LONG left, top, right, bottom;
};
