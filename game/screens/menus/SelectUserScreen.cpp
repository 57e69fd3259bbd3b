/*
 * Lets the player choose, create or delete a profile and hands the chosen one to the session.
 * SelectUserScreen does its main work in on_activated, which runs again when a dialog pushed over
 * it has closed: it either finds a current player and closes, or brings its list up to date.
 * NewUserScreen only creates a user, sets it in the session and pops; the list screen beneath then
 * notices the player and closes in turn. List rows and names_ share one index, so both must change
 * together. Size, place and colours come from skin properties bound in the constructors.
 */
#include "game/screens/menus/SelectUserScreen.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "game/common/PropertyUpdaters.h"
#include "game/controls/ListBoxControl.h"
#include "game/controls/ScreenTexts.h"
#include "game/screens/menus/MessageScreen.h"
#include "game/session/GameSession.h"
#include "game/session/profiles/UserProfiles.h"
#include "t/File.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/Image.h"
#include "velk/text/Font.h"
#include "velk/widgets/Widget.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/App.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/text/StringSpot.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/text/TextSpotProp.h"
#include "wendle/gui/widgets/EditBox.h"
#include "wendle/gui/widgets/ScrollBar.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {

namespace {

constexpr const char* kSelectPath = "root/select_user";
constexpr const char* kNewPath = "root/new_user";
constexpr const char* kButtonStyle = "root/button_styles/normal";

using properties::make_property_value_updater;

std::unique_ptr<wendle::StringButton> make_button(wendle::Control* parent, const std::string& path,
                                                  const char* label) {
    auto b = std::make_unique<wendle::StringButton>(parent, path, kButtonStyle, nullptr);
    b->set_text(skin_text(label));
    return b;
}

// The new player's name box. Its width cuts a name at the last letter that
// fits; a letter cut that way leaves the box full, and it refuses every
// further letter until the name is changed otherwise (a letter deleted), so
// a long name ends where it first ran out of room and never takes the
// narrow letters typed after it.
class NameBox : public wendle::EditBox {
public:
    using wendle::EditBox::EditBox;

    // Called for each letter offered, ahead of accepts_text, which gets the resulting text. The
    // first letter of a batch records the state before it, so that accepts_text can work out how
    // long the text should have become.
    bool accepts_char(wchar_t c) override {
        // The first letter offered by a key or a paste: the text before it.
        if (!offered_) {
            offered_ = true;
            before_ = GetText();
            // A negative hilitePos means no selection; otherwise the selection runs between it and
            // the cursor, in either direction.
            selected_ = hilitePos < 0 ? 0 : std::size_t(std::abs(hilitePos - cursorPos));
            taken_ = 0;
        }
        // Compares the text itself instead of a flag, so any change to the name lifts the refusal,
        // and typing back to the very same text brings it back.
        if (full_ && GetText() == *full_)
            return false;
        if (!wendle::EditBox::accepts_char(c))
            return false;
        // Counts only letters that passed both tests; a refused one must not make the result look
        // cut.
        ++taken_;
        return true;
    }

    // Finds out whether the width cut something off. With "Anna" and no selection, a paste of 3
    // accepted letters should give 4 + 3 = 7; a result of 5 is shorter, so those 5 letters become
    // the full text. With 2 of the 4 letters selected and 1 typed, 2 + 1 = 3 letters are expected,
    // and a result of 3 is not a cut.
    bool accepts_text(const std::wstring& result) override {
        if (offered_) {
            offered_ = false;
            // The selected letters are replaced by the new ones and do not count as kept; the min
            // stops the unsigned subtraction from wrapping.
            const std::size_t kept = before_.size() - std::min(selected_, before_.size());
            if (result.size() < kept + taken_)
                full_ = result;
        }
        return wendle::EditBox::accepts_text(result);
    }

private:
    // True from the first letter offered until accepts_text ends the batch. A text that arrives
    // without offered letters leaves full_ alone.
    bool offered_ = false;
    std::wstring before_;
    std::size_t selected_ = 0;
    std::size_t taken_ = 0;
    // The text as it stood after the last cut; no value until a first cut happens.
    std::optional<std::wstring> full_;
};

// Default size for the selection screen: the root's background picture first, then the application
// window, and a fixed size when there is neither.
math::Dimensions2<int> window_or_background(wendle::ScreenControl* root) {
    if (root && root->background_image())
        return {root->background_image()->GetWidth(), root->background_image()->GetHeight()};
    if (Velk::gVelkApp)
        return {Velk::gVelkApp->mWidth, Velk::gVelkApp->mHeight};
    return {800, 600};
}

// The widget's rectangle bound to four integer properties.
void bind_rectangle(wendle::WendlePropertyHolder& holder, Velk::Widget& w, const char* x,
                    const char* y, const char* width, const char* height) {
    // Each updater changes one side and passes on the other three as the widget holds them at that
    // moment, so the four properties can arrive in any order. The widget is captured by reference
    // and must outlive the holder's updates; both screens declare the holder after the widget, so
    // it is destroyed first.
    holder.get_int(x, w.x, make_property_value_updater<int>([&w](int v) {
        w.Resize(v, w.y, w.width, w.height);
    }));
    holder.get_int(y, w.y, make_property_value_updater<int>([&w](int v) {
        w.Resize(w.x, v, w.width, w.height);
    }));
    holder.get_int(width, w.width, make_property_value_updater<int>([&w](int v) {
        w.Resize(w.x, w.y, v, w.height);
    }));
    holder.get_int(height, w.height, make_property_value_updater<int>([&w](int v) {
        w.Resize(w.x, w.y, w.width, v);
    }));
}

void bind_color(wendle::WendlePropertyHolder& holder, const char* key, const Velk::Color& fallback,
                std::function<void(const Velk::Color&)> set) {
    holder.get_color(key, fallback, make_property_value_updater<const Velk::Color&>(std::move(set)));
}

} // namespace

