#include "game/screens/FaderPushScreenEffect.h"

#include <algorithm>

#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/App.h"
#include "wendle/utils.h"

namespace tavik::quorvanel {

namespace {

// Float steps of 1 / n add up to a hair under 1; the fade ends on the step
// that reaches 1 within this.
constexpr float kEndTolerance = 1e-5f;

} // namespace

FaderPushScreenEffect::FaderPushScreenEffect(wendle::BasicScreen* screen, wendle::App& app,
                                             float duration_seconds)
    : wendle::PushScreenEffect(screen), app_(app),
      // A step of 0 ms (sleeping disallowed) would never advance the fade.
      step_(float(std::max<int64_t>(app.update_step(), 1)) / 1000.0f),
      rate_(1.0f / duration_seconds) {}

FaderPushScreenEffect::~FaderPushScreenEffect() = default;

void FaderPushScreenEffect::finish() {
    image_.reset();
}

void FaderPushScreenEffect::start() {
    progress_ = 0;
    image_.reset(wendle::create_screen_image(screen()));
}

bool FaderPushScreenEffect::update() {
    progress_ += rate_ * step_;
    if (progress_ >= 1 - kEndTolerance)
        progress_ = 1;
    return progress_ < 1;
}

void FaderPushScreenEffect::draw(Velk::Graphics& g) {
    const int width = app_.mWidth, height = app_.mHeight;
    g.PushState();
    g.SetColor(Velk::Color(0, 0, 0, int(progress_ * 0.5f * 255 + 0.5f)));
    g.FillRect(0, 0, width, height);
    g.PopState();
    if (!image_)
        return;
    const int w = image_->GetWidth(), h = image_->GetHeight();
    g.PushState();
    g.SetColor(Velk::Color(255, 255, 255, int(progress_ * 255 + 0.5f)));
    g.SetTintImages(true);
    g.SetBlendMode(0);
    g.DrawImage(image_.get(), width / 2 - w / 2, height / 2 - h / 2, Velk::Rect(0, 0, w, h));
    g.PopState();
}

} // namespace tavik::quorvanel
