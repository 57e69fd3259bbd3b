// The town's small popups:
// - SelectQuestDialogScreen: one button per step of a holder who offers
//   several, and a return button; the chosen step (none for return) is read
//   by the town after the screen was popped. Escape does nothing here.
// - QuestInfoScreen: one line per current quest with a detail text, header
//   and detail, blue when the quest is done and black otherwise; built once.
//   Escape and Enter close it.
// - SelectActionScreen: text push buttons, each with its own action;
//   Escape closes it.
// Each fades in with its own 0.25 s fader. Main thread only.
#pragma once
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "game/screens/FaderPushScreenEffect.h"
#include "game/screens/QvBasicScreen.h"
#include "game/world/QuestManager.h"

namespace tavik::wendle {
class App;
class StringButton;
class StringPushButton;
class StringSpot;
} // namespace tavik::wendle

namespace tavik::quorvanel {

class GameSession;

class SelectQuestDialogScreen : public QvBasicScreen {
public:
    // One answer button per step in the set's order ("answer1", ...), then
    // "return"; stacked without gaps, centred on the skin's "center".
    SelectQuestDialogScreen(wendle::App& app, const SubQuestSet& steps);
    ~SelectQuestDialogScreen() override;

    const wendle::quests::SubQuest* chosen_sub_quest() const { return chosen_; }
    // Keeps the choice (null for return) and queues the pop.
    void choose(const wendle::quests::SubQuest* step);
    const std::vector<std::shared_ptr<wendle::StringButton>>& buttons() const { return buttons_; }

    wendle::ScreenEffect* get_push_effect() override { return &fader_; }

private:
    const wendle::quests::SubQuest* chosen_ = nullptr;
    std::vector<std::shared_ptr<wendle::StringButton>> buttons_;
    FaderPushScreenEffect fader_;
};

class QuestInfoScreen : public QvBasicScreen {
public:
    // Raises the skin's "Font resource not found: %s" without
    // "root/quests/font".
    QuestInfoScreen(wendle::App& app, QuestManager* manager);
    ~QuestInfoScreen() override;

    // The lines anew from the current quests, top down from y 0. A name the
    // collection no longer holds is skipped.
    void build_lines();
    const std::list<std::shared_ptr<wendle::StringSpot>>& lines() const { return lines_; }

    void on_escape() override;
    void on_enter() override;
    void draw(Velk::Graphics& g) override;
    wendle::ScreenEffect* get_push_effect() override { return &fader_; }

private:
    QuestManager* manager_;
    FaderPushScreenEffect fader_;
    std::list<std::shared_ptr<wendle::StringSpot>> lines_;
};

class SelectActionScreen : public QvBasicScreen {
public:
    SelectActionScreen(GameSession& session, const std::string& skin_path);
    ~SelectActionScreen() override;

    // A button at the skin path with the style "root/button/normal" and the
    // label at path + "/text/@label", placed from its skin node.
    void add_action(const std::string& button_path, std::function<void()> callback);
    const std::list<std::shared_ptr<wendle::StringPushButton>>& buttons() const { return buttons_; }

    void on_escape() override;
    wendle::ScreenEffect* get_push_effect() override { return &fader_; }

private:
    std::list<std::shared_ptr<wendle::StringPushButton>> buttons_;
    FaderPushScreenEffect fader_;
};

} // namespace tavik::quorvanel
