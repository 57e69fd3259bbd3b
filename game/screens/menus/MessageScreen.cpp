#include "game/screens/menus/MessageScreen.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/controls/ScreenTexts.h"
#include "t/Exception.h"
#include "velk/graphics/MemoryImage.h"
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
// Kept free above and below a roll grown to its text.
constexpr int kWindowMargin = 10;

[[noreturn]] void unknown_button_set() {
    throw Exception("unknown button set type");
}

// The picture with `extra` rows more: the rows from `from` on move down and
// the row above them fills the gap, so the edges and corners keep their
// shape. Null when the picture's pixels cannot be read.
std::shared_ptr<Velk::Image> grown_picture(Velk::Image* picture, int from, int extra) {
    auto* source = dynamic_cast<Velk::MemoryImage*>(picture);
    const int width = picture ? picture->GetWidth() : 0;
    const int height = picture ? picture->GetHeight() : 0;
    if (!source || width <= 0 || from <= 0 || from >= height)
        return nullptr;
    std::vector<uint32_t> bits(std::size_t(width) * std::size_t(height + extra));
    const auto row = [width](auto* pixels, int y) {
        return pixels + std::size_t(y) * std::size_t(width);
    };
    const bool read = source->LookAtPixels([&](const uint32_t* pixels) {
        std::copy(row(pixels, 0), row(pixels, from), bits.begin());
        for (int y = from; y < from + extra; ++y)
            std::copy(row(pixels, from - 1), row(pixels, from), row(bits.data(), y));
        std::copy(row(pixels, from), row(pixels, height), row(bits.data(), from + extra));
    });
    if (!read)
        return nullptr;
    auto grown = std::make_shared<Velk::MemoryImage>();
    grown->SetBits(bits.data(), width, height + extra, true);
    return grown;
}

} // namespace

MessageScreen::MessageScreen(wendle::App& app, ButtonSet button_set, const std::wstring& text,
                             Callback callback)
    : QvBasicScreen(app.screen_system(), kPath), app_(app), callback_(std::move(callback)),
      button_set_(button_set), text_(text), fader_(this, app, 0.25f) {
    if (button_set != ButtonSet::ok && button_set != ButtonSet::yes_no)
        unknown_button_set();
    const std::string path = kPath;
    text_spot_ = std::make_unique<wendle::TextSpotProp>(control(), path + "/text", "",
                                                        wendle::kLangPropertyManagerId,
                                                        wendle::kLangPropertyManagerId);
    auto make_button = [&](const char* name, const char* label, ButtonType type) {
        auto b = std::make_unique<wendle::StringButton>(control(), path + name, kButtonStyle, nullptr);
        b->hide();
        b->set_on_click([this, type] { answer(type); });
        b->set_text(skin_text(label));
        return b;
    };
    ok_button_ = make_button("/ok", "root/button/ok/@label", ButtonType::ok);
    yes_button_ = make_button("/yes", "root/button/yes/@label", ButtonType::yes);
    no_button_ = make_button("/no", "root/button/no/@label", ButtonType::no);
    wendle::TextSpot* spot = text_spot_->spot();
    spot->set_text(text);
    spot->set_horizontal_alignment(1);
    spot->set_vertical_alignment(1);
    if (button_set == ButtonSet::ok) {
        ok_button_->set_visible(true);
    } else {
        yes_button_->set_visible(true);
        no_button_->set_visible(true);
    }
    set_dialog_background(screen_control(), "data/main_menu/dialog_roll");
    fit_roll_to_text();
}

MessageScreen::~MessageScreen() = default;

// A text taller than its place (the notice of several files, each with its
// path) grows the roll downwards by as much, up to the window's height: the
// buttons move down with the roll's bottom edge, so every line stays on the
// paper and none lies under a button. A path wider than a line breaks
// inside it rather than run off the paper.
void MessageScreen::fit_roll_to_text() {
    wendle::TextSpot* spot = text_spot_->spot();
    wendle::ScreenControl* root = screen_control();
    if (!spot || !root)
        return;
    spot->set_break_words(true);
    const math::Dimensions2<int> place = spot->dimensions();
    const math::Dimensions2<int> roll = root->dimensions();
    const int room = wendle::screen_dimensions().height - 2 * kWindowMargin - roll.height;
    const int extra = std::min(spot->text_size().height - place.height, room);
    if (extra <= 0)
        return;
    const std::shared_ptr<Velk::Image> grown =
        grown_picture(root->background_image().get(), spot->position().y + place.height, extra);
    if (grown)
        root->set_background(grown);
    root->set_dimensions({roll.width, roll.height + extra});
    spot->set_dimensions({place.width, place.height + extra});
    for (wendle::StringButton* b : {ok_button_.get(), yes_button_.get(), no_button_.get()})
        b->Control::set_position({b->position().x, b->position().y + extra});
}

wendle::StringButton* MessageScreen::button(ButtonType type) const {
    switch (type) {
    case ButtonType::ok:
        return ok_button_.get();
    case ButtonType::yes:
        return yes_button_.get();
    case ButtonType::no:
        return no_button_.get();
    default:
        return nullptr;
    }
}

void MessageScreen::set_button_text(ButtonType type, const std::wstring& text) {
    if (wendle::StringButton* b = button(type))
        b->set_text(text);
}

void MessageScreen::on_escape() {
    answer_key(ButtonType::no);
}

void MessageScreen::on_enter() {
    answer_key(ButtonType::yes);
}

// OK alone has but the one answer for either key.
void MessageScreen::answer_key(ButtonType yes_no_answer) {
    switch (button_set_) {
    case ButtonSet::ok:
        return answer(ButtonType::ok);
    case ButtonSet::yes_no:
        return answer(yes_no_answer);
    }
    unknown_button_set();
}

void MessageScreen::answer(ButtonType value) {
    if (callback_)
        callback_(value);
    pop_top();
}

void MessageScreen::draw(Velk::Graphics& g) {
    text_spot_->spot()->draw(g);
}

} // namespace tavik::quorvanel
