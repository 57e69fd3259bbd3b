/*
 * Turns a failed Direct3D result into an exception: check_res throws an ExcD3d, and describe later
 * writes the name of its result.
 */
#include "g/d3d/ExcD3d.h"

#include <cstdio>

#include "platform/d3d9/d3d9_error_names.h"
#include "t/Raise.h"
#include "t/TypeName.h"

namespace tavik::g::d3d {
namespace {
struct RegisterName {
    RegisterName() { register_type_name(typeid(ExcD3d), "class tavik::g::d3d::ExcD3d"); }
} g_register_name;
} // namespace

void ExcD3d::describe(char* buffer) const {
    // The buffer must hold kTextSize bytes; a longer name is cut to fit, terminator included.
    std::snprintf(buffer, kTextSize, "%s", platform::d3d_result_name(hr_));
}

void check_res(HRESULT hr) {
    if (passes(hr))
        return;
    raise(SourceLocation{"inc/t/g/d3d/excd3d", 50, "tavik::g::d3d::check_res"}, ExcD3d(hr));
}

} // namespace tavik::g::d3d
