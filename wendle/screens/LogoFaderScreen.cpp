/*
 * Plays a list of logos one after another, each through fade in, show and fade out, then calls the
 * completion function or closes the screen. Time and phase are split over two calls: on_calculate
 * starts the sequence and counts the remaining time down, while draw paints the front object and
 * then moves the phase on. The drawn flag ties them together, so the sequence advances at most one
 * step per drawn frame. Logo objects supply their own times, and a negative time hands the choice
 * to the screen.
 */
#include "wendle/screens/LogoFaderScreen.h"

#include <list>

#include "a3d/AnimationRender.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/widgets/flash/FlashWidget.h"
#include "wendle/App.h"
#include "wendle/Events.h"
#include "wendle/gui/Control.h"

namespace tavik::wendle {
namespace {

// Takes every press (pointer or key) and skips the sequence.
class CancelControl : public Control {
public:
    CancelControl(Control* parent, std::function<void()> cancel)
        : Control(parent, ""), cancel_(std::move(cancel)) {}

    // Press events are the only ones accepted, so process_event can cancel without looking at the
    // event.
    AcceptResult accept_event(const events::Event& event) override {
        return AcceptResult{dynamic_cast<const SelectPressEvent*>(&event) != nullptr ||
                            dynamic_cast<const KeyPressEvent*>(&event) != nullptr};
    }
    ProcessResult process_event(const events::Event&) override {
        cancel_();
        return ProcessResult{1};
    }

private:
    std::function<void()> cancel_;
};

// Builds a window-sized image of one colour. The components are masked to a byte so that none
// spills into its neighbour; alpha 255, red 255, green 128, blue 0 packs to 0xFFFF8000.
std::unique_ptr<Velk::MemoryImage> filled_window(const Velk::Color& colour) {
    const math::Dimensions2<int>& size = screen_dimensions();
    auto image = std::make_unique<Velk::MemoryImage>();
    image->Create(size.width, size.height);
    const uint32_t argb = uint32_t(colour.alpha & 255) << 24 | uint32_t(colour.red & 255) << 16 |
                          uint32_t(colour.green & 255) << 8 | uint32_t(colour.blue & 255);
    uint32_t* bits = image->GetBits();
    std::fill(bits, bits + size.width * size.height, argb);
    // An opaque colour needs no alpha handling when drawn.
    image->SetAlphaFlags(colour.alpha != 255, colour.alpha != 255);
    image->BitsChanged();
    return image;
}

} // namespace

LogoFaderObject::~LogoFaderObject() = default;
void LogoFaderObject::update(float) {}
// -1 here and in the two fade times means no time of its own; time_of then takes the screen's
// value. 0 is a real time and is kept.
float LogoFaderObject::show_time() { return -1; }
float LogoFaderObject::fade_in_time() { return -1; }
float LogoFaderObject::fade_out_time() { return -1; }

ImageLogoFaderObject::ImageLogoFaderObject(std::shared_ptr<Velk::MemoryImage> image)
    : image_(std::move(image)) {}

ImageLogoFaderObject::~ImageLogoFaderObject() = default;

void ImageLogoFaderObject::draw(Velk::Graphics& g, float alpha) {
    if (!image_)
        return;
    const math::Dimensions2<int>& size = screen_dimensions();
    // Stretched once into a window-sized copy: only unstretched drawing is
    // modulated by the colour.
    Velk::MemoryImage* shown = image_.get();
    if (image_->GetWidth() != size.width || image_->GetHeight() != size.height) {
        // The copy is kept between frames and made again only when the window's size no longer
        // matches it.
        if (!scaled_ || scaled_->GetWidth() != size.width || scaled_->GetHeight() != size.height) {
            scaled_ = std::make_unique<Velk::MemoryImage>();
            scaled_->Create(size.width, size.height);
            // Cleared to transparent first, so that see-through parts of the logo stay see-through
            // in the copy.
            std::fill(scaled_->GetBits(), scaled_->GetBits() + size.width * size.height, 0u);
            scaled_->BitsChanged();
            Velk::Graphics into(scaled_.get());
            into.DrawImage(image_.get(), Velk::Rect(0, 0, size.width, size.height),
                           Velk::Rect(0, 0, image_->GetWidth(), image_->GetHeight()));
        }
        shown = scaled_.get();
    }
    g.PushState();
    g.SetTintImages(true);
    // Adding 0.5 rounds to the nearest value: alpha 0.5 gives 128.
    g.SetColor(Velk::Color(255, 255, 255, int(alpha * 255.0f + 0.5f)));
    g.DrawImage(shown, 0, 0);
    g.PopState();
}

A3DLogoFaderObject::A3DLogoFaderObject(std::shared_ptr<a3d::Animation> animation)
    : render_(std::make_shared<a3d::AnimationRender>()) {
    render_->set_animation(animation);
    const math::Vector2<int> offset = display_offset();
    render_->set_position(float(-offset.x), float(-offset.y));
}

A3DLogoFaderObject::~A3DLogoFaderObject() = default;

void A3DLogoFaderObject::update(float seconds) { render_->update(seconds); }

void A3DLogoFaderObject::draw(Velk::Graphics& g, float) {
    // Nothing is drawn once the time has passed the end of the animation.
    if (render_->get_time() <= render_->play_time())
        render_->draw(g);
}

// The show phase lasts as long as the animation and both fades take no time; draw ignores the
// alpha it is given.
float A3DLogoFaderObject::show_time() { return render_->play_time(); }
float A3DLogoFaderObject::fade_in_time() { return 0; }
float A3DLogoFaderObject::fade_out_time() { return 0; }

// The movie widget (the window's size) with the black fader over it.
class FlashLogoFaderObject::Impl : public Velk::FlashWidget {
public:
    explicit Impl(const std::string& movie)
        : Velk::FlashWidget(0, nullptr), black(filled_window(Velk::Color(0, 0, 0, 255))) {
        const math::Dimensions2<int>& size = screen_dimensions();
        Resize(0, 0, size.width, size.height);
        StartAnimation(movie);
    }

