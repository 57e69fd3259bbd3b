#include "wendle/gui/Skin.h"

namespace tavik::wendle {

Skin::~Skin() = default;

std::shared_ptr<Velk::Font> Skin::resource_font(const std::string&) {
    return nullptr;
}

Skin* skin() {
    return nullptr;
}

} // namespace tavik::wendle
