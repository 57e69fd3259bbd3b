// The layer's skins. Only the language skin's font look-up exists so far;
// until skins are loaded there is no language skin (skin() is null).
#pragma once
#include <memory>
#include <string>

namespace Velk {
class Font;
}

namespace tavik::wendle {

class Skin {
public:
    virtual ~Skin();
    // The font that the skin's resources hold under the id, or an empty
    // pointer (no error).
    virtual std::shared_ptr<Velk::Font> resource_font(const std::string& id);
};

// The process-wide language skin, or null.
Skin* skin();

} // namespace tavik::wendle
