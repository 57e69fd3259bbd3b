// The two dialogs that make a player profile current.
//
// SelectUserScreen lists the profiles (byte order of their UTF-8 names; a
// name too wide for the list is shown cut with "...") and offers OK, new and
// delete. It keeps the full names by row, so every action and the deletion
// question name the real profile, never the shortened row. With auto-select
// (a start without a current player) it logs in the only profile, or the
// last player, at once; with no profile it asks for a new one. It closes
// itself when it becomes active with a current player.
//
// NewUserScreen takes the new name: at most 180 pixels of text, OK only for
// a name that has a character other than a blank and that no profile has
// byte for byte ("Bob" and "bob" are two profiles). Main thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "game/screens/menus/MessageScreen.h"
#include "game/screens/QvBasicScreen.h"

namespace tavik::wendle {
class App;
class EditBox;
class StringButton;
class StringSpot;
class TextSpotProp;
class WendlePropertyHolder;
}

namespace tavik::quorvanel {

class GameSession;
class ListBoxControl;

class SelectUserScreen : public QvBasicScreen {
public:
    SelectUserScreen(GameSession& session, bool auto_select);
    ~SelectUserScreen() override;

    void on_ok();
    void on_new_user(bool first_profile);
    void on_delete();
    void on_delete_answer(MessageScreen::ButtonType answer);
    void fill_list();
    void select_last_user();

    void draw(Velk::Graphics& g) override;
    void load_background(Velk::Graphics& g) override;

    ListBoxControl& list_box() const { return *list_box_; }
    // The full profile name of each row.
    const std::vector<std::string>& row_names() const { return names_; }
    wendle::StringButton& ok_button() const { return *ok_button_; }
    wendle::StringButton& new_button() const { return *new_button_; }
    wendle::StringButton& delete_button() const { return *delete_button_; }
    // The new-user dialog or the deletion question last pushed.
    const std::shared_ptr<QvBasicScreen>& dialog() const { return dialog_; }

protected:
    void on_hide() override;
    void on_activated() override;
    void on_calculate() override;

private:
    GameSession& session_;
    std::unique_ptr<wendle::StringButton> ok_button_, new_button_, delete_button_;
    std::unique_ptr<ListBoxControl> list_box_;
    std::vector<std::string> names_;
    std::shared_ptr<QvBasicScreen> dialog_;
    bool first_activation_ = true;
    bool ok_done_ = false;
    bool auto_select_;
    bool keep_list_ = false;
    std::unique_ptr<wendle::TextSpotProp> header_;
    std::unique_ptr<wendle::WendlePropertyHolder> holder_, list_holder_;
    std::shared_ptr<Velk::Image> background_;
};

class NewUserScreen : public QvBasicScreen {
public:
    // The first-profile flag is kept and changes nothing.
    NewUserScreen(screens::ScreenSystem* system, GameSession& session, bool first_profile);
    ~NewUserScreen() override;

    void on_ok();
    void on_escape() override;
    void on_enter() override;
    void draw(Velk::Graphics& g) override;
    void load_background(Velk::Graphics& g) override;

    wendle::EditBox& edit_box() const { return *edit_box_; }
    wendle::StringButton& ok_button() const { return *ok_button_; }
    wendle::StringButton& cancel_button() const { return *cancel_button_; }
    wendle::StringSpot& header() const { return *header_; }

protected:
    void on_hide() override;
    void on_activated() override;
    void on_calculate() override;

private:
    void update_ok_button();

    GameSession& session_;
    bool first_profile_;
    std::unique_ptr<wendle::EditBox> edit_box_;
    std::unique_ptr<wendle::StringButton> ok_button_, cancel_button_;
    std::unique_ptr<wendle::StringSpot> header_;
    std::unique_ptr<wendle::WendlePropertyHolder> holder_;
    std::shared_ptr<Velk::Image> background_;
};

} // namespace tavik::quorvanel
