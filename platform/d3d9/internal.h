// Shared between the Direct3D object and its devices.
#pragma once
#include "platform/d3d9/d3d9.h"

struct SDL_Window;

namespace platform::d3d9 {

inline constexpr UINT kMaxSize = 4096;

// The desktop mode: SDL's mode of display 0 when video is up, else 1024 x 768.
D3DDISPLAYMODE desktop_mode();
// The X8R8G8B8 mode list: the desktop mode and 800 x 600 at the desktop rate.
UINT mode_list(D3DDISPLAYMODE out[2]);
void fill_caps(D3DCAPS9* caps);
bool texture_format_ok(DWORD usage, D3DFORMAT format);

// Checks presentation parameters (filling a 0 size from the window) and
// answers D3D_OK or D3DERR_INVALIDCALL.
HRESULT check_present_params(D3DPRESENT_PARAMETERS& params, SDL_Window* window);

// Makes a device drawing for `owner` (which it keeps alive).
HRESULT create_device(IDirect3D9* owner, SDL_Window* window, const D3DPRESENT_PARAMETERS& params,
                      IDirect3DDevice9** out);

} // namespace platform::d3d9
