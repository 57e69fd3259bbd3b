/*
 * Builds the quests of a collection from XML and lays translated texts over them. The readers
 * descend from quest to step to dialog to question to answer, and an answer may hold a further
 * dialog, so dialog reading recurses with a depth count. load merges the new quests into the map
 * and carries over the state of those they replace. load_texts only fills quests already in the
 * map, so it has to run after load, and again after a reload, since replaced quests come with the
 * texts of the quests file.
 */
#include "wendle/quests/QuestCollection.h"

#include "platform/text/text.h"
#include "t/Log.h"
#include "wendle/SplitList.h"
#include "wendle/xml/XmlNodeReader.h"

namespace tavik::wendle::quests {
namespace {

std::string narrow(const std::wstring& text) {
    return platform::wide_to_utf8(text);
}

// An absent attribute leaves the value as it was, so the defaults of a newly made object stand.
void take_wide(const xml::Node& element, const char* key, std::wstring& value) {
    if (const xml::NodeAttribute* attribute = element.find_attribute(key))
        value = attribute->value;
}

void take_narrow(const xml::Node& element, const char* key, std::string& value) {
    if (const xml::NodeAttribute* attribute = element.find_attribute(key))
        value = narrow(attribute->value);
}

// Appends, so several "actions" or "enable_condition" elements under one parent add up in file
// order.
void read_commands(const xml::Node& element, QuestCommandList& commands) {
    for (const xml::NodePtr& child : element.children) {
        commands.emplace_back();
        read_quest_command(*child, commands.back());
    }
}

// A dialog below the deepest level kept is left out, with a warning.
std::shared_ptr<QuestDialog> read_nested_dialog(const xml::Node& element, SubQuest* sub_quest,
                                                int depth) {
    // A step's own dialog is level 1 and a dialog inside one of its answers is level 2. The check
    // comes before the dialog is read, so nothing below the limit is visited, and the answer is
    // left with no dialog.
    if (depth > kMaxDialogDepth) {
        log_text_entry(warning_log, "Quest dialog nested too deep, skipped in ")
            << (sub_quest && sub_quest->quest ? sub_quest->quest->name : std::string()) << "/"
            << (sub_quest ? sub_quest->name : std::string()) << std::endl;
        return nullptr;
    }
    return read_quest_dialog(element, sub_quest, depth);
}

// The texts of the language file over one dialog and its nested ones.
void load_dialog_texts(const xml::XmlNodeReader& texts, QuestDialog& dialog,
                       const std::string& path);

// Answers are numbered from 1, and a nested dialog continues directly under its answer with no
// "dialog" step: the first phrase behind the second answer is at ".../question/answer_2/phrase_1".
void load_question_texts(const xml::XmlNodeReader& texts, QuestDialogQuestion& question,
                         const std::string& path) {
    texts.get_attribute(path, "text", question.text);
    for (std::size_t j = 0; j < question.answers.size(); ++j) {
        QuestDialogAnswer& answer = *question.answers[j];
        const std::string answer_path = path + "/answer_" + std::to_string(j + 1);
        texts.get_attribute(answer_path, "text", answer.text);
        if (answer.dialog)
            load_dialog_texts(texts, *answer.dialog, answer_path);
    }
}

void load_dialog_texts(const xml::XmlNodeReader& texts, QuestDialog& dialog,
                       const std::string& path) {
    // The number is the place among all entries, not among phrases alone: phrase, question, phrase
    // are looked up as "phrase_1", "question" and "phrase_3". Inserting an entry in the quests
    // file therefore shifts the keys of the phrases after it.
    for (std::size_t i = 0; i < dialog.entries.size(); ++i) {
        const QuestDialog::Entry& entry = dialog.entries[i];
        if (entry.phrase)
            texts.get_attribute(path + "/phrase_" + std::to_string(i + 1), "text",
                                entry.phrase->text);
        else if (entry.question)
            load_question_texts(texts, *entry.question, path + "/question");
    }
}

} // namespace

void read_quest_command(const xml::Node& element, QuestCommand& command) {
    command.name = element.name;
    // Drops attributes from an earlier use of the same command object. The element's name becomes
    // the command name, which the quest code later compares with its built-in names.
    command.attributes.clear();
    for (const xml::NodeAttribute& attribute : element.attributes)
        command.attributes[attribute.name] = narrow(attribute.value);
}

void read_quest_dialog_phrase(const xml::Node& element, QuestDialogPhrase& phrase) {
    take_narrow(element, "talker", phrase.talker);
    take_wide(element, "text", phrase.text);
}

std::shared_ptr<QuestDialogAnswer> read_quest_dialog_answer(const xml::Node& element,
                                                            QuestDialogQuestion* question,
                                                            int depth) {
    auto answer = std::make_shared<QuestDialogAnswer>(question);
    take_wide(element, "text", answer->text);
    // The step is passed down as a plain pointer for nested questions and for the warning; it is
    // null when there is no question.
    SubQuest* step = question ? question->sub_quest : nullptr;
    for (const xml::NodePtr& child : element.children) {
        // Only this level's depth plus one reaches the nested dialog; questions and answers do not
        // raise the depth themselves.
        if (child->name == "active_if")
            read_commands(*child, answer->active_if);
        else if (child->name == "dialog")
            answer->dialog = read_nested_dialog(*child, step, depth + 1);
        else if (child->name == "actions")
            read_commands(*child, answer->actions);
    }
    return answer;
}

std::shared_ptr<QuestDialogQuestion> read_quest_dialog_question(const xml::Node& element,
                                                                SubQuest* sub_quest, int depth) {
    auto question = std::make_shared<QuestDialogQuestion>(sub_quest);
    take_narrow(element, "talker", question->talker);
    take_wide(element, "text", question->text);
    for (const xml::NodePtr& child : element.children)
        if (child->name == "answer")
            question->answers.push_back(read_quest_dialog_answer(*child, question.get(), depth));
    return question;
}

std::shared_ptr<QuestDialog> read_quest_dialog(const xml::Node& element, SubQuest* sub_quest,
                                               int depth) {
    auto dialog = std::make_shared<QuestDialog>();
    for (const xml::NodePtr& child : element.children) {
        if (child->name == "phrase") {
            auto phrase = std::make_shared<QuestDialogPhrase>();
            read_quest_dialog_phrase(*child, *phrase);
            // Each entry has exactly one of its two pointers set, and file order is kept because
            // the text lookup numbers entries by it.
            dialog->entries.push_back({phrase, nullptr});
        } else if (child->name == "question") {
            dialog->entries.push_back(
                {nullptr, read_quest_dialog_question(*child, sub_quest, depth)});
        }
    }
    return dialog;
}

// The element's own name is the step's name. The quest pointer is a plain back reference, as the
// quest owns its steps through its map.
std::shared_ptr<SubQuest> read_sub_quest(const xml::Node& element, Quest* quest) {
    auto step = std::make_shared<SubQuest>(quest, element.name);
    take_narrow(element, "holder", step->holder);
    take_wide(element, "header", step->header);
    for (const xml::NodePtr& child : element.children) {
        if (child->name == "dialog")
            step->dialog = read_quest_dialog(*child, step.get(), 1);
        else if (child->name == "actions")
            read_commands(*child, step->actions);
    }
    return step;
}

std::shared_ptr<Quest> read_quest(const xml::Node& element, QuestCollection* collection) {
    auto quest = std::make_shared<Quest>(collection, element.name);
    take_wide(element, "header", quest->header);
    for (const xml::NodePtr& child : element.children) {
        if (child->name == "enable_condition") {
            read_commands(*child, quest->enable_conditions);
        } else if (child->name == "sub_quests") {
            for (const xml::NodePtr& step_element : child->children) {
                std::shared_ptr<SubQuest> step = read_sub_quest(*step_element, quest.get());
                // A repeated step name replaces the earlier step.
                quest->sub_quests[step->name] = step;
            }
        }
    }
    // The names are not checked against the steps read above; one without a step stays in the
    // lists and is passed over when the quest is enabled.
    if (const xml::NodeAttribute* steps = element.find_attribute("enabled_sub_quests")) {
        std::vector<std::string> names;
        quorvanel::split_semicolon_list(names, narrow(steps->value));
        for (const std::string& step : names)
            quest->add_enabled_sub_quest(step);
    }
    return quest;
}

bool QuestCollection::load(const std::string& file) {
    xml::XmlNodeReader reader;
    // A file that loads but is marked damaged is refused too. Both failures, and a missing
    // "quests" element, end in the one warning below, before the map is touched.
    const bool read = reader.load(file) && !reader.damaged();
    const xml::NodePtr root = read ? reader.find("quests") : nullptr;
    if (!root) {
        log_text_entry(warning_log, "Quests file not read: ") << file << std::endl;
        return false;
    }
    for (const xml::NodePtr& element : root->children) {
        std::shared_ptr<Quest> quest = read_quest(*element, this);
        // The old quest must be looked up before the assignment below replaces it. Quests already
        // in the map that the file does not name stay. If the file names one twice, the second
        // takes its state from the first, which has already taken over the old status.
        if (const Quest* old = find(quest->name))
            quest->copy_state(*old);
        quests_[quest->name] = quest;
    }
    return true;
}

bool QuestCollection::load_texts(const std::string& file, const std::string& root) {
    xml::XmlNodeReader texts;
    if (!texts.load(file) || texts.damaged()) {
        log_text_entry(warning_log, "Quest texts not read: ") << file << std::endl;
        return false;
    }
    // With root "town" and quest "well" the header is looked up at "town/quests/well"; with an
    // empty root, at "quests/well".
    const std::string base = root.empty() ? std::string("quests/") : root + "/quests/";
    for (const auto& [name, quest] : quests_) {
        const std::string quest_path = base + name;
        texts.get_attribute(quest_path, "header", quest->header);
        for (const auto& [step_name, step] : quest->sub_quests) {
            const std::string step_path = quest_path + "/sub_quests/" + step_name;
            texts.get_attribute(step_path, "header", step->header);
            if (step->dialog)
                load_dialog_texts(texts, *step->dialog, step_path + "/dialog");
        }
    }
    return true;
}

Quest* QuestCollection::find(const std::string& name) const {
    const auto found = quests_.find(name);
    return found == quests_.end() ? nullptr : found->second.get();
}

// Any status other than 0 counts as finished here, and the enabled flag plays no part. An empty
// collection gives true.
bool QuestCollection::all_quests_done() const {
    for (const auto& [name, quest] : quests_)
        if (name != "open_all_locations" && quest->status == 0 &&
            !quest->configured_sub_quests.empty())
            return false;
    return true;
}

// Quests are tried one after another, so a status the listener changes while one quest is being
// enabled already counts in the conditions of the quests after it, while earlier ones see it at
// the next call.
void QuestCollection::update(QuestsEvents& listener) {
    for (const auto& [name, quest] : quests_)
        quest->try_enable(listener);
}

} // namespace tavik::wendle::quests
