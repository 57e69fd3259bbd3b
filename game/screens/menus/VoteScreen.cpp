/*
 * Builds the vote dialog's buttons and text from the property tree and gives mouse and keyboard
 * one path: a click calls the same virtual handler as its key, and that handler pops the screen.
 * The free functions at the end only put up message boxes and need no screen.
 */
#include "game/screens/menus/VoteScreen.h"

#include "game/common/ResourceManager.h"
#include "game/controls/ScreenTexts.h"
#include "platform/window/msgbox.h"
#include "wendle/App.h"
#include "wendle/gui/buttons/ImagePushButton.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/text/TextSpotProp.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {

namespace {

constexpr const char* kPath = "root/screens/vote_screen";
constexpr const char* kGroup = "main_menu";

void show_link_box(const char* text) {
    platform::message_box(nullptr, text, "Quorvanel", platform::MB_OK);
}

} // namespace

// Two property branches are used: the places of the buttons and text lie under kPath, while the
// words come from "root/vote_screen/@text". Moving one branch does not move the other.
VoteScreen::VoteScreen(wendle::App& app)
    : QvBasicScreen(app.screen_system(), kPath), fader_(this, app, 0.25f) {
    const std::string path = kPath;
    vote_button_ = std::make_unique<wendle::ImagePushButton>(control(), path + "/vote");
    close_button_ = std::make_unique<wendle::ImagePushButton>(control(), path + "/close");
    text_ = std::make_unique<wendle::TextSpotProp>(control(), path + "/text", "",
                                                   wendle::kLangPropertyManagerId,
                                                   wendle::kLangPropertyManagerId);
    set_dialog_background(screen_control(), "data/vote_screen/vote_screen", kGroup);
    set_state_images(*vote_button_, kGroup, "data/vote_screen/vote");
    set_state_images(*close_button_, kGroup, "data/vote_screen/close");
    // Through the virtual operations, so a derived screen's keys serve too.
    vote_button_->set_on_click([this] { on_enter(); });
    close_button_->set_on_click([this] { on_escape(); });
    text_->spot()->set_text(skin_text("root/vote_screen/@text"));
}

// Defined here because the header only forward-declares the button and text types, and unique_ptr
// needs the complete types to delete them.
VoteScreen::~VoteScreen() = default;

void VoteScreen::on_escape() {
    pop_top();
}

// Pops before it shows the box. pop_top names no screen, so the dialog has to be the top one when
// this runs.
void VoteScreen::on_enter() {
    pop_top();
    show_vote_message();
}

void VoteScreen::draw(Velk::Graphics& g) {
    text_->spot()->draw(g);
}

void show_support_message() { show_link_box("This is support"); }
void show_vote_message() { show_link_box("This is vote"); }
void show_news_message() {
    show_link_box("This is news");
    show_link_box("This is news");
}
void show_tell_a_friend_message() { show_link_box("This is tell a friend"); }

} // namespace tavik::quorvanel
