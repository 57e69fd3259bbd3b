/*
 * Shows the user's options in sliders and check boxes and writes them back. The constructor fills
 * the controls from the stored options, attaches the handlers and then binds sizes and positions
 * to skin properties. A moved slider changes the live volume at once and may play a sample, but
 * its value is stored by apply, which runs when a check box changes or OK is pressed.
 * shown_windowed_ links apply and on_calculate: it holds the window mode last seen, so that a
 * switch made elsewhere can be told from one made here.
 */
#include "game/screens/menus/OptionsScreen.h"

#include "game/common/PropertyUpdaters.h"
#include "game/controls/AppServices.h"
#include "game/controls/ScreenTexts.h"
#include "game/screens/menus/CreditsScreen.h"
#include "game/session/GameSession.h"
#include "game/session/settings/GameSettings.h"
#include "platform/window/window.h"
#include "velk/graphics/Image.h"
#include "velk/widgets/Widget.h"
#include "wendle/App.h"
#include "wendle/gui/buttons/ImageCheckButton.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/text/TextSpotProp.h"
#include "wendle/gui/widgets/Slidebar.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/RectanglePropertyHolder.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/screens/WidgetScreenSystem.h"
#include "wendle/sound/MusicPlayer.h"
#include "wendle/sound/SoundService.h"

namespace tavik::quorvanel {

namespace {

constexpr const char* kPath = "root/options";

using properties::make_property_value_updater;

// The language skin's slider sample ("root/sounds/slider") below the data
// folder, without its extension; empty when the skin names none.
std::string slider_sound() {
    wendle::Skin* s = wendle::skin();
    if (!s || !s->value_exist("root/sounds/slider", "path"))
        return {};
    // An extension is cut from the last path component alone: "sounds/slider.ogg" becomes
    // "sounds/slider", while the dot in "a.b/slider" has a slash after it and stays.
    std::string path = s->path_value("root/sounds/slider");
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && path.find('/', dot) == std::string::npos)
        path.erase(dot);
    return path;
}

// Ties one edge or size of a widget to a skin property; field must be 0 to 3 for x, y, width,
// height. The updater reads the other three afresh at each call, so values set by earlier updates
// survive: field 2 with value 200 turns (10, 20, 150, 16) into (10, 20, 200, 16). The widget is
// captured by reference and has to outlive every call of the updater.
void bind_widget_int(wendle::WendlePropertyHolder& holder, const std::string& key, Velk::Widget& w,
                     int field) {
    const int current[] = {w.x, w.y, w.width, w.height};
    holder.get_int(key, current[field], make_property_value_updater<int>([&w, field](int v) {
        int r[] = {w.x, w.y, w.width, w.height};
        r[field] = v;
        w.Resize(r[0], r[1], r[2], r[3]);
    }));
}

} // namespace

