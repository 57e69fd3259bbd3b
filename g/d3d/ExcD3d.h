// The exception of a failed Direct3D call, and the check every call of the
// device layer passes its result through. The two results that only report a
// lost device pass silently, so drawing during a loss goes on until the
// presentation notices it.
#pragma once
#include "platform/d3d9/d3d9_results.h"
#include "t/Exception.h"

namespace tavik::g::d3d {

class ExcD3d : public Exception {
public:
    explicit ExcD3d(HRESULT hr) noexcept : hr_(hr) {}
    HRESULT result() const { return hr_; }

protected:
    // The symbolic name of the result ("D3DERR_INVALIDCALL"), or "Unknown".
    void describe(char* buffer) const override;

private:
    HRESULT hr_;
};

// True for success codes and the two lost-device results.
inline bool passes(HRESULT hr) {
    return hr >= 0 || hr == D3DERR_DEVICELOST || hr == D3DERR_DEVICENOTRESET;
}

// Returns for success, D3DERR_DEVICELOST and D3DERR_DEVICENOTRESET; reports
// and throws an ExcD3d holding any other result.
void check_res(HRESULT hr);

} // namespace tavik::g::d3d

