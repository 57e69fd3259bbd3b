// The layer's skins. Only the language skin's font and image look-ups exist
// so far; until skins are loaded there is no language skin (skin() is null).
#pragma once
#include <memory>
#include <string>

namespace Velk {
class Font;
class Image;
} // namespace Velk

namespace tavik::wendle {

class Skin {
public:
    virtual ~Skin();
    // The font that the skin's resources hold under the id, or an empty
    // pointer (no error).
    virtual std::shared_ptr<Velk::Font> resource_font(const std::string& id);
    // The image of the id; raises "Image resource not found: <id>" when the
    // skin holds none.
    virtual std::shared_ptr<Velk::Image> image(const std::string& id);
};

// The process-wide language skin, or null.
Skin* skin();

} // namespace tavik::wendle
