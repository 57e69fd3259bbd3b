#include "game/screens/menus/MessageScreen.h"

#include "game/screens/ScreenTexts.h"
#include "t/Exception.h"
#include "wendle/App.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/text/TextSpotProp.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {

namespace {

constexpr const char* kPath = "root/message_screen";
constexpr const char* kButtonStyle = "root/button_styles/normal";

[[noreturn]] void unknown_button_set() {
    throw Exception("unknown button set type");
}

} // namespace

MessageScreen::MessageScreen(wendle::App& app, int button_set, const std::wstring& text,
                             Callback callback)
    : QvBasicScreen(app.screen_system(), kPath), app_(app), callback_(std::move(callback)),
      button_set_(button_set), text_(text), fader_(this, app, 0.25f) {
    if (button_set != 0 && button_set != 1)
        unknown_button_set();
    const std::string path = kPath;
    text_spot_ = std::make_unique<wendle::TextSpotProp>(control(), path + "/text", "",
                                                        wendle::kLangPropertyManagerId,
                                                        wendle::kLangPropertyManagerId);
    auto make_button = [&](const char* name, const char* label, int type) {
        auto b = std::make_unique<wendle::StringButton>(control(), path + name, kButtonStyle, nullptr);
        b->hide();
        b->set_on_click([this, type] { answer(type); });
        b->set_text(skin_text(label));
        return b;
    };
    ok_button_ = make_button("/ok", "root/button/ok/@label", ok);
    yes_button_ = make_button("/yes", "root/button/yes/@label", yes);
    no_button_ = make_button("/no", "root/button/no/@label", no);
    wendle::TextSpot* spot = text_spot_->spot();
    spot->set_text(text);
    spot->set_horizontal_alignment(1);
    spot->set_vertical_alignment(1);
    if (button_set == 0) {
        ok_button_->set_visible(true);
    } else {
        yes_button_->set_visible(true);
        no_button_->set_visible(true);
    }
    set_dialog_background(screen_control(), "data/main_menu/dialog_roll");
}

MessageScreen::~MessageScreen() = default;

wendle::StringButton* MessageScreen::button(int type) const {
    switch (type) {
    case ok:
        return ok_button_.get();
    case yes:
        return yes_button_.get();
    case no:
        return no_button_.get();
    default:
        return nullptr;
    }
}

void MessageScreen::set_button_text(int type, const std::wstring& text) {
    if (wendle::StringButton* b = button(type))
        b->set_text(text);
}

void MessageScreen::on_escape() {
    if (button_set_ != 0 && button_set_ != 1)
        unknown_button_set();
    answer(button_set_ == 0 ? ok : no);
}

void MessageScreen::on_enter() {
    if (button_set_ != 0 && button_set_ != 1)
        unknown_button_set();
    answer(button_set_ == 0 ? ok : yes);
}

void MessageScreen::answer(int value) {
    if (callback_)
        callback_(value);
    pop_top();
}

void MessageScreen::draw(Velk::Graphics& g) {
    text_spot_->spot()->draw(g);
}

} // namespace tavik::quorvanel
