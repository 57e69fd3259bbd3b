/*
 * Turns a result code into its constant's spelling through one switch, or into a fallback text.
 * The returned strings are literals, so callers free nothing.
 */
#include "platform/d3d9/d3d9_error_names.h"

#include "platform/d3d9/d3d9_results.h"

namespace platform {

const char* d3d_result_name(HRESULT hr) {
// #code takes the argument's spelling before expansion, so a constant that is itself a macro keeps
// its name.
#define QV_RESULT_NAME(code)                                                                       \
    case code:                                                                                     \
        return #code;
    switch (hr) {
        // D3D_OK is also 0, so it reports as S_OK; its own case would be a duplicate label.
        QV_RESULT_NAME(S_OK)
        QV_RESULT_NAME(S_FALSE)
        QV_RESULT_NAME(E_FAIL)
        QV_RESULT_NAME(E_OUTOFMEMORY)
        QV_RESULT_NAME(D3DERR_OUTOFVIDEOMEMORY)
        QV_RESULT_NAME(D3DERR_WASSTILLDRAWING)
        QV_RESULT_NAME(D3DERR_DRIVERINTERNALERROR)
        QV_RESULT_NAME(D3DERR_NOTFOUND)
        QV_RESULT_NAME(D3DERR_DEVICELOST)
        QV_RESULT_NAME(D3DERR_DEVICENOTRESET)
        QV_RESULT_NAME(D3DERR_NOTAVAILABLE)
        QV_RESULT_NAME(D3DERR_INVALIDCALL)
    default:
        return "Unknown";
    }
#undef QV_RESULT_NAME
}

} // namespace platform
