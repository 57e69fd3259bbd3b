/*
 * Fades a grey copy of a covered screen in over the original. The factory reads the skin and
 * creates the drawer, whose base constructor places its widget beside the screen's root. From then
 * on on_update owns the life of the copy and its alpha, and on_draw only paints what it finds, so
 * a missing copy is how the drawer says it is inactive.
 */
#include "wendle/screens/InactiveScreenDrawer.h"

#include <algorithm>
#include <cmath>

#include "t/Profiler.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/widgets/Widget.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/utils.h"

namespace tavik::wendle {

// Returns null without a screen, without a common skin, or when the key's "enabled" is missing or
// false.
std::shared_ptr<Control> create_inactive_screen_drawer(BasicScreen* screen) {
    Skin* common = common_skin();
    if (!screen || !common)
        return nullptr;
    const std::string key = screen->path() + "/InactiveScreenDrawer/BlackAndWhite";
    if (!common->value_exist(key, "enabled") || !common->bool_value(key, "enabled", false))
        return nullptr;
    auto drawer = std::make_shared<InactiveScreenDrawer_BlackAndWhite>(screen, key);
    drawer->set_position(screen->control()->position());
    drawer->set_dimensions(screen->control()->dimensions());
    return drawer;
}

InactiveScreenDrawer::InactiveScreenDrawer(BasicScreen* screen) : Control(""), screen_(screen) {
    auto* root = static_cast<Velk::Widget*>(screen->control()->widget());
    auto* own = static_cast<Velk::Widget*>(widget());
    // A root without a parent has the widget manager as its container. The drawer's widget must be
    // added there before it can be ordered in front of the root.
    Velk::WidgetContainer* container = root->GetParent();
    if (!container)
        container = root->GetManager();
    if (container) {
        container->AddWidget(own);
        container->PutInFront(own, root);
    }
}

InactiveScreenDrawer_BlackAndWhite::InactiveScreenDrawer_BlackAndWhite(BasicScreen* screen,
                                                                       const std::string& key)
    : InactiveScreenDrawer_BlackAndWhite(
          screen, common_skin() ? common_skin()->float_variator(key, "alpha_inc_time", 1.0f) : 1.0f) {}

InactiveScreenDrawer_BlackAndWhite::InactiveScreenDrawer_BlackAndWhite(BasicScreen* screen,
                                                                       float alpha_increase_time)
    : InactiveScreenDrawer(screen), alpha_increase_time_(alpha_increase_time) {}

InactiveScreenDrawer_BlackAndWhite::~InactiveScreenDrawer_BlackAndWhite() = default;

void InactiveScreenDrawer_BlackAndWhite::on_update(float seconds) {
    Control::on_update(seconds);
    BasicScreen* s = screen();
    // Dropping the copy here makes the next covering take a fresh picture and start its fade from
    // 0.
    if (!s->is_stacked() || !s->is_shown() || s->is_top()) {
        grey_.reset();
        return;
    }
    if (!grey_) {
        ProfileScope scope("m_screen_image_black_and_white creation");
        grey_.reset(create_screen_image(s));
        convert_to_grey(*grey_);
        alpha_ = 0;
    }
    // A fade time that is not above 0 (or not finite) shows the copy at once.
    if (!(alpha_increase_time_ > 0) || !std::isfinite(alpha_increase_time_)) {
        alpha_ = 255;
        return;
    }
    // With a fade time of 1 s an update of 0.1 s adds 25.5, so ten updates reach 255. A step that
    // is not finite leaves alpha_ as it was.
    const float next = alpha_ + seconds * 255.0f / alpha_increase_time_;
    if (std::isfinite(next))
        alpha_ = std::clamp(next, 0.0f, 255.0f);
}

void InactiveScreenDrawer_BlackAndWhite::on_draw(Velk::Graphics& g) {
    if (!grey_)
        return;
    // The colour and tint are put back afterwards, because the same Graphics goes on to draw other
    // widgets.
    const Velk::Color colour = g.GetColor();
    const bool tint = g.GetTintImages();
    g.SetColor(Velk::Color(255, 255, 255, int(alpha_)));
    g.SetTintImages(true);
    g.DrawImage(grey_.get(), 0, 0);
    g.SetColor(colour);
    g.SetTintImages(tint);
}

} // namespace tavik::wendle
