// A quest dialog: phrases and questions in order; a question's answers can
// start nested dialogs of the same step. Texts are wide; talkers are ids.
// A dialog never holds more than kMaxDialogDepth levels of nesting: readers
// of the quests file skip deeper ones and readers of saved records fail.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "wendle/quests/QuestCommand.h"

namespace tavik::wendle::quests {

class SubQuest;
class QuestDialog;
class QuestDialogQuestion;
class QuestsEvents;
class QuestDialogEvents;

// The top dialog of a step is level 1.
inline constexpr int kMaxDialogDepth = 64;

class QuestDialogPhrase {
public:
    std::string talker;
    std::wstring text;
};

class QuestDialogAnswer {
public:
    explicit QuestDialogAnswer(QuestDialogQuestion* question) : question(question) {}

    // The answer's actions: the engine's own on the step of the answer's
    // question, every other one to the listener.
    void apply_actions(QuestsEvents& listener);
    // True when every active_if condition holds, asked in order up to the
    // first that fails.
    bool is_active(QuestsEvents& listener);

    QuestDialogQuestion* question;
    std::wstring text;
    std::shared_ptr<QuestDialog> dialog;
    QuestCommandList actions;
    QuestCommandList active_if;
};

class QuestDialogQuestion {
public:
    explicit QuestDialogQuestion(SubQuest* sub_quest) : sub_quest(sub_quest) {}

    int answer_count() const { return static_cast<int>(answers.size()); }
    // Raises "invalid vector<T> subscript" for an index outside.
    QuestDialogAnswer* answer(int i) const;

    SubQuest* sub_quest;
    std::string talker;
    std::wstring text;
    std::vector<std::shared_ptr<QuestDialogAnswer>> answers;
};

class QuestDialog {
public:
    struct Entry {
        std::shared_ptr<QuestDialogPhrase> phrase;
        std::shared_ptr<QuestDialogQuestion> question;
    };

    int size() const { return static_cast<int>(entries.size()); }
    // The entry's phrase (question), null when it holds the other kind;
    // raises "invalid vector<T> subscript" for an index outside.
    QuestDialogPhrase* phrase_at(int i) const;
    QuestDialogQuestion* question_at(int i) const;
    // Tells the listener the entry's phrase or question; nothing past the end.
    void play_entry(QuestDialogEvents& listener, int position) const;
    // The first entry shows nothing: a phrase or question without text, or
    // a question whose first answer has none. A first question without
    // answers does not count as empty.
    bool starts_empty() const;

    std::vector<Entry> entries;
};

} // namespace tavik::wendle::quests
