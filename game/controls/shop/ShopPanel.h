// The panel a shop item lives on: the control its button groups and buy
// panels are children of, the standard buy panel, the first-seed hint, and
// what the item needs of the screen around it, reached through the panel:
// the pointer and the screen's one pop-up (the seed balloon). The farm
// shop's panel (game/controls/ShopControl.h) is one.
#pragma once
#include <memory>
#include <string>

#include "t/math/Vector2.h"
#include "wendle/gui/Control.h"

namespace tavik::quorvanel {

class ShopItem;

class ShopPanel : public wendle::Control {
public:
    ShopPanel(wendle::Control* parent, const std::string& name) : wendle::Control(parent, name) {}

    // The pointer in window coordinates; the origin without a screen.
    virtual math::Point2<int> cursor() const = 0;
    // Shows `popup` as the screen's pop-up, in place of any other.
    virtual void show_popup(const std::shared_ptr<wendle::Control>& popup) = 0;
    virtual void close_popup() = 0;
    // Whether `popup` is the pop-up shown now.
    virtual bool is_popup_shown(const wendle::Control& popup) const = 0;
    // Opens the standard buy panel of `item`, grown out of `point`.
    virtual void open_item_panel(ShopItem* item, const math::Point2<int>& point) = 0;
    virtual void remove_first_vegetation_balloon() = 0;
};

} // namespace tavik::quorvanel
