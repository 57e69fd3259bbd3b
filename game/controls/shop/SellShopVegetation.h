// The small modal panel that sells the plant of a ridge: the plant's
// picture, its name and price in yellow, and sell and cancel buttons laid
// out under the picture rectangle of "root/buy_shop_item_screen". While it
// is shown it takes every pointer move, left press and key press, so nothing
// under it reacts; Escape cancels and Enter sells while the sell button is
// enabled. Its creator puts it into a frame, sets both actions and closes
// it. Main thread only.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "t/math/Vector2.h"
#include "wendle/gui/buttons/StringPushButton.h"
#include "wendle/gui/Control.h"

namespace Velk {
class Font;
class Image;
} // namespace Velk

namespace tavik::quorvanel {

class SellShopVegetation : public wendle::Control {
public:
    using Action = std::function<void()>;

    SellShopVegetation(std::shared_ptr<Velk::Image> picture, const std::wstring& name,
                       const std::wstring& price);
    ~SellShopVegetation() override;

    // The button's click and the key run the same action.
    void set_on_sell(Action action);
    void set_on_cancel(Action action);

    wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
    wendle::ProcessResult process_event(const wendle::events::Event& event) override;
    void on_draw(Velk::Graphics& g) override;

    wendle::StringPushButton& sell_button() { return sell_; }
    wendle::StringPushButton& cancel_button() { return cancel_; }
    const std::wstring& price_text() const { return price_; }

private:
    std::shared_ptr<Velk::Image> picture_;
    math::Point2<int> picture_position_;
    math::Dimensions2<int> picture_size_;
    std::shared_ptr<Velk::Font> name_font_;
    std::wstring name_;
    math::Point2<int> name_position_;
    std::shared_ptr<Velk::Font> price_font_;
    std::wstring price_;
    math::Point2<int> price_position_;
    wendle::StringPushButton sell_;
    wendle::StringPushButton cancel_;
    Action on_sell_;
    Action on_cancel_;
};

} // namespace tavik::quorvanel
