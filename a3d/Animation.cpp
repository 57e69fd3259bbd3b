#include "a3d/Animation.h"

namespace tavik::wendle::a3d {

std::shared_ptr<Animation> create_animation(const std::string&, int32_t) {
    return nullptr;
}

bool load_animation_file(Animation&, const std::string&, int32_t) {
    return false;
}

} // namespace tavik::wendle::a3d
