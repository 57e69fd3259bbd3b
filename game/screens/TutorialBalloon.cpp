/*
 * Builds a tooltip around a static text whose look is read once, with no updaters, so later
 * property changes do not reach a balloon already made.
 */
#include "game/screens/TutorialBalloon.h"

#include <algorithm>

#include "properties/PropertyManagerSelecter.h"
#include "properties/WendlePropertyHolder.h"
#include "wendle/gui/Skin.h"
#include "wendle/gui/StaticText.h"
#include "wendle/gui/Tooltip.h"

namespace tavik::quorvanel {

std::unique_ptr<wendle::Tooltip> make_tutorial_balloon(const std::wstring& text) {
    wendle::WendlePropertyHolder look(wendle::kLangPropertyManagerId, "root/tutorial");
    auto content = std::make_shared<wendle::StaticText>();
    const math::Dimensions2<int> size = look.get_dimensions("text_dim", {300, 200});
    // Negative sizes from the data become 0, which the check further down treats as no box.
    content->set_dimensions({std::max(size.width, 0), std::max(size.height, 0)});
    const std::string font = look.get_string("text_font", "");
    if (wendle::Skin* skin = wendle::skin(); skin && !font.empty())
        content->set_font(skin->resource_font(font));
    content->set_color(look.get_color("text_color", Velk::Color(255, 255, 255, 255)));
    // Text is set and fitted only when both sides are positive; a box of 300 x 0 stays without
    // text.
    if (size.width > 0 && size.height > 0) {
        content->set_text(text);
        content->fit_to_text();
    }
    auto balloon =
        std::make_unique<wendle::Tooltip>("root/tutorial/baloon", wendle::kLangPropertyManagerId);
    balloon->set_content(content);
    return balloon;
}

} // namespace tavik::quorvanel
