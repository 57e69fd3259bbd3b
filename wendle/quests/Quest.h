// A quest of a town and its steps. A quest is enabled once, when no step's
// dialog starts empty and its enable conditions hold; its steps become
// active through the listener and chain each other through their actions.
#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "wendle/quests/QuestCommand.h"
#include "wendle/quests/QuestDialog.h"

namespace tavik::wendle::quests {

class Quest;
class QuestCollection;
class QuestsEvents;

class SubQuest {
public:
    SubQuest(Quest* quest, std::string name) : quest(quest), name(std::move(name)) {}

    // The engine's own actions ("enable_sub_quest", "disable_sub_quest",
    // "next_sub_quest", "open_next_sub_quest", "set_detail",
    // "set_quest_status"); false for any other name.
    bool apply_builtin_action(QuestsEvents& listener, const QuestCommand& command);
    // Each action: the engine's own, else the listener's.
    void apply_actions(QuestsEvents& listener);
    bool starts_empty() const { return dialog && dialog->starts_empty(); }

    Quest* quest;
    std::string name;
    std::wstring header;
    std::string holder;
    bool opened = false;
    std::shared_ptr<QuestDialog> dialog;
    QuestCommandList actions;
};

class Quest {
public:
    Quest(QuestCollection* collection, std::string name)
        : collection(collection), name(std::move(name)) {}

    SubQuest* find_sub_quest(const std::string& step) const;
    void set_status(int32_t value) { status = value; }
    void set_detail(const std::wstring& text) { detail = text; }
    // Every copy of the name leaves both lists; then it is appended to both.
    void add_enabled_sub_quest(const std::string& step);
    // Takes over the old quest's status and enabled flag, and its pending
    // steps while both configured lists are the same.
    void copy_state(const Quest& old);
    // The enabling pass of this quest.
    void try_enable(QuestsEvents& listener);
    // "quest_status": true with result set when it decides; false (result
    // kept) for any other command.
    bool check_quest_status(const QuestCommand& command, bool& result) const;

    QuestCollection* collection;
    std::string name;
    std::wstring header;
    std::wstring detail;
    bool enabled = false;
    int32_t status = 0;
    QuestCommandList enable_conditions;
    std::map<std::string, std::shared_ptr<SubQuest>> sub_quests;
    std::list<std::string> configured_sub_quests;
    std::list<std::string> pending_sub_quests;
};

} // namespace tavik::wendle::quests
