/*
 * Turns integers into wide text and gives a screen's root control its background picture, either
 * from the resource manager, with the control resized to the picture, or from the skin, with its
 * size left alone. Both background helpers accept a null root.
 */
#include "game/controls/ScreenTexts.h"

#include "game/common/ResourceManager.h"
#include "velk/graphics/Image.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/screens/ScreenControl.h"

namespace tavik::quorvanel {

std::wstring decimal_text(int64_t value) {
    const std::string digits = std::to_string(value);
    return std::wstring(digits.begin(), digits.end());
}

void set_dialog_background(wendle::ScreenControl* root, const std::string& picture,
                           const std::string& group) {
    if (!root)
        return;
    root->set_background(ResourceManager::instance().get_image(group, picture));
    if (const std::shared_ptr<Velk::Image>& image = root->background_image())
        root->set_dimensions({image->GetWidth(), image->GetHeight()});
}

std::shared_ptr<Velk::Image> load_skin_background(wendle::ScreenControl* root,
                                                  const std::string& picture) {
    if (!root || root->background_image())
        return root ? root->background_image() : nullptr;
    wendle::Skin* s = wendle::skin();
    // Without a skin the background is set to null, so the next call looks the picture up again.
    std::shared_ptr<Velk::Image> image = s ? s->image_ptr(picture) : nullptr;
    root->set_background(image);
    return image;
}

} // namespace tavik::quorvanel