    float alpha = 1.0f;
    std::unique_ptr<Velk::MemoryImage> black;
};

FlashLogoFaderObject::FlashLogoFaderObject(const std::string& movie)
    : impl_(std::make_unique<Impl>(movie)) {}

FlashLogoFaderObject::~FlashLogoFaderObject() = default;

void FlashLogoFaderObject::draw(Velk::Graphics& g, float alpha) {
    impl_->alpha = alpha;
    impl_->Draw(g);
    impl_->DrawFlashImage(g);
    // The fader: black over the movie, the stronger the fainter the logo.
    g.PushState();
    g.SetTintImages(true);
    // The movie itself is not faded; the overlay's strength is the rest of alpha. Alpha 1 gives 0
    // and leaves the movie clear, alpha 0.25 gives 191.
    g.SetColor(Velk::Color(255, 255, 255, int((1.0f - alpha) * 255.0f + 0.5f)));
    g.DrawImage(impl_->black.get(), 0, 0);
    g.PopState();
}

class LogoFaderScreen::Impl {
public:
    Impl(LogoFaderScreen* s)
        : background(filled_window(Velk::Color(0, 0, 0, 255))),
          screen(s),
          cancel_control(s->control(), [s] { s->skip(); }) {}

    float time_of(float value, float fallback) const { return value < 0 ? fallback : value; }

    // The end of the list: the completion function, else the screen goes.
    void finish() {
        if (on_finished)
            on_finished();
        else
            screen->close();
    }

    // Phase 0 is not started, 1 fades in, 2 shows and 3 fades out. Nothing happens while time
    // remains. Leaving phase 3 drops the front object and starts the next one at phase 1, or ends
    // the sequence.
    void advance_phase() {
        if (remaining > 0 || objects.empty())
            return;
        LogoFaderObject& front = *objects.front();
        switch (phase) {
        case 1:
            phase = 2;
            remaining = time_of(front.show_time(), default_time);
            break;
        case 2:
            phase = 3;
            remaining = time_of(front.fade_out_time(), fade_time);
            break;
        case 3:
            // This may destroy the object behind front, so front must not be used after it. The
            // list is tested twice because on_empty is virtual and may add new objects, in which
            // case the sequence goes on.
            objects.pop_front();
            if (objects.empty())
                screen->on_empty();
            if (objects.empty()) {
                phase = 0;
                finish();
            } else {
                phase = 1;
                remaining = time_of(objects.front()->fade_in_time(), default_time);
            }
            break;
        default:
            break;
        }
    }

