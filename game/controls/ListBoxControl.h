// The profile list of the user selection: the layer's list box whose scroll
// bar is a ScrollBarControl, sized and given its thumb length by language
// properties under the bar's skin path ("width", "height", "thumb_height";
// "thumb_y_offset" is kept and not applied). The thumb sits along the track
// by the up button's height, where the framework bar uses its width.
#pragma once
#include <memory>
#include <string>

#include "wendle/gui/widgets/ListBox.h"
#include "wendle/gui/widgets/ScrollBar.h"

namespace tavik::wendle {
class WendlePropertyHolder;
}

namespace tavik::quorvanel {

class ScrollBarControl : public wendle::ScrollBar {
public:
    explicit ScrollBarControl(const std::string& skin_path);
    ~ScrollBarControl() override;

    int GetThumbPosition() override;
    int thumb_y_offset() const { return thumb_y_offset_value_; }

private:
    std::unique_ptr<wendle::WendlePropertyHolder> holder_;
    int thumb_y_offset_value_ = 0;
};

class ListBoxControl : public wendle::ListBox {
public:
    ListBoxControl(Velk::Widget* parent, const std::string& skin_path);
    ~ListBoxControl() override;

    wendle::ScrollBar* create_scroll_bar() override;
    // A null font changes nothing.
    void set_list_font(std::shared_ptr<Velk::Font> font);
};

} // namespace tavik::quorvanel
