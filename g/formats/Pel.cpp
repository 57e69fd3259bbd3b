/*
 * Resolves a run-time source id to its pixel type, then converts one pixel.
 */
#include "g/formats/Pel.h"

namespace tavik::g {

uint32_t pel_convert_native(int source, uint32_t native, int target) {
    return visit_pel(source, 0u, [native, target]<class S>(std::type_identity<S>) {
        return pel_convert(S(native), target);
    });
}

} // namespace tavik::g
