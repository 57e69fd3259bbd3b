// The quests of one town by name, read from the town's quests file, with the
// texts of the current language laid over them, merged with the state of a
// saved game and saved in the town's record. Bad files never raise: a file
// that cannot be read whole leaves the collection as it was, with one
// warning naming it.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "wendle/quests/Quest.h"
#include "wendle/quests/QuestsEvents.h"

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::wendle::xml {
class Node;
}

namespace tavik::wendle::quests {

class QuestCollection {
public:
    using QuestMap = std::map<std::string, std::shared_ptr<Quest>>;

    // Reads the quests file; each quest it names replaces the one of that
    // name, keeping its state (Quest::copy_state). False, with nothing
    // changed, when the file cannot be read or has no "quests".
    bool load(const std::string& file);
    // Lays the language file's texts under root over every quest. False,
    // with nothing changed, when the file cannot be read.
    bool load_texts(const std::string& file, const std::string& root);

    Quest* find(const std::string& name) const;
    // False at the first quest (not "open_all_locations") with status 0
    // and configured steps.
    bool all_quests_done() const;
    // The enabling pass of every quest, in name order.
    void update(QuestsEvents& listener);
    int count() const { return static_cast<int>(quests_.size()); }
    const QuestMap& quests() const { return quests_; }
    QuestMap& quests() { return quests_; }

    // The collection record. Reading empties the collection first, fails
    // the stream at a dialog nested deeper than kMaxDialogDepth, and logs
    // each quest read as done or in progress.
    void write_state(io::OStream& stream) const;
    void read_state(io::IStream& stream);

private:
    QuestMap quests_;
};

// Readers of the quests file's elements.
std::shared_ptr<Quest> read_quest(const xml::Node& element, QuestCollection* collection);
std::shared_ptr<SubQuest> read_sub_quest(const xml::Node& element, Quest* quest);
// depth: the level of the dialog read (1 for a step's own).
std::shared_ptr<QuestDialog> read_quest_dialog(const xml::Node& element, SubQuest* sub_quest,
                                               int depth = 1);
std::shared_ptr<QuestDialogQuestion> read_quest_dialog_question(const xml::Node& element,
                                                                SubQuest* sub_quest, int depth = 1);
std::shared_ptr<QuestDialogAnswer> read_quest_dialog_answer(const xml::Node& element,
                                                            QuestDialogQuestion* question,
                                                            int depth = 1);
void read_quest_dialog_phrase(const xml::Node& element, QuestDialogPhrase& phrase);
void read_quest_command(const xml::Node& element, QuestCommand& command);

} // namespace tavik::wendle::quests
