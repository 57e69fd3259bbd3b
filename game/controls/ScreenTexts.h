// What the front-end screens share: language texts (game/common/SkinText.h),
// decimal numbers in the C locale, and the background a dialog sizes itself
// to.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "game/common/SkinText.h"

namespace Velk {
class Image;
}

namespace tavik::wendle {
class Control;
class ScreenControl;
}

namespace tavik::quorvanel {

// Plain decimal digits, "-" for negatives, never grouped.
std::wstring decimal_text(int64_t value);

// The picture of the game's cache group "common" as the root control's
// background; the control takes the picture's size when there is one.
void set_dialog_background(wendle::ScreenControl* root, const std::string& picture,
                           const std::string& group = "common");

// Sets the control's background from the language skin's picture once: a
// control that has a background already keeps it. Answers the picture held.
std::shared_ptr<Velk::Image> load_skin_background(wendle::ScreenControl* root,
                                                  const std::string& picture);

} // namespace tavik::quorvanel
