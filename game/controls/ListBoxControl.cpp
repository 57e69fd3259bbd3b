/*
 * Gives a list box a scroll bar that reads its own measures from properties. The list builds the
 * bar through its create_scroll_bar override, and the bar's property updaters then resize it.
 */
#include "game/controls/ListBoxControl.h"

#include <cmath>

#include "game/common/PropertyUpdaters.h"
#include "velk/widgets/scrollbars/ScrollbuttonWidget.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/WendlePropertyHolder.h"

namespace tavik::quorvanel {

ScrollBarControl::ScrollBarControl(const std::string& skin_path)
    : wendle::ScrollBar(skin_path),
      holder_(std::make_unique<wendle::WendlePropertyHolder>(wendle::kLangPropertyManagerId,
                                                              skin_path)) {
    using properties::make_property_value_updater;
    // Width and height arrive separately, so each updater passes the other side's current value
    // through unchanged.
    holder_->get_int("width", 0, make_property_value_updater<int>([this](int w) {
        Resize(x, y, w, height);
    }));
    holder_->get_int("height", 0, make_property_value_updater<int>([this](int h) {
        Resize(x, y, width, h);
    }));
    holder_->get_int("thumb_height", -1, make_property_value_updater<int>([this](int h) {
        set_thumb_length(h);
    }));
    holder_->get_int("thumb_y_offset", 0, properties::make_value_updater(&thumb_y_offset_value_));
}

// Defined here because the holder's type is only forward-declared in the header.
ScrollBarControl::~ScrollBarControl() = default;

// Spreads the value over the track left free by the thumb, rounded to the nearest pixel: track
// 200, thumb 40, button 16, maximum 30, page 10 and value 5 give 160 * 5 / 20 + 16 = 56. When
// everything fits one page, the early return also avoids dividing by zero.
int ScrollBarControl::GetThumbPosition() {
    const int button = upButton ? upButton->height : 0;
    if (maxValue <= pageSize)
        return button;
    const double travel = double(GetTrackSize() - GetThumbSize());
    return int(std::trunc(travel * value / (maxValue - pageSize) + 0.5)) + button;
}

ListBoxControl::ListBoxControl(Velk::Widget* parent, const std::string& skin_path)
    : wendle::ListBox(parent, skin_path) {}

ListBoxControl::~ListBoxControl() = default;

void ListBoxControl::set_list_font(std::shared_ptr<Velk::Font> f) {
    if (f)
        font = std::move(f);
}

wendle::ScrollBar* ListBoxControl::create_scroll_bar() {
    return new ScrollBarControl(skin_path() + "/scrollbar");
}

} // namespace tavik::quorvanel