OptionsScreen::OptionsScreen(GameSession& session)
    : QvBasicScreen(session.app().screen_system(), kPath), session_(session),
      fader_(this, session.app(), 0.25f) {
    const std::string path = kPath;
    // The sliders are built on the underlying Velk widget, whereas the buttons and check boxes
    // take the control itself.
    Velk::Widget* root_widget = static_cast<Velk::Widget*>(control()->widget());
    music_slider_ = std::make_unique<wendle::Slidebar>(root_widget, path + "/music_volume");
    sound_slider_ = std::make_unique<wendle::Slidebar>(root_widget, path + "/sound_volume");
    full_screen_check_ = std::make_unique<wendle::ImageCheckButton>(control(), path + "/fullscreen");
    custom_cursor_check_ =
        std::make_unique<wendle::ImageCheckButton>(control(), path + "/custom_cursor");
    game_warnings_check_ =
        std::make_unique<wendle::ImageCheckButton>(control(), path + "/game_warnings");
    ok_button_ = std::make_unique<wendle::StringButton>(control(), path + "/ok",
                                                        "root/button_styles/normal", nullptr);
    credits_button_ = std::make_unique<wendle::StringButton>(control(), path + "/credits",
                                                             "root/button_styles/normal", nullptr);
    // Each row pairs a text spot's path with the key of its caption; the loop below relies on
    // there being six rows.
    static const char* const kTexts[6][3] = {
        {"root/options/title", "root/options/@title"},
        {"root/options/music_volume_text", "root/options/@music"},
        {"root/options/sound_volume_text", "root/options/@sound"},
        {"root/options/fullscreen_text", "root/options/@fullscreen"},
        {"root/options/custom_cursor_text", "root/options/@custom_cursor"},
        {"root/options/game_warnings_text", "root/options/@game_warnings"},
    };
    for (int i = 0; i < 6; ++i) {
        texts_[i] = std::make_unique<wendle::TextSpotProp>(control(), kTexts[i][0], "",
                                                           wendle::kLangPropertyManagerId,
                                                           wendle::kLangPropertyManagerId);
        texts_[i]->spot()->set_text(skin_text(kTexts[i][1]));
    }
    ok_button_->set_text(skin_text("root/button/ok/@label"));
    credits_button_->set_text(skin_text("root/button/credits/@label"));

    // The mode in use, even when it was switched elsewhere.
    set_full_screen_option(!session.app().mWindowed);
    // Records the starting mode, so on_calculate reacts to later switches and not to this one.
    shown_windowed_ = session.app().mWindowed;
    music_volume_ = music_volume_option();
    sound_volume_ = sound_volume_option();
    full_screen_ = full_screen_option();
    custom_cursor_ = custom_cursor_option();
    game_warnings_ = game_warnings_enabled();
    music_slider_->set_percent(music_volume_);
    sound_slider_->set_percent(sound_volume_);
    full_screen_check_->set_checked(full_screen_);
    custom_cursor_check_->set_checked(custom_cursor_);
    game_warnings_check_->set_checked(game_warnings_);

    // Attached after the controls hold their stored values. Were it done earlier, a change
    // reported while filling them could run apply and overwrite options with the state of controls
    // not filled yet.
    for (wendle::ImageCheckButton* check :
         {full_screen_check_.get(), custom_cursor_check_.get(), game_warnings_check_.get()})
        check->set_on_changed([this](bool) { on_option_changed(); });
    ok_button_->set_on_click([this] { on_ok(); });
    credits_button_->set_on_click([this] { open_credits(); });
    music_slider_->set_on_change([this](int p) { on_music_volume_changed(p); });
    sound_slider_->set_on_change([this](int p) { on_sound_volume_changed(p); });

    holder_ = std::make_unique<wendle::WendlePropertyHolder>(wendle::kLangPropertyManagerId, path);
    // The background picture's size is preferred; the app's size stands in when there is no
    // picture.
    math::Dimensions2<int> size{session.app().mWidth, session.app().mHeight};
    if (const auto& image = screen_control()->background_image())
        size = {image->GetWidth(), image->GetHeight()};
    holder_->get_dimensions("dimensions", size,
                            make_property_value_updater<const math::Dimensions2<int>&>(
                                [this](const math::Dimensions2<int>& d) {
                                    control()->set_dimensions(d);
                                }));
    // The order must match the field numbers of bind_widget_int: f = 2 gives "music_slider_width"
    // and sets the width.
    const char* const fields[] = {"_x", "_y", "_width", "_height"};
    for (int f = 0; f < 4; ++f) {
        bind_widget_int(*holder_, std::string("music_slider") + fields[f], *music_slider_, f);
        bind_widget_int(*holder_, std::string("sound_slider") + fields[f], *sound_slider_, f);
    }
    // Runs parallel to buttons below, so both need the same order. These names differ from the
    // paths the buttons were built with: the full-screen box takes its place from
    // "root/options/check_fullscreen", not "root/options/fullscreen".
    const char* const checks[] = {"check_fullscreen", "check_custom_cursor", "check_game_warnings"};
    wendle::ImageCheckButton* buttons[] = {full_screen_check_.get(), custom_cursor_check_.get(),
                                           game_warnings_check_.get()};
    for (int i = 0; i < 3; ++i) {
        check_holders_[i] = std::make_unique<wendle::PropertyControlHolder>(
            buttons[i], path + "/" + checks[i], buttons[i]->position(), buttons[i]->dimensions(),
            wendle::kLangPropertyManagerId);
        check_holders_[i]->bind_control();
    }
}

