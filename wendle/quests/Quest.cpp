/*
 * Decides when a quest becomes enabled and carries out the actions of its steps. try_enable tests
 * the conditions, answering quest_status from the collection and passing other names to the
 * listener, then announces the quest and its pending steps. apply_actions works the same way:
 * built-in commands are handled here, the rest go to the listener. Steps are switched on and off
 * through listener calls, while status, detail and the opened flag are written directly.
 */
#include "wendle/quests/Quest.h"

#include "platform/text/text.h"
#include "wendle/quests/QuestCollection.h"
#include "wendle/quests/QuestsEvents.h"

namespace tavik::wendle::quests {

SubQuest* Quest::find_sub_quest(const std::string& step) const {
    const auto found = sub_quests.find(step);
    return found == sub_quests.end() ? nullptr : found->second.get();
}

// A name given twice keeps its last place: adding "a", "b", "a" leaves b, a in both lists.
void Quest::add_enabled_sub_quest(const std::string& step) {
    configured_sub_quests.remove(step);
    pending_sub_quests.remove(step);
    configured_sub_quests.push_back(step);
    pending_sub_quests.push_back(step);
}

void Quest::copy_state(const Quest& old) {
    // List equality includes the order, so a, b against b, a counts as changed and the new quest
    // keeps the pending steps it was read with.
    if (configured_sub_quests == old.configured_sub_quests)
        pending_sub_quests = old.pending_sub_quests;
    status = old.status;
    enabled = old.enabled;
}

void Quest::try_enable(QuestsEvents& listener) {
    if (enabled)
        return;
    // One step whose dialog starts empty holds back the whole quest, even if that step is not
    // among the pending ones. A step without a dialog does not.
    for (const auto& [step_name, step] : sub_quests)
        if (step->starts_empty())
            return;
    for (const QuestCommand& condition : enable_conditions) {
        // Starts false because check_quest_status can claim a condition without deciding it: a
        // missing attribute, an unknown quest or another status word then keeps the quest
        // disabled.
        bool holds = false;
        if (!check_quest_status(condition, holds))
            holds = listener.check_condition(condition);
        if (!holds)
            return;
    }
    listener.on_quest_enabled(this);
    for (const std::string& step_name : pending_sub_quests)
        if (SubQuest* step = find_sub_quest(step_name))
            listener.on_sub_quest_enabled(step);
    pending_sub_quests.clear();
    enabled = true;
}

bool Quest::check_quest_status(const QuestCommand& command, bool& result) const {
    if (command.name != "quest_status")
        return false;
    std::string quest_name;
    std::string wanted;
    if (!command.get_string("name", quest_name) || !command.get_string("status", wanted))
        return true;
    const Quest* other = collection ? collection->find(quest_name) : nullptr;
    if (!other)
        return true;
    if (wanted == "done")
        result = other->status == 1;
    else if (wanted == "none")
        result = other->status == 0;
    return true;
}

bool SubQuest::apply_builtin_action(QuestsEvents& listener, const QuestCommand& command) {
    const std::string& action = command.name;
    if (action == "enable_sub_quest") {
        std::string step_name;
        if (command.get_string("name", step_name))
            if (SubQuest* step = quest->find_sub_quest(step_name))
                listener.on_sub_quest_enabled(step);
    } else if (action == "disable_sub_quest") {
        std::string step_name;
        if (command.get_string("name", step_name)) {
            // An empty name stands for the step that runs the action.
            SubQuest* step = step_name.empty() ? this : quest->find_sub_quest(step_name);
            if (step)
                listener.on_sub_quest_disabled(step);
        }
    } else if (action == "next_sub_quest" || action == "open_next_sub_quest") {
        std::string step_name;
        // Without a name this step stays as it is. A name that matches no step still disables this
        // one below.
        if (!command.get_string("name", step_name))
            return true;
        if (SubQuest* step = quest->find_sub_quest(step_name)) {
            listener.on_sub_quest_enabled(step);
            if (action == "open_next_sub_quest")
                step->opened = true;
        }
        listener.on_sub_quest_disabled(this);
    } else if (action == "set_detail") {
        std::string text;
        if (command.get_string("text", text))
            quest->set_detail(platform::utf8_to_wide(text));
    } else if (action == "set_quest_status") {
        std::string value;
        if (!command.get_string("status", value))
            return true;
        // Any other value changes nothing but still counts as handled, so the listener does not
        // get the command.
        if (value == "done") {
            quest->set_status(1);
            listener.on_sub_quest_disabled(this);
        } else if (value == "none") {
            quest->set_status(0);
        }
    } else {
        return false;
    }
    return true;
}

void SubQuest::apply_actions(QuestsEvents& listener) {
    for (const QuestCommand& command : actions)
        if (!apply_builtin_action(listener, command))
            listener.do_action(command);
}

} // namespace tavik::wendle::quests
