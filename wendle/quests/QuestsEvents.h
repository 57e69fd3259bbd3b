// The two listeners of the quest engine: the user of a town's quests (which
// steps become active, and every condition and action the engine does not
// know itself), and the player of a dialog. The base operations do nothing
// and answer false. Arguments point into the quest model and stay valid as
// long as the model does.
#pragma once

namespace tavik::wendle::quests {

class Quest;
class SubQuest;
class QuestCommand;
class QuestDialogPhrase;
class QuestDialogQuestion;

class QuestsEvents {
public:
    virtual ~QuestsEvents() = default;
    virtual void on_quest_enabled(Quest*) {}
    virtual void on_sub_quest_enabled(SubQuest*) {}
    virtual void on_sub_quest_disabled(SubQuest*) {}
    virtual void do_action(const QuestCommand&) {}
    virtual bool check_condition(const QuestCommand&) { return false; }
};

class QuestDialogEvents {
public:
    virtual ~QuestDialogEvents() = default;
    virtual void on_phrase(QuestDialogPhrase*) {}
    virtual void on_question(QuestDialogQuestion*) {}
};

} // namespace tavik::wendle::quests
