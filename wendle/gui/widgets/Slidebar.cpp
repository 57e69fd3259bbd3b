/*
 * Gives a framework slider skin images and a callback in whole percent. Both public constructors
 * delegate to the private one, which takes the id and makes the registry entry, and then add the
 * bar to its parent. A value report reaches the shared listener, which finds the bar by that id
 * and calls its callback; a bar that is gone or has no callback drops the report.
 */
#include "wendle/gui/widgets/Slidebar.h"

#include <cmath>

#include "t/Raise.h"
#include "velk/widgets/sliders/SliderListener.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/widgets/IdRegistry.h"

namespace tavik::wendle {
namespace impl {

// Passes a slider's value report to its slide bar's callback.
class Listener : public Velk::SliderListener {
public:
    // Defined further down, where Slidebar::Impl is complete.
    void SliderValue(int id, double value) override;
};

IdRegistry<Slidebar, Listener>& slider_registry() {
    static IdRegistry<Slidebar, Listener> registry;
    return registry;
}

} // namespace impl

struct Slidebar::Images {
    std::shared_ptr<Velk::Image> track;
    std::shared_ptr<Velk::Image> thumb;
};

struct Slidebar::Impl {
    std::string skin_path;
    std::function<void(int)> on_change;
    Velk::Widget* parent = nullptr;
    Slidebar* slidebar = nullptr;
};

namespace {

// Reports a missing skin as a missing thumb, the one image the bar cannot do without.
Skin& language_skin(const std::string& path) {
    Skin* s = skin();
    if (!s)
        throw_runtime_error(TAVIK_SITE("tavik::wendle::Slidebar::Slidebar"),
                            "Image resource not found: " + path);
    return *s;
}

// Cuts toward zero and does not round: 0.5 gives 50, 0.999 gives 99.
int to_percent(double value) {
    return int(std::trunc(value * 100));
}

} // namespace

void impl::Listener::SliderValue(int id, double value) {
    Slidebar* bar = Slidebar::find(id);
    if (!bar)
        return;
    if (bar->impl_->on_change)
        bar->impl_->on_change(to_percent(value));
}

Slidebar::Slidebar(Velk::Widget* parent, const std::string& skin_path)
    : Slidebar(parent,
               [&] {
                   // Runs before the private constructor, so a missing thumb raises before an id
                   // is used up.
                   Skin& s = language_skin(skin_path + "/thumb");
                   return Images{s.resource_image(skin_path + "/track"),
                                 s.image(skin_path + "/thumb")};
               }(),
               skin_path) {
    // Not tested for null, because language_skin has already raised if there was no skin.
    Skin* s = skin();
    const math::Point2<int> p = s->position(skin_path);
    const math::Dimensions2<int> d = s->dimensions(skin_path);
    Resize(p.x, p.y, d.width, d.height);
    parent->AddWidget(this);
}

// Sets no rectangle, unlike the constructor with a skin path; placing the bar is left to the
// caller.
Slidebar::Slidebar(Velk::Widget* parent, const std::shared_ptr<Velk::Image>& track,
                   const std::shared_ptr<Velk::Image>& thumb)
    : Slidebar(parent, Images{track, thumb}, "") {
    parent->AddWidget(this);
}

Slidebar::Slidebar(Velk::Widget* parent, const Images& images, const std::string& skin_path)
    : Velk::Slider(images.track, images.thumb, impl::slider_registry().next_id(),
                   &impl::slider_registry().listener),
      impl_(std::make_unique<Impl>(Impl{skin_path, {}, parent, this})) {
    // Comes last, so a failure in the initializers above leaves no entry.
    impl::slider_registry().widgets[id] = this;
}

Slidebar::~Slidebar() {
    impl::slider_registry().widgets.erase(id);
    if (impl_->parent)
        impl_->parent->RemoveWidget(this);
}

Slidebar* Slidebar::find(int id) {
    return impl::slider_registry().find(id);
}

void Slidebar::set_on_change(const std::function<void(int)>& on_change) {
    impl_->on_change = on_change;
}

void Slidebar::set_value(float v) {
    SetValue(double(v));
}

void Slidebar::set_percent(int p) {
    // The divisor is a double on purpose: 50 gives 0.5, where integer division would give 0.
    SetValue(p / 100.0);
}

int Slidebar::percent() const {
    return to_percent(value);
}

void Slidebar::Draw(Velk::Graphics& g) {
    Velk::Slider::Draw(g);
}

} // namespace tavik::wendle
