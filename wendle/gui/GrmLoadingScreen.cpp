/*
 * Paces a loading bar by elapsed time and corrects it with the real progress. Opening waits for
 * the groups and takes an estimated duration; each update advances the bar by its share of that
 * estimate, which shrinks when the bar lags and grows when it overtakes, and holds it at or below
 * the real progress. A full bar leads to finishing, which starts the pop effect before it runs the
 * callback.
 */
#include "wendle/gui/GrmLoadingScreen.h"

#include "velk/graphics/Color.h"
#include "velk/graphics/Graphics.h"
#include "wendle/App.h"
#include "wendle/gui/Control.h"

namespace tavik::wendle {
namespace {

App* layer_app() { return dynamic_cast<App*>(Velk::gVelkApp); }

float real_progress() {
    App* app = layer_app();
    return app ? app->group_loading_progress() : 1.0f;
}

} // namespace

GrmLoadingScreen::GrmLoadingScreen() {
    control()->set_dimensions(screen_dimensions());
}

GrmLoadingScreen::~GrmLoadingScreen() = default;

void GrmLoadingScreen::on_loading_started(float, int32_t) {}
void GrmLoadingScreen::on_progress(float) {}

void GrmLoadingScreen::finish() {
    if (finished_)
        return;
    // Set before the callback runs, so a nested call or a later update with a full bar cannot run
    // it twice.
    finished_ = true;
    start_pop_effect(true);
    if (on_loaded_)
        on_loaded_();
}

void GrmLoadingScreen::on_open() {
    App* app = layer_app();
    App::GroupLoading loading;
    if (app) {
        for (const std::string& name : groups_)
            app->wait_group(name);
        loading = app->begin_group_loading();
    }
    if (!loading.has_work) {
        finish();
        return;
    }
    expected_ = float(loading.expected_ms) / 1000.0f;
    on_loading_started(expected_, loading.count);
}

void GrmLoadingScreen::on_push() {
    if (Velk::gVelkApp)
        Velk::gVelkApp->SetLoading(true);
    BasicScreen::on_push();
}

void GrmLoadingScreen::on_pop() {
    if (Velk::gVelkApp)
        Velk::gVelkApp->SetLoading(false);
    BasicScreen::on_pop();
}

void GrmLoadingScreen::on_show() { BasicScreen::on_show(); }

void GrmLoadingScreen::on_calculate() {
    BasicScreen::on_calculate();
    App* app = layer_app();
    const float real = real_progress();
    const float step = app ? float(app->update_step()) / 1000.0f : 0.0f;
    if (real > shown_ * 1.2f)
        expected_ /= 1.1f;
    // With shown 0.5, real 0.55, an estimate of 3 s and a 30 ms step the bar moves to 0.51. An
    // estimate of 0 gives an infinite step, which the clamp below cuts back to real.
    if (real > shown_ && step > 0)
        shown_ += step / expected_;
    if (real < shown_) {
        shown_ = real;
        expected_ *= 1.1f;
    }
    on_progress(shown_);
    control()->mark_dirty();
    // The bar was just held to real, so real must be nearly 1 too; report_loading_time is asked
    // only then.
    if (shown_ > 0.9999f && (!app || app->report_loading_time()))
        finish();
    // The loaders get the processors while this screen is up.
    if (Velk::gVelkApp)
        Velk::gVelkApp->SleepFor(10);
}

void GrmLoadingScreen::draw(Velk::Graphics& g) {
    const int x0 = display_offset().x;
    const int width = screen_dimensions().width, height = screen_dimensions().height;
    g.SetColor(Velk::Color(0, 0, 0, 255));
    g.FillRect(x0, 0, width, height);
    g.SetColor(Velk::Color(255, 255, 255, 255));
    g.FillRect(x0, 0, int(float(width) * shown_ + 0.5f), 10);
    g.SetColor(Velk::Color(255, 0, 0, 255));
    g.FillRect(x0, 10, int(real_progress() * float(width) + 0.5f), 20);
}

} // namespace tavik::wendle
