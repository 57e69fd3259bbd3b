/*
 * Puts the pause picture and its centred text over the game and waits for the input that ends the
 * pause. The constructor lays the text out once from the skin and hangs an input handler on the
 * screen's control. That handler sees the events, clears the pause request and pops the screen.
 * Painting is split in two: load_background fetches and stretches the picture, draw adds only the
 * text.
 */
#include "game/screens/menus/PauseScreen.h"

#include "game/controls/AppServices.h"
#include "game/controls/ScreenTexts.h"
#include "platform/window/keys.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "wendle/App.h"
#include "wendle/Events.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {

namespace {

constexpr const char* kPath = "root/pause_screen";

} // namespace

PauseScreen::InputHandler::InputHandler(Control* parent, wendle::App& app, PauseScreen& screen)
    : wendle::Control(parent, std::string()), app_(app), screen_(screen) {}

// Takes key presses of every key; process_event picks out the space key.
wendle::AcceptResult PauseScreen::InputHandler::accept_event(const wendle::events::Event& event) {
    return dynamic_cast<const wendle::KeyPressEvent*>(&event) != nullptr ||
           dynamic_cast<const wendle::SelectReleaseEvent*>(&event) != nullptr;
}

wendle::ProcessResult PauseScreen::InputHandler::process_event(const wendle::events::Event& event) {
    // Acts whether or not another control took the event first.
    bool close = dynamic_cast<const wendle::SelectReleaseEvent*>(&event) != nullptr;
    if (const auto* key = dynamic_cast<const wendle::KeyPressEvent*>(&event))
        close = key->key() == VK_SPACE;
    if (close) {
        // The screen closes even when the application has no services to tell.
        if (AppServices* services = app_services(app_))
            services->set_pause_request(false);
        screen_.pop_top();
    }
    return false;
}

PauseScreen::PauseScreen(wendle::App& app)
    : QvBasicScreen(app.screen_system(), kPath), text_(std::make_unique<wendle::TextSpot>()),
      push_effect_(this, app, 0.25f) {
    control()->set_dimensions({app.mWidth, app.mHeight});
    const std::string path = std::string(kPath) + "/text";
    wendle::Skin& skin = *wendle::skin();
    text_->set_dimensions(skin.dimensions(path));
    text_->set_font(skin.font("root/button/normal/font"));
    text_->set_color(Velk::Color(255, 255, 255, 255));
    text_->set_text(skin_text("root/pause/@text"));
    // Must come before the size is read below, since the centring uses the fitted size.
    text_->fit_to_text();
    const auto centre = skin.position(path);
    const auto size = text_->dimensions();
    // The skin gives the centre, not the corner: centre (400, 300) with a 200 x 40 text puts the
    // corner at (300, 280).
    text_->set_position({centre.x - size.width / 2, centre.y - size.height / 2});
    input_handler_ = std::make_shared<InputHandler>(control(), app, *this);
}

PauseScreen::~PauseScreen() {
    // The handler keeps a plain reference to this screen, so the screen gives it up before its own
    // members go.
    input_handler_.reset();
}

void PauseScreen::on_hide() {
    QvBasicScreen::on_hide();
    background_.reset();
}

void PauseScreen::draw(Velk::Graphics& g) {
    text_->draw(g);
}

void PauseScreen::load_background(Velk::Graphics& g) {
    wendle::ScreenControl* root = screen_control();
    // A background image on the root control takes the place of the pause picture.
    if (root && root->background_image())
        return;
    if (!background_)
        background_ = wendle::skin()->image_ptr("data/game/pause_back");
    if (!background_)
        return;
    const auto size = control()->dimensions();
    g.DrawImage(background_.get(), Velk::Rect(0, 0, size.width, size.height),
                Velk::Rect(0, 0, background_->GetWidth(), background_->GetHeight()));
}

} // namespace tavik::quorvanel