    std::list<std::shared_ptr<LogoFaderObject>> objects;
    std::unique_ptr<Velk::MemoryImage> background;
    float default_time = 2.0f;
    float fade_time = 2.0f;
    float remaining = 0;
    // Starts true so that the first on_calculate can begin the sequence before anything has been
    // drawn.
    bool drawn = true;
    int32_t phase = 0;
    bool skippable = true;
    float step_seconds = 0.032f;
    std::function<void()> on_finished;
    LogoFaderScreen* screen;
    CancelControl cancel_control;
};

LogoFaderScreen::LogoFaderScreen() {
    control()->set_position({0, 0});
    control()->set_dimensions(screen_dimensions());
    // Impl hangs its cancel control into this screen's control and calls back to this screen, so
    // it must not outlive the screen.
    impl_ = std::make_unique<Impl>(this);
    impl_->cancel_control.set_dimensions(screen_dimensions());
}

LogoFaderScreen::~LogoFaderScreen() = default;

void LogoFaderScreen::add_image(std::shared_ptr<Velk::MemoryImage> image) {
    add_object(std::make_shared<ImageLogoFaderObject>(std::move(image)));
}

void LogoFaderScreen::add_a3d_animation(std::shared_ptr<a3d::Animation> animation) {
    add_object(std::make_shared<A3DLogoFaderObject>(std::move(animation)));
}

void LogoFaderScreen::add_object(std::shared_ptr<LogoFaderObject> object) {
    impl_->objects.push_back(std::move(object));
}

void LogoFaderScreen::set_on_finished(std::function<void()> callback) {
    impl_->on_finished = std::move(callback);
}

void LogoFaderScreen::set_background_color(const Velk::Color& colour) {
    impl_->background = filled_window(colour);
}

void LogoFaderScreen::set_default_time(float seconds) { impl_->default_time = seconds; }
float LogoFaderScreen::default_time() const { return impl_->default_time; }
void LogoFaderScreen::set_fade_time(float seconds) { impl_->fade_time = seconds; }
float LogoFaderScreen::fade_time() const { return impl_->fade_time; }
void LogoFaderScreen::set_skippable(bool skippable) { impl_->skippable = skippable; }

// Ends the whole sequence, not just the current logo, and does not ask on_empty for more. Without
// skippable a press has no effect.
void LogoFaderScreen::skip() {
    if (!impl_->skippable)
        return;
    impl_->objects.clear();
    impl_->finish();
}

void LogoFaderScreen::on_empty() {}

// Gives a derived screen the chance to fill an empty list before the base class opens the screen.
void LogoFaderScreen::on_open() {
    if (impl_->objects.empty())
        on_empty();
    BasicScreen::on_open();
}

// The sequence's updates are not part of a session recording: it may be
// skipped or last a different time when the recording is played back.
void LogoFaderScreen::on_push() {
    if (Velk::gVelkApp)
        Velk::gVelkApp->SetUnrecordedInterval(true);
    BasicScreen::on_push();
}

void LogoFaderScreen::on_pop() {
    if (Velk::gVelkApp)
        Velk::gVelkApp->SetUnrecordedInterval(false);
    BasicScreen::on_pop();
}

void LogoFaderScreen::on_calculate() {
    BasicScreen::on_calculate();
    Impl& d = *impl_;
    // The step comes in milliseconds: 20 becomes 0.02 s. If the application is not an App, or
    // there is none, the cast gives null and the last step is kept, 0.032 s at first.
    if (const auto* app = dynamic_cast<const App*>(Velk::gVelkApp))
        d.step_seconds = float(app->update_step()) / 1000.0f;
    // on_empty may refill the list. If it stays empty the sequence finishes, and the return is
    // needed because the code below uses the front object.
    if (d.objects.empty()) {
        on_empty();
        if (d.objects.empty()) {
            d.finish();
            return;
        }
    }
    // Several calculates without a draw between them count as one, so a slow frame does not cut a
    // logo short.
    if (!d.drawn)
        return;
    d.drawn = false;
    if (d.phase == 0) {
        d.phase = 1;
        d.remaining = d.time_of(d.objects.front()->fade_in_time(), d.default_time);
    }
    d.objects.front()->update(d.step_seconds);
    d.remaining -= d.step_seconds;
}

void LogoFaderScreen::draw(Velk::Graphics& g) {
    Impl& d = *impl_;
    d.drawn = true;
    g.DrawImage(d.background.get(), 0, 0);
    // Before the first phase only the background is shown.
    if (d.phase == 0 || d.objects.empty())
        return;
    float alpha = 1.0f;
    // With a fade time of 2 s and 0.5 s remaining, fading in gives 0.75 and fading out gives 0.25.
    // The show phase keeps 1.
    if (d.phase == 1)
        alpha = (d.fade_time - d.remaining) / d.fade_time;
    else if (d.phase == 3)
        alpha = 1.0f - (d.fade_time - d.remaining) / d.fade_time;
    // remaining can fall below 0 on the last step: a fade in of 0 s with a step of 0.032 s gives
    // 2.032 / 2 = 1.016, which is drawn as 1. At 0 or less the object is not drawn.
    if (alpha > 1.0f)
        d.objects.front()->draw(g, 1.0f);
    else if (alpha > 0.0f)
        d.objects.front()->draw(g, alpha);
    // Comes after the drawing, so the last frame of a phase is still painted with that phase's
    // alpha. It can end the sequence and so call the completion function or close the screen from
    // within draw.
    d.advance_phase();
}

} // namespace tavik::wendle