// ---------------------------------------------------------------- selection

SelectUserScreen::SelectUserScreen(GameSession& session, bool auto_select)
    : QvBasicScreen(session.app().screen_system(), kSelectPath), session_(session),
      auto_select_(auto_select) {
    const std::string path = kSelectPath;
    ok_button_ = make_button(control(), path + "/ok", "root/button/ok/@label");
    new_button_ = make_button(control(), path + "/new", "root/button/new_user/@label");
    delete_button_ = make_button(control(), path + "/delete", "root/button/delete/@label");
    list_box_ = std::make_unique<ListBoxControl>(static_cast<Velk::Widget*>(control()->widget()), path + "/list_box");
    header_ = std::make_unique<wendle::TextSpotProp>(control(), "root/options/title", "",
                                                     wendle::kLangPropertyManagerId,
                                                     wendle::kLangPropertyManagerId);
    // The title shares its skin entry with the options dialog, so its text has to be set here.
    header_->spot()->set_text(skin_text("root/headers/@select_user"));

    ok_button_->set_on_click([this] { on_ok(); });
    new_button_->set_on_click([this] { on_new_user(false); });
    delete_button_->set_on_click([this] { on_delete(); });
    // The row passed in is ignored because on_ok reads the selection itself.
    list_box_->set_on_double_click([this](int) { on_ok(); });

    holder_ = std::make_unique<wendle::WendlePropertyHolder>(wendle::kLangPropertyManagerId, path);
    holder_->get_dimensions("dimensions", window_or_background(screen_control()),
                            make_property_value_updater<const math::Dimensions2<int>&>(
                                [this](const math::Dimensions2<int>& d) {
                                    control()->set_dimensions(d);
                                }));

    ListBoxControl& list = *list_box_;
    list_holder_ = std::make_unique<wendle::WendlePropertyHolder>(wendle::kLangPropertyManagerId,
                                                                  list.skin_path());
    bind_rectangle(*list_holder_, list, "list_box_x", "list_box_y", "list_box_width",
                   "list_box_height");
    list_holder_->get_string("list_box_font", list.skin_path() + "/font",
                             make_property_value_updater<const std::string&>(
                                 [&list](const std::string& name) {
                                     // The property holds a font's name, not the font, so each new
                                     // value is looked up in the skin. Without a skin the list
                                     // keeps the font it has.
                                     if (wendle::Skin* s = wendle::skin())
                                         list.set_list_font(s->resource_font(name));
                                 }));
    // The order matters: an entry's position is the colour index given to GetColor and SetColor,
    // so "text_color" is colour 2. The list's present colour is the default for each.
    const char* colours[] = {"background_color", "border_color",    "text_color",
                             "highlight_color",  "select_color", "select_text_color"};
    for (int i = 0; i < 6; ++i)
        bind_color(*list_holder_, colours[i], list.GetColor(i),
                   [&list, i](const Velk::Color& c) { list.SetColor(i, c); });
    list.Resize(list.x, list.y, list.width, list.height);
}

SelectUserScreen::~SelectUserScreen() = default;