OptionsScreen::~OptionsScreen() = default;

// Stores all five options from the controls, whichever of them changed, and then has the services
// put them into effect. Without services the options are still stored.
void OptionsScreen::apply() {
    set_music_volume_option(music_slider_->percent());
    set_sound_volume_option(sound_slider_->percent());
    set_full_screen_option(full_screen_check_->is_checked());
    set_custom_cursor_option(custom_cursor_check_->is_checked());
    set_game_warnings_option(game_warnings_check_->is_checked());
    if (AppServices* services = app_services(session_.app()))
        services->apply_user_options();
    // Read again after applying, since that may have switched the mode; otherwise on_calculate
    // would take the screen's own switch for one made elsewhere.
    shown_windowed_ = session_.app().mWindowed;
}

// Follows a window mode switched outside this screen. If shown_windowed_ is true and the app now
// reports full screen, the option is stored as on and the box gets its tick; while the two agree,
// nothing is touched.
void OptionsScreen::on_calculate() {
    const bool windowed = session_.app().mWindowed;
    if (windowed != shown_windowed_) {
        shown_windowed_ = windowed;
        set_full_screen_option(!windowed);
        full_screen_check_->set_checked(!windowed);
    }
    QvBasicScreen::on_calculate();
}

// Takes effect without waiting for OK, and stores the current slider positions along with the
// check boxes.
void OptionsScreen::on_option_changed() {
    apply();
}

void OptionsScreen::on_ok() {
    // A disabled button blocks the whole method, even when it is called by some way other than a
    // click.
    if (!ok_button_->is_enabled())
        return;
    apply();
    pop_top();
    // The cursor picture is chosen again where the pointer is, without
    // moving the pointer (some displays refuse that).
    POINT at{};
    // The position itself is not used, just whether it could be read. A low word of 1 in the last
    // argument is HTCLIENT, so the window handles the message as if the pointer were over its
    // client area.
    if (platform::GetCursorPos(&at) && session_.app().mMainWindow)
        platform::SendMessageW(session_.app().mMainWindow, WM_SETCURSOR,
                               reinterpret_cast<WPARAM>(session_.app().mMainWindow), 1);
}

// Music already playing lets the user hear the new level, so the sample is needed only in silence
// or pause. The sample is loaded at the first need and its id kept; -1 means there is none yet,
// and the lookup is tried again at the next move.
void OptionsScreen::on_music_volume_changed(int percent) {
    wendle::set_music_volume(percent);
    if (AppServices* services = app_services(session_.app())) {
        wendle::MusicPlayer& player = services->music_player();
        if (player.is_playing() && !player.is_paused())
            return;
    }
    if (preview_music_id_ == -1) {
        const std::string sound = slider_sound();
        preview_music_id_ = sound.empty() ? -1 : wendle::load_music(sound + ".ogg");
    }
    // A drag reports many values in a row; without this test each would start the sample over.
    if (preview_music_id_ != -1 && !wendle::is_music_playing(preview_music_id_))
        wendle::play_music(preview_music_id_, 0, true);
}

void OptionsScreen::on_sound_volume_changed(int percent) {
    wendle::set_sound_volume(percent);
    // Lets a sample that is still sounding finish, so a drag does not pile up copies. Unlike the
    // music sample, this one is passed without an extension.
    if (preview_sound_id_ != -1 && wendle::is_sound_playing(preview_sound_id_))
        return;
    const std::string sound = slider_sound();
    if (!sound.empty())
        preview_sound_id_ = wendle::play_sound(sound);
}

void OptionsScreen::open_credits() {
    show_credits(session_);
}

void OptionsScreen::draw(Velk::Graphics& g) {
    for (const auto& text : texts_)
        text->spot()->draw(g);
}

// background_ is handed to the loader here and to drop_background in on_hide, which ties the
// picture to the time the screen is shown.
void OptionsScreen::load_background(Velk::Graphics&) {
    load_background_once("data/options/background", background_);
}

void OptionsScreen::on_hide() {
    // The base class does its own hiding before the picture is dropped.
    QvBasicScreen::on_hide();
    drop_background(background_);
}

} // namespace tavik::quorvanel
