// Names of the Direct3D result codes, for error reports.
#pragma once
#include "platform/types.h"

namespace platform {

// The spelling of the code's constant ("D3DERR_DEVICELOST"), or "Unknown".
const char* d3d_result_name(HRESULT hr);

} // namespace platform