void SelectUserScreen::on_activated() {
    list_box_->take_focus();
    QvBasicScreen::on_activated();
    // A player may have been set while a dialog was on top, as NewUserScreen does. That name is
    // stored as the last user and the list is not touched.
    if (session_.has_user()) {
        session_.users().set_last_user(session_.user()->name());
        pop_top();
        return;
    }
    if (!keep_list_)
        fill_list();
    // Only the first activation may open the new-user dialog or log in by itself. Cancelling that
    // dialog therefore returns to an empty list instead of opening it again.
    if (first_activation_) {
        first_activation_ = false;
        if (names_.empty()) {
            on_new_user(true);
        } else if (auto_select_) {
            // A single profile needs no stored last user. With several, a last user who is not
            // listed selects nothing; on_ok checks the row, so without a selection the dialog
            // stays open for a choice.
            if (names_.size() == 1)
                list_box_->set_selected_index(0);
            else
                select_last_user();
            on_ok();
        } else {
            select_last_user();
        }
    } else {
        select_last_user();
    }
    // Holds for one activation only; the next one reads the profiles again.
    keep_list_ = false;
}

// Fills the list box and names_ in the same pass, which makes row i of the box stand for
// names_[i].
void SelectUserScreen::fill_list() {
    list_box_->clear();
    names_.clear();
    for (const std::string& name : session_.users().names()) {
        list_box_->add_item(ansi_to_wstring(name));
        names_.push_back(name);
    }
}

void SelectUserScreen::select_last_user() {
    const std::string last = session_.users().last_user();
    const auto it = std::find(names_.begin(), names_.end(), last);
    // An unknown or deleted last user leaves the selection as it is.
    if (it == names_.end())
        return;
    const int index = int(it - names_.begin());
    list_box_->set_selected_index(index);
    if (wendle::ScrollBar* bar = list_box_->scroll_bar())
        bar->SetValue(index);
}

void SelectUserScreen::on_ok() {
    const int index = list_box_->selected_index();
    // ok_done_ is never cleared, so one screen logs in at most once, even if a double click and
    // the OK button both arrive before it has closed.
    if (ok_done_ || index < 0 || index >= int(names_.size()))
        return;
    ok_done_ = true;
    const std::string name = names_[size_t(index)];
    UserProfiles& users = session_.users();
    users.set_last_user(name);
    session_.set_user(users.load_user(name));
    pop_top();
}

void SelectUserScreen::on_new_user(bool first_profile) {
    auto dialog = std::make_shared<NewUserScreen>(screens::Screen::screen_system(), session_,
                                                  first_profile);
    dialog_ = dialog;
    push_screen(dialog);
}

void SelectUserScreen::on_delete() {
    const int index = list_box_->selected_index();
    // The index is checked here too, as the button's enabled state is only refreshed in
    // on_calculate.
    if (index < 0 || index >= int(names_.size()))
        return;
    TextParameters parameters;
    set_text_parameter(parameters, L"%name%", ansi_to_wstring(names_[size_t(index)]));
    auto message = std::make_shared<MessageScreen>(
        session_.app(), MessageScreen::ButtonSet::yes_no,
        skin_text("root/delete_confirmation/@text", parameters),
        [this](MessageScreen::ButtonType answer) { on_delete_answer(answer); });
    dialog_ = message;
    push_screen(message);
}

// Runs later than on_delete, so it reads the selection again and checks its range anew. Deleting
// row 1 of 3 moves row 2 up to row 1 in the box and in names_ alike.
void SelectUserScreen::on_delete_answer(MessageScreen::ButtonType answer) {
    const int index = list_box_->selected_index();
    if (answer == MessageScreen::ButtonType::yes && index >= 0 && index < int(names_.size())) {
        // A copy, because the erase below destroys the string in names_ before the profile is
        // removed by that name.
        const std::string name = names_[size_t(index)];
        list_box_->remove_item(index);
        names_.erase(names_.begin() + index);
        session_.users().remove(name);
    }
    // Set for either answer: the list already shows the right rows, so the coming activation does
    // not rebuild it.
    keep_list_ = true;
}

void SelectUserScreen::on_calculate() {
    QvBasicScreen::on_calculate();
    // The buttons follow the selection by asking for it on each calculation, so no selection
    // callback is needed.
    const bool selected = list_box_->selected_index() != -1;
    ok_button_->set_enabled(selected);
    delete_button_->set_enabled(selected);
}

void SelectUserScreen::draw(Velk::Graphics& g) {
    header_->spot()->draw(g);
}

void SelectUserScreen::load_background(Velk::Graphics&) {
    load_background_once("data/select_user/select_user", background_);
}

void SelectUserScreen::on_hide() {
    QvBasicScreen::on_hide();
    drop_background(background_);
}

// ----------------------------------------------------------------- new user

