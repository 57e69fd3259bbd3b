// The options dialog: music and sound volume sliders, the full-screen,
// custom-cursor and game-warnings checks, OK and credits. Volumes follow
// the sliders at once (a slider plays a short sample so the player hears
// the level, never stacking samples); a check applies all five options at
// once, so the screen mode switches before the dialog closes. OK, Enter and
// Escape apply and close: there is no cancel. The options are the user
// configuration's "options/@music_volume", "@sound_volume", "@full_screen",
// "@custom_cursor" and "@game_warnings".
#pragma once
#include <cstdint>
#include <memory>

#include "game/screens/FaderPushScreenEffect.h"
#include "game/screens/QvBasicScreen.h"

namespace tavik::wendle {
class ImageCheckButton;
class PropertyControlHolder;
class Slidebar;
class StringButton;
class TextSpotProp;
class WendlePropertyHolder;
}

namespace tavik::quorvanel {

class GameSession;

class OptionsScreen : public QvBasicScreen {
public:
    explicit OptionsScreen(GameSession& session);
    ~OptionsScreen() override;

    // Writes the five options from the controls and applies them.
    void apply();
    void on_ok();
    void on_option_changed();
    void on_music_volume_changed(int percent);
    void on_sound_volume_changed(int percent);
    void open_credits();

    // The full-screen box follows a mode switched with the keys while the
    // dialog is open.
    void on_calculate() override;
    void on_escape() override { on_ok(); }
    void on_enter() override { on_ok(); }
    void draw(Velk::Graphics& g) override;
    wendle::ScreenEffect* get_push_effect() override { return &fader_; }
    void load_background(Velk::Graphics& g) override;

    wendle::Slidebar& music_slider() const { return *music_slider_; }
    wendle::Slidebar& sound_slider() const { return *sound_slider_; }
    wendle::ImageCheckButton& full_screen_check() const { return *full_screen_check_; }
    wendle::ImageCheckButton& custom_cursor_check() const { return *custom_cursor_check_; }
    wendle::ImageCheckButton& game_warnings_check() const { return *game_warnings_check_; }
    wendle::StringButton& ok_button() const { return *ok_button_; }
    wendle::StringButton& credits_button() const { return *credits_button_; }
    int32_t preview_sound_id() const { return preview_sound_id_; }
    int32_t preview_music_id() const { return preview_music_id_; }

protected:
    void on_hide() override;

private:
    int32_t music_volume_ = 0, sound_volume_ = 0;
    bool full_screen_ = false, custom_cursor_ = false, game_warnings_ = false;
    // The window mode as the dialog last showed or applied it.
    bool shown_windowed_ = true;
    GameSession& session_;
    std::unique_ptr<wendle::Slidebar> music_slider_, sound_slider_;
    std::unique_ptr<wendle::ImageCheckButton> full_screen_check_, custom_cursor_check_,
        game_warnings_check_;
    std::unique_ptr<wendle::StringButton> ok_button_, credits_button_;
    std::unique_ptr<wendle::TextSpotProp> texts_[6];
    FaderPushScreenEffect fader_;
    std::unique_ptr<wendle::WendlePropertyHolder> holder_;
    std::unique_ptr<wendle::PropertyControlHolder> check_holders_[3];
    int32_t preview_music_id_ = -1;
    int32_t preview_sound_id_ = -1;
    std::shared_ptr<Velk::Image> background_;
};

} // namespace tavik::quorvanel
