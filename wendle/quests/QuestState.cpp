// The quest collection's record in a town's saved record. Phrase, question
// and answer texts are not saved (version 1 records); they come back from
// the quests file and the language texts.
#include <string>

#include "t/Log.h"
#include "t/Stream.h"
#include "wendle/quests/QuestCollection.h"

namespace tavik::wendle::quests {
namespace {

// The leading number is the record's version. The fields carry no names, so read_command must take
// them in exactly this order.
void write_command(io::OStream& s, const QuestCommand& command) {
    io::write_int32(s, 0);
    io::write_string(s, command.name);
    io::write_map(s, command.attributes);
}

void read_command(io::IStream& s, QuestCommand& command) {
    int32_t version = 0;
    io::read_int32(s, version);
    io::read_string(s, command.name);
    io::read_map(s, command.attributes);
}

void write_commands(io::OStream& s, const QuestCommandList& commands) {
    io::write_container(s, commands, write_command);
}

void read_commands(io::IStream& s, QuestCommandList& commands) {
    io::read_list(s, commands, read_command);
}

// Version 1 means that only the talker follows. read_phrase still accepts version 0, where the
// text comes after it.
void write_phrase(io::OStream& s, const std::string& talker) {
    io::write_int32(s, 1);
    io::write_string(s, talker);
}

void read_phrase(io::IStream& s, std::string& talker, std::wstring& text) {
    int32_t version = 0;
    io::read_int32(s, version);
    io::read_string(s, talker);
    // version starts at 0, so without the stream test a failed read could pass for a version 0
    // record.
    if (s && version == 0)
        io::read_wstring(s, text);
}

// Dialogs, questions and answers call each other in a circle, which is why this pair is declared
// ahead of its definitions.
void write_dialog(io::OStream& s, const QuestDialog& dialog);
void read_dialog(io::IStream& s, QuestDialog& dialog, SubQuest* step, int depth);

void write_answer(io::OStream& s, const QuestDialogAnswer& answer) {
    io::write_int32(s, 1);
    io::write_bool(s, answer.dialog != nullptr);
    if (answer.dialog)
        write_dialog(s, *answer.dialog);
    write_commands(s, answer.actions);
    write_commands(s, answer.active_if);
}

// depth is the level of the dialog this answer belongs to; a nested dialog is read at depth + 1.
// The step is handed down unchanged, so nested questions point to the same step.
void read_answer(io::IStream& s, QuestDialogAnswer& answer, SubQuest* step, int depth) {
    int32_t version = 0;
    io::read_int32(s, version);
    if (s && version == 0)
        io::read_wstring(s, answer.text);
    bool has_dialog = false;
    io::read_bool(s, has_dialog);
    if (!s)
        return;
    if (has_dialog) {
        // A deeper dialog than the files may hold is damage, not data.
        if (depth + 1 > kMaxDialogDepth) {
            // At depth 63 a nested dialog is read as level 64; at depth 64 it would be level 65
            // and the read fails. The failbit also ends the loops of the enclosing dialogs and
            // questions, as they test the stream.
            s.setstate(io::Stream::failbit);
            return;
        }
        answer.dialog = std::make_shared<QuestDialog>();
        read_dialog(s, *answer.dialog, step, depth + 1);
    }
    read_commands(s, answer.actions);
    read_commands(s, answer.active_if);
}

// The question's talker is stored as a complete phrase record with its own version, so the
// question's version 0 is followed by the phrase's version 1.
void write_question(io::OStream& s, const QuestDialogQuestion& question) {
    io::write_int32(s, 0);
    write_phrase(s, question.talker);
    io::write_container(s, question.answers,
                        [](io::OStream& o, const std::shared_ptr<QuestDialogAnswer>& answer) {
                            write_answer(o, *answer);
                        });
}

// question.text is filled only from a version 0 phrase; otherwise it stays as it was. An answer
// whose read fails is still added before the loop ends, so the stream's state, not the list, tells
// whether the question is complete.
void read_question(io::IStream& s, QuestDialogQuestion& question, int depth) {
    int32_t version = 0;
    io::read_int32(s, version);
    read_phrase(s, question.talker, question.text);
    int32_t count = 0;
    io::read_int32(s, count);
    if (!s || !s.check_count(count))
        return;
    for (int32_t i = 0; i < count && s; ++i) {
        // The answer keeps a raw pointer to its question. That holds because read_dialog creates
        // the question in a shared_ptr, so its address does not change when the entry is copied
        // into the list.
        auto answer = std::make_shared<QuestDialogAnswer>(&question);
        read_answer(s, *answer, question.sub_quest, depth);
        question.answers.push_back(answer);
    }
}

// An entry is a version, then a flag and an optional record for the phrase, then the same for the
// question. Both flags are written even when one kind is missing, so the reader knows where it
// stands.
void write_dialog(io::OStream& s, const QuestDialog& dialog) {
    io::write_int32(s, 0);
    io::write_container(s, dialog.entries, [](io::OStream& o, const QuestDialog::Entry& entry) {
        io::write_int32(o, 0);
        io::write_bool(o, entry.phrase != nullptr);
        if (entry.phrase)
            write_phrase(o, entry.phrase->talker);
        io::write_bool(o, entry.question != nullptr);
        if (entry.question)
            write_question(o, *entry.question);
    });
}

// The caller passes the level of this dialog, 1 for a step's top dialog. Entries are added one by
// one, so a failed read leaves those completed before it in the list.
void read_dialog(io::IStream& s, QuestDialog& dialog, SubQuest* step, int depth) {
    int32_t version = 0;
    io::read_int32(s, version);
    int32_t count = 0;
    io::read_int32(s, count);
    if (!s || !s.check_count(count))
        return;
    for (int32_t i = 0; i < count && s; ++i) {
        QuestDialog::Entry entry;
        int32_t entry_version = 0;
        io::read_int32(s, entry_version);
        bool has_phrase = false;
        io::read_bool(s, has_phrase);
        if (s && has_phrase) {
            entry.phrase = std::make_shared<QuestDialogPhrase>();
            read_phrase(s, entry.phrase->talker, entry.phrase->text);
        }
        bool has_question = false;
        io::read_bool(s, has_question);
        if (s && has_question) {
            entry.question = std::make_shared<QuestDialogQuestion>(step);
            read_question(s, *entry.question, depth);
        }
        if (!s)
            return;
        // An entry holding neither kind would break the dialog's readers.
        if (!entry.phrase && !entry.question) {
            // play_entry takes an entry without a phrase for a question and would hand the
            // listener a null pointer.
            s.setstate(io::Stream::failbit);
            return;
        }
        dialog.entries.push_back(entry);
    }
}

// The step's header is saved here, unlike the texts inside its dialog.
void write_sub_quest(io::OStream& s, const SubQuest& step) {
    io::write_int32(s, 0);
    io::write_string(s, step.name);
    io::write_wstring(s, step.header);
    io::write_string(s, step.holder);
    write_commands(s, step.actions);
    io::write_bool(s, step.dialog != nullptr);
    if (step.dialog)
        write_dialog(s, *step.dialog);
}

void read_sub_quest_record(io::IStream& s, SubQuest& step) {
    int32_t version = 0;
    io::read_int32(s, version);
    io::read_string(s, step.name);
    io::read_wstring(s, step.header);
    io::read_string(s, step.holder);
    read_commands(s, step.actions);
    bool has_dialog = false;
    io::read_bool(s, has_dialog);
    if (s && has_dialog) {
        step.dialog = std::make_shared<QuestDialog>();
        // Questions keep this step's address, so the caller must pass a step that stays where it
        // is; read_quest_record creates it in a shared_ptr for that.
        read_dialog(s, *step.dialog, &step, 1);
    }
}

void write_quest(io::OStream& s, const Quest& quest) {
    io::write_int32(s, 0);
    io::write_string(s, quest.name);
    io::write_wstring(s, quest.header);
    io::write_wstring(s, quest.detail);
    io::write_bool(s, quest.enabled);
    io::write_int32(s, quest.status);
    write_commands(s, quest.enable_conditions);
    io::write_container(s, quest.configured_sub_quests);
    io::write_container(s, quest.pending_sub_quests);
    // Only the steps are written, not their map keys; the reader rebuilds each key from the step's
    // own name.
    io::write_container(s, quest.sub_quests,
                        [](io::OStream& o, const auto& entry) { write_sub_quest(o, *entry.second); });
}

void read_quest_record(io::IStream& s, Quest& quest) {
    int32_t version = 0;
    io::read_int32(s, version);
    io::read_string(s, quest.name);
    io::read_wstring(s, quest.header);
    io::read_wstring(s, quest.detail);
    io::read_bool(s, quest.enabled);
    io::read_int32(s, quest.status);
    read_commands(s, quest.enable_conditions);
    io::read_list(s, quest.configured_sub_quests);
    io::read_list(s, quest.pending_sub_quests);
    int32_t count = 0;
    io::read_int32(s, count);
    if (!s || !s.check_count(count))
        return;
    for (int32_t i = 0; i < count; ++i) {
        // The empty name is a placeholder until the record is read, which is why the step enters
        // the map only afterwards.
        auto step = std::make_shared<SubQuest>(&quest, std::string());
        read_sub_quest_record(s, *step);
        if (!s)
            return;
        // Should a name occur twice in the record, the later step replaces the earlier one.
        quest.sub_quests[step->name] = step;
    }
}

} // namespace

void QuestCollection::write_state(io::OStream& stream) const {
    io::write_int32(stream, 0);
    io::write_container(stream, quests_,
                        [](io::OStream& o, const auto& entry) { write_quest(o, *entry.second); });
}

// The old quests are dropped before the count is known to be good, so a failed read does not bring
// them back. Quests completed before the failure stay in the collection; the caller has to look at
// the stream to tell a full read from a partial one.
void QuestCollection::read_state(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    quests_.clear();
    int32_t count = 0;
    io::read_int32(stream, count);
    if (!stream || !stream.check_count(count))
        return;
    for (int32_t i = 0; i < count; ++i) {
        auto quest = std::make_shared<Quest>(this, std::string());
        read_quest_record(stream, *quest);
        if (!stream)
            return;
        quests_[quest->name] = quest;
        // Status 1 is logged as done and any other value as in progress, whether or not the quest
        // is enabled.
        log_text_entry(info_log, quest->name) << (quest->status == 1 ? " done" : " in progress")
                                               << std::endl;
    }
}

} // namespace tavik::wendle::quests