NewUserScreen::NewUserScreen(screens::ScreenSystem* system, GameSession& session,
                             bool first_profile)
    : QvBasicScreen(system, kNewPath), session_(session), first_profile_(first_profile) {
    const std::string path = kNewPath;
    edit_box_ = std::make_unique<NameBox>(control()->widget(), path + "/edit");
    // This limit causes the cuts that NameBox looks for.
    edit_box_->set_max_pixels(180);
    ok_button_ = make_button(control(), path + "/ok", "root/button/ok/@label");
    cancel_button_ = make_button(control(), path + "/cancel", "root/button/cancel/@label");
    ok_button_->set_on_click([this] { on_ok(); });
    // Leaves the session without a new player, so the selection screen stays open when it becomes
    // active again.
    cancel_button_->set_on_click([this] { pop_top(); });

    // Created even without a skin, since the property binding below and draw use it without a
    // test.
    header_ = std::make_unique<wendle::StringSpot>();
    if (wendle::Skin* s = wendle::skin()) {
        header_->set_font(s->font_at("root/font/default"));
        header_->set_color(Velk::Color(255, 255, 255));
        header_->set_text(s->text("root/headers/@enter_new_user_name"));
        header_->set_dimensions(header_->text_size());
        const math::Point2<int> at = s->position(path + "/header");
        // The skin's x is the middle of the title and its y the top: x 320 with a text 200 wide
        // starts at 220.
        header_->set_position({at.x - header_->text_size().width / 2, at.y});
    }

    holder_ = std::make_unique<wendle::WendlePropertyHolder>(wendle::kLangPropertyManagerId, path);
    holder_->get_dimensions("dimensions", {0, 0},
                            make_property_value_updater<const math::Dimensions2<int>&>(
                                [this](const math::Dimensions2<int>& d) {
                                    control()->set_dimensions(d);
                                }));
    wendle::EditBox& edit = *edit_box_;
    bind_rectangle(*holder_, edit, "edit_x", "edit_y", "width", "height");
    bind_color(*holder_, "text_color", Velk::Color(255, 255, 255),
               [&edit](const Velk::Color& c) { edit.set_text_color(c); });
    bind_color(*holder_, "highlight_color", Velk::Color(0, 0, 0),
               [&edit](const Velk::Color& c) { edit.set_hilite_color(c); });
    bind_color(*holder_, "highlight_text_color", Velk::Color(255, 255, 255),
               [&edit](const Velk::Color& c) { edit.set_hilite_text_color(c); });
    // The centred position above is only the default; a "header_pos" value is used as it stands,
    // with no centring.
    holder_->get_position("header_pos", header_->position(),
                          make_property_value_updater<const math::Point2<int>&>(
                              [this](const math::Point2<int>& p) { header_->set_position(p); }));
}

NewUserScreen::~NewUserScreen() = default;

// Both tests use the converted name, the same form that on_ok passes to create_user. An empty name
// or "  " fails; " a " passes and keeps its blanks.
void NewUserScreen::update_ok_button() {
    const std::string name = wstring_to_ansi(edit_box_->text());
    const bool has_character = name.find_first_not_of(' ') != std::string::npos;
    ok_button_->set_enabled(has_character && session_.users().names().count(name) == 0);
}

void NewUserScreen::on_calculate() {
    QvBasicScreen::on_calculate();
    update_ok_button();
}

void NewUserScreen::on_ok() {
    // Enter can arrive after a change to the text but before the next on_calculate, so the
    // button's state is worked out afresh before it is relied on.
    update_ok_button();
    if (!ok_button_->is_enabled())
        return;
    const std::string name = wstring_to_ansi(edit_box_->text());
    std::shared_ptr<User> user = session_.users().create_user(name);
    // When no user could be created the dialog stays open with the name still in the box.
    if (!user)
        return;
    // Must be set before the pop, because the selection screen looks for a current player when it
    // becomes active.
    session_.set_user(user);
    pop_top();
}

void NewUserScreen::on_escape() {
    pop_top();
}

void NewUserScreen::on_enter() {
    on_ok();
}

void NewUserScreen::on_activated() {
    QvBasicScreen::on_activated();
    edit_box_->focus();
}

void NewUserScreen::draw(Velk::Graphics& g) {
    // After the background, so the background never covers it.
    header_->draw(g);
}

void NewUserScreen::load_background(Velk::Graphics&) {
    load_background_once("data/select_user/new_user", background_);
}

void NewUserScreen::on_hide() {
    QvBasicScreen::on_hide();
    drop_background(background_);
}

} // namespace tavik::quorvanel
