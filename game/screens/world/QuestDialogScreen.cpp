/*
 * Plays a sub-quest's dialog as a chain of pages. A page hands itself to the dialog's play_entry,
 * which answers through on_phrase or on_question, and these fill in the portrait, the text and the
 * buttons. An answer that has a dialog of its own opens a child page over the hidden parent; one
 * without returns to the parent or, on the root page, ends the screen. The sub-quest's actions are
 * applied just before the screen is popped, both there and in close_dialog. Quest data is held by
 * plain pointers and must outlive the screen.
 */
#include "game/screens/world/QuestDialogScreen.h"

#include "game/common/PropertyUpdaters.h"
#include "game/common/ResourceManager.h"
#include "game/controls/ScreenTexts.h"
#include "game/world/QuestManager.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "wendle/App.h"
#include "wendle/gui/buttons/ImagePushButton.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/buttons/StringPushButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/spots/ImageSpot.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/text/TextSpotProp.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/RectanglePropertyHolder.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/quests/Quest.h"
#include "wendle/quests/QuestDialog.h"
#include "wendle/screens/WidgetScreenSystem.h"
#include "wendle/sound/SoundService.h"

namespace tavik::quorvanel {

namespace {

constexpr const char* kPath = "root/quest_dialog";
constexpr const char* kButtonStyle = "root/button_styles/normal";
constexpr const char* kTalkers = "data/game/towns/quests/talkers/";

// An empty name or a missing skin gives a null font, so a style without a font property needs no
// special case in the callers.
std::shared_ptr<Velk::Font> skin_font(const std::string& name) {
    wendle::Skin* skin = wendle::skin();
    return skin && !name.empty() ? skin->resource_font(name) : nullptr;
}

} // namespace

using wendle::quests::QuestDialogAnswer;
using wendle::quests::QuestDialogPhrase;
using wendle::quests::QuestDialogQuestion;

// Only builds the page's fixed parts. Whoever makes a page must then play its entry and call
// update_paging, in that order, or it has no talker, text or buttons.
QuestDialogScreen::DialogPage::DialogPage(QuestDialogScreen* screen,
                                          const wendle::quests::QuestDialog* dialog, int entry,
                                          DialogPage* parent)
    : parent_(parent), screen_(screen), dialog_(dialog), entry_(entry) {
    const std::string path = kPath;
    wendle::Control* root = screen->control();
    talker_ = std::make_unique<wendle::ImageSpot>();
    // The text's rectangle, font and colour are all language properties.
    text_ = std::make_unique<wendle::TextSpotProp>(root, path + "/text", "",
                                                   wendle::kLangPropertyManagerId,
                                                   wendle::kLangPropertyManagerId);
    next_ = std::make_unique<wendle::ImagePushButton>(root, path + "/next",
                                                      wendle::kLangPropertyManagerId);
    prev_ = std::make_unique<wendle::ImagePushButton>(root, path + "/prev",
                                                      wendle::kLangPropertyManagerId);
    talker_holder_ = std::make_unique<wendle::PropertySpotHolder>(
        talker_.get(), root, path + "/talker", false, wendle::kLangPropertyManagerId);
    next_holder_ = std::make_unique<wendle::PropertyControlHolder>(next_.get(), path + "/next",
                                                                   wendle::kLangPropertyManagerId);
    prev_holder_ = std::make_unique<wendle::PropertyControlHolder>(prev_.get(), path + "/prev",
                                                                   wendle::kLangPropertyManagerId);
    layout_ = std::make_unique<wendle::WendlePropertyHolder>(wendle::kLangPropertyManagerId, path);
    next_->set_on_click([this] { next_entry(); });
    prev_->set_on_click([this] { previous_entry(); });
    text_->spot()->set_horizontal_alignment(1);
    // The member's own value is passed as the default, so it stays if the property is missing. A
    // later change moves only the line; answers already placed keep their positions until the
    // question is played again.
    bottom_line_ = layout_->get_position(
        "buttons_down_line", bottom_line_,
        properties::make_property_value_updater<const math::Point2<int>&>(
            [this](const math::Point2<int>& p) { bottom_line_ = p; }));
}

QuestDialogScreen::DialogPage::~DialogPage() {
    release_entry_buttons();
}

// Both lists are emptied together, because the updaters registered through the style holders point
// at the buttons. Must not be called from a click on one of this page's entry buttons, as it would
// destroy the button whose handler is still running.
void QuestDialogScreen::DialogPage::release_entry_buttons() {
    entry_buttons_.clear();
    style_holders_.clear();
}

// A dialog with one entry needs no arrows. Otherwise the arrows stop at the ends: with three
// entries, entry 0 disables prev and entry 2 disables next.
void QuestDialogScreen::DialogPage::update_paging() {
    if (dialog_->size() == 1) {
        next_->hide();
        prev_->hide();
    }
    prev_->set_enabled(entry_ > 0);
    next_->set_enabled(entry_ + 1 < dialog_->size());
}

// There is no range check here: update_paging disables the arrow at the last entry, so it has to
// follow each change of entry_. The index is raised before the entry is played because on_phrase
// reads it to decide whether to show OK.
void QuestDialogScreen::DialogPage::next_entry() {
    wendle::play_sound("data/sounds/turn-page");
    ++entry_;
    dialog_->play_entry(*this, entry_);
    update_paging();
}

void QuestDialogScreen::DialogPage::previous_entry() {
    wendle::play_sound("data/sounds/turn-page");
    --entry_;
    dialog_->play_entry(*this, entry_);
    update_paging();
}

// Shared start of both entry kinds. It clears the previous entry's buttons, so on_phrase and
// on_question can add theirs to empty lists.
void QuestDialogScreen::DialogPage::set_talker(const std::string& talker, const std::wstring& text) {
    std::shared_ptr<Velk::Image> portrait =
        ResourceManager::instance().get_image("quests", kTalkers + talker);
    talker_->set_image(portrait);
    talker_->set_dimensions(talker_->image_size());
    text_->spot()->set_text(text);
    release_entry_buttons();
}

void QuestDialogScreen::DialogPage::on_phrase(QuestDialogPhrase* phrase) {
    set_talker(phrase->talker, phrase->text);
    auto ok = std::make_shared<wendle::StringButton>(screen_->control(),
                                                     std::string(kPath) + "/ok", kButtonStyle,
                                                     nullptr);
    // OK ends the whole dialog from any depth, where an answer on a child page only goes back to
    // the parent.
    ok->set_on_click([screen = screen_] { screen->close_dialog(); });
    ok->set_text(skin_text("root/button/ok/@label"));
    // Shown on the last entry only: with three entries, when entry_ is 2. On the others the player
    // pages on with the arrow.
    ok->set_visible(entry_ + 1 == dialog_->size());
    entry_buttons_.push_back(std::move(ok));
}

// Works in two passes. The first builds a button for each active answer and adds up the heights;
// the second places them, since the top of the column is known only when the total is. Inactive
// answers are skipped and take no room.
void QuestDialogScreen::DialogPage::on_question(QuestDialogQuestion* question) {
    set_talker(question->talker, question->text);
    QuestManager& manager = screen_->quest_manager();
    int total = 0;
    std::vector<wendle::StringPushButton*> placed;
    for (int i = 0; i < question->answer_count(); ++i) {
        QuestDialogAnswer* answer = question->answer(i);
        if (!answer->is_active(manager))
            continue;
        auto button = std::make_shared<wendle::StringPushButton>(screen_->control());
        auto style =
            std::make_shared<wendle::WendlePropertyHolder>(wendle::kLangPropertyManagerId, kButtonStyle);
        wendle::StringPushButton* b = button.get();
        using properties::make_property_value_updater;
        // Applies the present value and registers an updater for later ones. The updater captures
        // the button and setter by value because it outlives this call; the style holder is kept
        // in style_holders_ for the same reason.
        const auto font = [&](const char* name, void (wendle::StringPushButton::*set)(
                                                    std::shared_ptr<Velk::Font>)) {
            (b->*set)(skin_font(style->get_string(
                name, "", make_property_value_updater<std::string>([b, set](std::string f) {
                    (b->*set)(skin_font(f));
                }))));
        };
        font("normal_font", &wendle::StringPushButton::set_font);
        font("active_font", &wendle::StringPushButton::set_active_font);
        font("disabled_font", &wendle::StringPushButton::set_disabled_font);
        b->set_sound_pattern(style->get_string(
            "sound_path", "data/sounds/buttons/simple_button_%state%",
            make_property_value_updater<std::string>(
                [b](std::string s) { b->set_sound_pattern(s); })));
        const Velk::Color white(255, 255, 255, 255);
        const auto color = [&](const char* name,
                               void (wendle::StringPushButton::*set)(const Velk::Color&)) {
            (b->*set)(style->get_color(
                name, white, make_property_value_updater<Velk::Color>([b, set](Velk::Color c) {
                    (b->*set)(c);
                })));
        };
        color("normal_color", &wendle::StringPushButton::set_normal_color);
        color("active_color", &wendle::StringPushButton::set_active_color);
        color("disabled_color", &wendle::StringPushButton::set_disabled_color);
        b->set_on_select_scale(style->get_float(
            "on_select_scale", 0.95f,
            make_property_value_updater<float>([b](float s) { b->set_on_select_scale(s); })));
        // The answers wear the button picture of the dialog's layout, so
        // that they read as buttons and not as more of the talker's text.
        const std::string back = layout_->get_string("answer_back", "");
        if (!back.empty())
            b->set_back(ResourceManager::instance().get_image("common", back));
        b->set_label(answer->text);
        // Measured only now, after the fonts, the back picture and the label have been set, since
        // these can change the button's size.
        total += b->dimensions().height;
        b->set_on_click([this, answer] { on_answer(answer); });
        placed.push_back(b);
        entry_buttons_.push_back(std::move(button));
        style_holders_.push_back(std::move(style));
    }
    // The gaps of 25 are not part of the total. With the line at y 500 and two answers 40 high,
    // the first stands at 500 - 80 = 420 and the second at 420 + 40 + 25 = 485. Each is centred on
    // the line's x: 200 wide at x 400 starts at 300.
    int y = bottom_line_.y - total;
    for (wendle::StringPushButton* b : placed) {
        const math::Dimensions2<int> size = b->dimensions();
        b->set_position({bottom_line_.x - size.width / 2, y});
        y += size.height + 25;
    }
}

// The answer's actions come first, so that whatever is shown next sees their effect. A nested
// dialog without entries counts as none. This page's own buttons are only hidden, not released,
// because one of them is running this handler.
void QuestDialogScreen::DialogPage::on_answer(QuestDialogAnswer* answer) {
    QuestManager& manager = screen_->quest_manager();
    answer->apply_actions(manager);
    if (answer->dialog && answer->dialog->size() > 0) {
        hide_page();
        child_ = std::make_shared<DialogPage>(screen_, answer->dialog.get(), 0, this);
        answer->dialog->play_entry(*child_, 0);
        child_->update_paging();
    } else if (!parent_) {
        screen_->sub_quest()->apply_actions(manager);
        screen_->pop_top();
    } else {
        // The finished child stays in the parent's child_, hidden, until another answer replaces
        // it. Destroying it here would destroy the page this code is running in.
        DialogPage* parent = parent_;
        hide_page();
        parent->show_page();
        parent->replay_entry();
    }
}

// The page stays in the chain and draw still visits it, so its spots have to be hidden along with
// its buttons.
void QuestDialogScreen::DialogPage::hide_page() {
    next_->hide();
    prev_->hide();
    text_->spot()->hide();
    talker_->hide();
    for (const auto& b : entry_buttons_)
        b->hide();
}

void QuestDialogScreen::DialogPage::show_page() {
    update_paging();
    text_->spot()->set_visible(true);
    talker_->set_visible(true);
    for (const auto& b : entry_buttons_)
        b->set_visible(true);
}

// Rebuilds the entry instead of just showing it again: the child's answers may have changed which
// of the parent's answers are active.
void QuestDialogScreen::DialogPage::replay_entry() {
    dialog_->play_entry(*this, entry_);
    update_paging();
}

// sub_quest must not be null, as its dialog is read in the initialiser list. The dialog itself may
// be null: no page is made then, and draw shows just the roll.
QuestDialogScreen::QuestDialogScreen(wendle::App& app, wendle::quests::SubQuest* sub_quest,
                                     QuestManager* manager)
    : QvBasicScreen(app.screen_system(), kPath), manager_(manager), sub_quest_(sub_quest),
      dialog_(sub_quest->dialog.get()), fader_(this, app, 0.25f) {
    if (dialog_) {
        root_page_ = std::make_shared<DialogPage>(this, dialog_, 0, nullptr);
        dialog_->play_entry(*root_page_, 0);
        root_page_->update_paging();
    }
    roll_ = ResourceManager::instance().get_image("common", "data/main_menu/dialog_roll");
    control()->set_dimensions({app.mWidth, app.mHeight});
}

QuestDialogScreen::~QuestDialogScreen() {
    // Pages hold controls of the root control: they go first.
    root_page_.reset();
}

void QuestDialogScreen::close_dialog() {
    sub_quest_->apply_actions(*manager_);
    pop_top();
}

void QuestDialogScreen::on_activated() {
    QvBasicScreen::on_activated();
}

// The roll goes first so that the portraits and text lie on it. It is centred: 600 wide on a
// screen of 1024, it starts at x 212. The pages follow from the root to the innermost child; the
// buttons are controls and are not drawn here.
void QuestDialogScreen::draw(Velk::Graphics& g) {
    if (roll_) {
        const math::Dimensions2<int> size = control()->dimensions();
        g.DrawImage(roll_, (size.width - roll_->GetWidth()) / 2,
                    (size.height - roll_->GetHeight()) / 2);
    }
    for (DialogPage* page = root_page_.get(); page; page = page->child()) {
        page->talker_->draw(g);
        page->text_->spot()->draw(g);
    }
}

} // namespace tavik::quorvanel
