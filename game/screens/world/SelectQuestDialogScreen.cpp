/*
 * Builds popups that let the player pick a quest step, read the current quests or start an action.
 * The step popup is laid out wholly in its constructor, and each of its buttons ends in choose,
 * which stores a step pointer and pops; the pointer is read off the screen afterwards. The quest
 * list is filled once from the manager and then just drawn. The action popup starts empty and gets
 * its buttons through add_action.
 */
#include "game/screens/world/SelectQuestDialogScreen.h"

#include "game/controls/ScreenTexts.h"
#include "game/session/GameSession.h"
#include "wendle/App.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/buttons/StringPushButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/text/StringSpot.h"
#include "wendle/properties/Properties.h"
#include "wendle/properties/RectanglePropertyHolder.h"
#include "wendle/quests/Quest.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {

namespace {

constexpr const char* kSelectPath = "root/select_quest_screen";
constexpr const char* kInfoPath = "root/quest_info_screen";

// Writes the value into the holder's own property of the name.
void store_property(wendle::StringButton& button, const std::string& name, const std::string& value) {
    // The value read is dropped; the write goes through the button's property node and is skipped
    // when there is no node or it has no property of this name.
    button.get_string(name, value);
    if (const properties::PropertiesPtr& node = button.properties())
        if (const properties::PropertyPtr property = node->property(name))
            property->set_value(value);
}

} // namespace

// Buttons are created and measured first and placed in a second pass, because the top of the stack
// depends on the total height. Four buttons of height 30 around a centre y of 300 give a total of
// 120, so their tops are at 240, 270, 300 and 330.
SelectQuestDialogScreen::SelectQuestDialogScreen(wendle::App& app, const SubQuestSet& steps)
    : QvBasicScreen(app.screen_system(), kSelectPath), fader_(this, app, 0.25f) {
    const std::string path = kSelectPath;
    wendle::Skin* skin = wendle::skin();
    const std::string style = skin ? skin->string_value(path, "buttons_styles", "") : std::string();
    const std::string align = skin ? skin->string_value(path, "align", "") : std::string();
    int total = 0;
    int i = 1;
    for (wendle::quests::SubQuest* step : steps) {
        auto button = std::make_shared<wendle::StringButton>(
            control(), path + "/answer" + std::to_string(i++), "");
        store_property(*button, "button_style", style);
        store_property(*button, "align", align);
        button->set_text(step->header);
        button->wendle::RectanglePropertyHolder::set_dimensions({200, 30});
        // The step is captured as a bare pointer and the set is not kept, so the steps must
        // outlive this screen.
        button->set_on_click([this, step] { choose(step); });
        total += button->dimensions().height;
        buttons_.push_back(std::move(button));
    }
    auto back = std::make_shared<wendle::StringButton>(control(), path + "/return",
                                                       "root/button/return/@label");
    back->set_on_click([this] { choose(nullptr); });
    total += back->dimensions().height;
    buttons_.push_back(std::move(back));

    const math::Point2<int> center = skin ? skin->position(path + "/center") : math::Point2<int>{0, 0};
    int y = center.y - total / 2;
    for (const auto& button : buttons_) {
        const math::Dimensions2<int> size = button->dimensions();
        button->wendle::RectanglePropertyHolder::set_position({center.x - size.width / 2, y});
        y += size.height;
    }
    set_dialog_background(screen_control(), "data/main_menu/dialog_roll");
}

SelectQuestDialogScreen::~SelectQuestDialogScreen() {
    // Lets go of the buttons while the fader and the base's control they were built on still
    // exist.
    buttons_.clear();
}

// The return button's null looks the same as chosen_'s initial value, so a reader treats both as
// no step.
void SelectQuestDialogScreen::choose(const wendle::quests::SubQuest* step) {
    chosen_ = step;
    pop_top();
}

QuestInfoScreen::QuestInfoScreen(wendle::App& app, QuestManager* manager)
    : QvBasicScreen(app.screen_system(), kInfoPath), manager_(manager), fader_(this, app, 0.25f) {
    build_lines();
}

QuestInfoScreen::~QuestInfoScreen() = default;

void QuestInfoScreen::build_lines() {
    // Emptied first, so a second call replaces the lines instead of adding to them.
    lines_.clear();
    wendle::Skin* skin = wendle::skin();
    std::shared_ptr<Velk::Font> font = skin ? skin->font("root/quests/font") : nullptr;
    const wendle::quests::QuestCollection& quests = manager_->quest_collection();
    int y = 0;
    for (const std::string& name : manager_->current_quests()) {
        // A skipped quest leaves no gap, since y moves on only after a line has been built.
        const wendle::quests::Quest* quest = quests.find(name);
        if (!quest || quest->detail.empty())
            continue;
        auto line = std::make_shared<wendle::StringSpot>();
        line->set_font(font);
        line->set_color(quest->status == 1 ? Velk::Color(0, 0, 255, 255) : Velk::Color(0, 0, 0, 255));
        line->set_text(quest->header + L" -> " + quest->detail);
        const math::Dimensions2<int> size = line->text_size();
        line->set_dimensions(size);
        line->set_position({0, y});
        y += size.height;
        lines_.push_back(std::move(line));
    }
}

void QuestInfoScreen::on_escape() {
    pop_top();
}

void QuestInfoScreen::on_enter() {
    pop_top();
}

void QuestInfoScreen::draw(Velk::Graphics& g) {
    for (const auto& line : lines_)
        line->draw(g);
}

SelectActionScreen::SelectActionScreen(GameSession& session, const std::string& skin_path)
    : QvBasicScreen(session.app().screen_system(), skin_path), fader_(this, session.app(), 0.25f) {}

SelectActionScreen::~SelectActionScreen() {
    buttons_.clear();
}

void SelectActionScreen::add_action(const std::string& button_path, std::function<void()> callback) {
    auto button = std::make_shared<wendle::StringPushButton>(control(), button_path,
                                                             "root/button/normal",
                                                             button_path + "/text");
    // The click runs the given callback and nothing here pops the screen, so an action that should
    // close the popup has to do that itself.
    button->set_on_click(std::move(callback));
    button->align_from_skin();
    buttons_.push_back(std::move(button));
}

void SelectActionScreen::on_escape() {
    pop_top();
}

} // namespace tavik::quorvanel
