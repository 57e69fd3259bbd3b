// The game's image and font cache, grouped by owner so that a screen can drop
// everything it loaded in one call, with the small helpers that go with it.
#pragma once
#include <map>
#include <memory>
#include <string>

namespace tavik::wendle {
class Control;
class ImagePushButton;
} // namespace tavik::wendle
namespace Velk {
class Image;
class ImageFont;
class MemoryImage;
} // namespace Velk

namespace tavik::quorvanel {

// Images and fonts by owner and path. One lock guards both maps and the
// global holder; it is held for look-ups and stores only, never while a file
// loads, so a loading thread can fill the cache while the screen draws from
// it. Failed loads are not stored: a later request tries again.
class ResourceManager {
public:
    // The cache of the global holder, made on first use.
    static ResourceManager& instance();
    // A shared copy of the global holder (made on first use), and putting a
    // holder back (the old one is released).
    static std::shared_ptr<ResourceManager> holder();
    static void set_holder(std::shared_ptr<ResourceManager> holder);

    // The image of the path for the owner: the stored one, else the
    // application's image getter's (without an application the picture file
    // is read directly). Empty for an empty path or a picture that cannot be
    // read.
    std::shared_ptr<Velk::Image> get_image(const std::string& owner, const std::string& path);
    // The font of the path: the skin's font of that id when it has one (not
    // stored), else the stored one, else a new image font built from the
    // localised path when that file exists, else from the path.
    std::shared_ptr<Velk::ImageFont> get_font(const std::string& owner, const std::string& path);
    // Forgets the owner's images and fonts.
    void release(const std::string& owner);
    // Forgets everything.
    void clear();

private:
    std::map<std::string, std::map<std::string, std::shared_ptr<Velk::Image>>> images_;
    std::map<std::string, std::map<std::string, std::shared_ptr<Velk::ImageFont>>> fonts_;
};

// Gives the button its four state images: base + "_normal" (the base
// picture itself when missing), "_active", "_selected" and "_disabled",
// each replaced by the normal one when missing.
void set_state_images(wendle::ImagePushButton& button, const std::string& owner,
                      const std::string& base);
// Outside the image, or alpha below 255 (pixel below 0xFF000000).
bool is_pixel_transparent(Velk::MemoryImage& image, int x, int y);
// Sizes the control to the extent of its direct children (0 without any).
void fit_to_children(wendle::Control& control);

} // namespace tavik::quorvanel
