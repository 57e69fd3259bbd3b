/*
 * Walks a dialog's entries and settles what its answers do and when they are offered. Commands go
 * to the quest model first and reach the QuestsEvents listener only when the model does not take
 * them. The way to the model runs over raw back pointers, from answer to question to step to
 * quest, and a gap in that chain sends the commands straight to the listener.
 */
#include "wendle/quests/QuestDialog.h"

#include "wendle/quests/Quest.h"
#include "wendle/quests/QuestsEvents.h"
#include "wendle/Subscript.h"

namespace tavik::wendle::quests {

using quorvanel::checked_at;

QuestDialogAnswer* QuestDialogQuestion::answer(int i) const {
    return checked_at(answers, i).get();
}

QuestDialogPhrase* QuestDialog::phrase_at(int i) const {
    return checked_at(entries, i).phrase.get();
}

QuestDialogQuestion* QuestDialog::question_at(int i) const {
    return checked_at(entries, i).question.get();
}

// Unlike phrase_at and question_at, an index outside is ignored here instead of raising.
void QuestDialog::play_entry(QuestDialogEvents& listener, int position) const {
    if (position < 0 || position >= size())
        return;
    const Entry& entry = entries[static_cast<std::size_t>(position)];
    if (entry.phrase)
        listener.on_phrase(entry.phrase.get());
    else
        listener.on_question(entry.question.get());
}

// A dialog without entries gives false: it has no first entry that could be empty.
bool QuestDialog::starts_empty() const {
    if (entries.empty())
        return false;
    const Entry& first = entries.front();
    if (first.phrase)
        return first.phrase->text.empty();
    if (!first.question)
        return false;
    if (first.question->text.empty())
        return true;
    return !first.question->answers.empty() && first.question->answers.front()->text.empty();
}

void QuestDialogAnswer::apply_actions(QuestsEvents& listener) {
    SubQuest* step = question ? question->sub_quest : nullptr;
    for (const QuestCommand& command : actions)
        if (!step || !step->apply_builtin_action(listener, command))
            listener.do_action(command);
}

// An empty active_if list makes the answer active.
bool QuestDialogAnswer::is_active(QuestsEvents& listener) {
    const Quest* quest = question && question->sub_quest ? question->sub_quest->quest : nullptr;
    for (const QuestCommand& command : active_if) {
        bool holds = false;
        if (!quest || !quest->check_quest_status(command, holds))
            holds = listener.check_condition(command);
        if (!holds)
            return false;
    }
    return true;
}

} // namespace tavik::wendle::quests
