#include "wendle/gui/Skin.h"

#include "t/Raise.h"

namespace tavik::wendle {

Skin::~Skin() = default;

std::shared_ptr<Velk::Font> Skin::resource_font(const std::string&) {
    return nullptr;
}

std::shared_ptr<Velk::Image> Skin::image(const std::string& id) {
    throw_runtime_error(TAVIK_SITE("tavik::wendle::Skin::image"),
                        "Image resource not found: " + id);
}

Skin* skin() {
    return nullptr;
}

} // namespace tavik::wendle
