// The quest engine over quests files of the test's folder: the model and its
// texts, reading again over a loaded collection, bad files, the engine's own
// condition and actions with a listener that logs its calls, and the saved
// record.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/files/xml_shape.h"
#include "t/Exception.h"
#include "t/Log.h"
#include "t/Stream.h"
#include "wendle/quests/QuestCollection.h"
#include "wendle/wendle_fixture.h"

using namespace tavik::wendle::quests;

namespace {

// Runs the quest engine from quests files written into the test's folder. A QuestCollection loads
// the quests, load_texts lays a language file's texts over them, and update enables quests and
// reports to a QuestsEvents listener. Conditions and actions the engine knows are handled inside
// it; the rest go to the listener, whose log shows both the calls and their order. The state tests
// write a collection to bytes, read it into another and compare, and also build damaged records by
// hand.
std::string quests_xml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<quests>" + body + "</quests>";
}

// The quests keep their step names in std::list, so the expected names have to be one as well for
// the comparison to compile.
std::list<std::string> names(std::initializer_list<const char*> list) {
    return {list.begin(), list.end()};
}

// Logs every call as one word and its argument; answers conditions by name.
struct LogListener : QuestsEvents {
    std::vector<std::string> calls;
    std::map<std::string, bool> answers;
    void on_quest_enabled(Quest* q) override { calls.push_back("quest " + q->name); }
    void on_sub_quest_enabled(SubQuest* s) override { calls.push_back("on " + s->name); }
    void on_sub_quest_disabled(SubQuest* s) override { calls.push_back("off " + s->name); }
    void do_action(const QuestCommand& c) override { calls.push_back("do " + c.name); }
    bool check_condition(const QuestCommand& c) override {
        calls.push_back("ask " + c.name);
        // Looking up a name without an answer inserts false, so a condition the test did not
        // prepare fails.
        return answers[c.name];
    }
};

struct DialogLog : QuestDialogEvents {
    std::vector<std::string> calls;
    void on_phrase(QuestDialogPhrase* p) override { calls.push_back("phrase " + p->talker); }
    void on_question(QuestDialogQuestion* q) override { calls.push_back("question " + q->talker); }
};

// Makes a command without a file, for tests that call the condition and action methods directly.
QuestCommand command(const std::string& name, std::map<std::string, std::string> attributes = {}) {
    QuestCommand c(name);
    c.attributes = std::move(attributes);
    return c;
}

// Gives the raw bytes of the saved record. Tests compare two states by comparing these strings,
// and cut or overwrite them at known offsets to make damaged ones.
std::string state_of(const QuestCollection& quests) {
    std::stringbuf bytes(std::ios::out | std::ios::binary);
    tavik::io::OStream out;
    out.attach(&bytes);
    quests.write_state(out);
    out.detach();
    return bytes.str();
}

// Reads the record; false when the stream failed.
bool read_state(QuestCollection& quests, const std::string& record) {
    std::stringbuf bytes(record, std::ios::in | std::ios::binary);
    // Declared after the buffer it reads from, so it is destroyed first and does not outlive it.
    tavik::io::IStream in;
    in.attach(&bytes);
    quests.read_state(in);
    return !in.fail();
}

// The step list has a blank, a repeated name and a trailing semicolon on purpose. It reads as b,
// a: the blank and the empty last part are dropped, and the repeated a counts at its last place.
const char* const kDialogQuest = R"(
  <talk header="Talk" enabled_sub_quests="a; b;a;">
    <enable_condition><have_mark mark="m" extra="x"/></enable_condition>
    <sub_quests>
      <a holder="ann" header="A">
        <dialog>
          <phrase talker="ann" text="file one"/>
          <note text="not an entry"/>
          <question talker="bob" text="file question">
            <answer text="yes">
              <active_if><have_mark mark="m"/></active_if>
              <dialog><phrase talker="ann" text="nested"/></dialog>
              <actions><add_items name="money" count="5"/></actions>
            </answer>
            <answer text="no"/>
          </question>
          <phrase talker="ann" text="file three"/>
        </dialog>
        <actions><next_sub_quest name="b"/></actions>
      </a>
      <b holder="bob"><dialog><phrase talker="bob" text="b"/></dialog></b>
    </sub_quests>
  </talk>)";

// The number in phrase_3 counts the dialog's entries, not its phrases: it is the second phrase,
// but the third entry after the question. The answer "no" and the step b are left out, so that
// their own texts must survive.
const char* const kDialogTexts = R"(<?xml version="1.0" encoding="utf-8"?>
<root><quests><town><quests><talk header="Talk en"><sub_quests><a header="A en"><dialog>
  <phrase_1 text="one en"/>
  <question text="question en">
    <answer_1 text="yes en"><phrase_1 text="nested en"/></answer_1>
  </question>
  <phrase_3 text="three en"/>
</dialog></a></sub_quests></talk></quests></town></quests></root>)";

} // namespace

using QuestFile = WendleTest;

TEST_F(QuestFile, ReadsTheModelAndLaysTheTextsOver) {
    QuestCollection quests;
    ASSERT_TRUE(quests.load(write("q.xml", quests_xml(kDialogQuest))));
    Quest* talk = quests.find("talk");
    ASSERT_NE(talk, nullptr);
    EXPECT_EQ(talk->configured_sub_quests, names({"b", "a"}));
    // The pending list starts as a copy of the configured one; the enabling pass uses up the
    // pending list.
    EXPECT_EQ(talk->pending_sub_quests, names({"b", "a"}));
    ASSERT_EQ(talk->enable_conditions.size(), 1u);
    // The attributes are a map, so they compare in key order and not in the order of the file.
    EXPECT_EQ(talk->enable_conditions[0].attributes,
              (std::map<std::string, std::string>{{"extra", "x"}, {"mark", "m"}}));

    SubQuest* a = talk->find_sub_quest("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->holder, "ann");
    ASSERT_EQ(a->dialog->size(), 3); // the "note" is no entry
    QuestDialogQuestion* question = a->dialog->question_at(1);
    ASSERT_NE(question, nullptr);
    // An index inside the dialog that holds the other kind of entry gives null, while an index
    // outside it raises an error, as checked further down.
    EXPECT_EQ(a->dialog->phrase_at(1), nullptr);
    EXPECT_EQ(question->sub_quest, a);
    ASSERT_EQ(question->answer_count(), 2);
    QuestDialogAnswer* yes = question->answer(0);
    ASSERT_NE(yes->dialog, nullptr);
    EXPECT_EQ(yes->active_if.size(), 1u);
    EXPECT_EQ(yes->actions.size(), 1u);

    // The texts are laid over the loaded objects in place, so the pointers taken above stay good
    // and show the new texts. The path names the element whose quests child holds the quests.
    ASSERT_TRUE(quests.load_texts(write("en.xml", kDialogTexts), "root/quests/town"));
    EXPECT_EQ(talk->header, L"Talk en");
    EXPECT_EQ(a->header, L"A en");
    EXPECT_EQ(a->dialog->phrase_at(0)->text, L"one en");
    EXPECT_EQ(question->text, L"question en");
    EXPECT_EQ(yes->text, L"yes en");
    EXPECT_EQ(yes->dialog->phrase_at(0)->text, L"nested en");
    EXPECT_EQ(a->dialog->phrase_at(2)->text, L"three en");
    // Texts the language file lacks keep the quests file's.
    EXPECT_EQ(question->answer(1)->text, L"no");
    EXPECT_EQ(talk->find_sub_quest("b")->dialog->phrase_at(0)->text, L"b");

    // Indexes outside raise the system's error.
    for (int i : {-1, 3}) {
        EXPECT_THROW(a->dialog->phrase_at(i), tavik::Exception);
        EXPECT_THROW(a->dialog->question_at(i), tavik::Exception);
    }
    try {
        question->answer(2);
        FAIL();
    } catch (const tavik::Exception& e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
    // A missing language file changes nothing.
    EXPECT_FALSE(quests.load_texts(path("none.xml"), "root/quests/town"));
    EXPECT_EQ(talk->header, L"Talk en");
}

TEST_F(QuestFile, CommandGetters) {
    const QuestCommand c = command("x", {{"t", "true"}, {"T", "True"}, {"one", "1"}, {"yes", "yes"},
                                         {"n", "12ab"}, {"abc", "abc"}, {"big", "99999999999"},
                                         {"low", "-99999999999"}, {"blank", "  -7"}});
    struct BoolCase {
        const char* key;
        bool found;
        bool value;
    };
    // Lowercase "true" is the one spelling here that gives true. Any other value that is present
    // gives false but still counts as found, and an absent key leaves the variable alone.
    for (const BoolCase& row : std::vector<BoolCase>{{"t", true, true},
                                                     {"T", true, false},
                                                     {"one", true, false},
                                                     {"yes", true, false},
                                                     {"absent", false, true}}) {
        // Starts as true, so that a stored false can be told from a variable that was not written.
        bool value = true;
        EXPECT_EQ(c.get_bool(row.key, value), row.found) << row.key;
        EXPECT_EQ(value, row.value) << row.key;
    }
    struct IntCase {
        const char* key;
        int32_t value;
    };
    // A number is read from the start of the text: leading blanks are skipped and reading stops at
    // the first other character, so "12ab" gives 12 and "abc" gives 0. Values too large either way
    // stop at the 32-bit limits. A present key returns true even when it holds no number.
    for (const IntCase& row : std::vector<IntCase>{{"n", 12},
                                                   {"abc", 0},
                                                   {"big", 2147483647},
                                                   {"low", -2147483647 - 1},
                                                   {"blank", -7}}) {
        int32_t value = 99;
        EXPECT_TRUE(c.get_int(row.key, value)) << row.key;
        EXPECT_EQ(value, row.value) << row.key;
    }
    int32_t kept = 99;
    std::string text = "kept";
    EXPECT_FALSE(c.get_int("absent", kept));
    EXPECT_FALSE(c.get_string("absent", text));
    EXPECT_EQ(kept, 99);
    EXPECT_EQ(text, "kept");
}

TEST_F(QuestFile, AllQuestsDone) {
    QuestCollection quests;
    // A collection without quests counts as done.
    EXPECT_TRUE(quests.all_quests_done());
    // Here open_all_locations has a configured step and is not done, yet it does not hold the
    // result back, while work, with the same step list, does so below.
    ASSERT_TRUE(quests.load(write("q.xml", quests_xml(R"(<open_all_locations enabled_sub_quests="s">
        <sub_quests><s/></sub_quests></open_all_locations><plain/>)"))));
    EXPECT_TRUE(quests.all_quests_done()); // no configured steps: counts as done
    // Loading a second file adds to the collection, so the quests of the first are still there
    // beside work.
    ASSERT_TRUE(quests.load(write("r.xml", quests_xml(R"(<work enabled_sub_quests="s"/>)"))));
    EXPECT_FALSE(quests.all_quests_done());
    quests.find("work")->set_status(1);
    EXPECT_TRUE(quests.all_quests_done());
}

TEST_F(QuestFile, ReadingAgainKeepsTheState) {
    QuestCollection quests;
    ASSERT_TRUE(quests.load(write("q.xml", quests_xml(R"(
        <same enabled_sub_quests="a;b"/><moved enabled_sub_quests="a;b"/>
        <gone enabled_sub_quests="x"><sub_quests><x/></sub_quests></gone>)"))));
    // Gives the three quests the same non-default state. What differs after the second load then
    // depends on the file alone: the first keeps its step list, the second has it reordered, the
    // third is not named.
    for (const char* name : {"same", "moved", "gone"}) {
        Quest* q = quests.find(name);
        q->set_status(1);
        q->enabled = true;
        q->pending_sub_quests = names({"b"});
        q->set_detail(L"detail");
    }
    ASSERT_TRUE(quests.load(
        write("q2.xml", quests_xml(R"(<same enabled_sub_quests="a;b"/><moved enabled_sub_quests="b;a"/>)"))));
    for (const char* name : {"same", "moved"}) {
        const Quest* q = quests.find(name);
        EXPECT_EQ(q->status, 1) << name;
        EXPECT_TRUE(q->enabled) << name;
        // The detail does not survive the reading, unlike the status and the enabled mark.
        EXPECT_TRUE(q->detail.empty()) << name;
    }
    // The pending steps are kept while the configured list is unchanged. A changed list, here a;b
    // turned into b;a, makes the progress in it meaningless, so pending starts over from the new
    // one.
    EXPECT_EQ(quests.find("same")->pending_sub_quests, names({"b"}));
    EXPECT_EQ(quests.find("moved")->pending_sub_quests, names({"b", "a"}));
    // A quest the file no longer names keeps everything.
    const Quest* gone = quests.find("gone");
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->detail, L"detail");
    EXPECT_NE(gone->find_sub_quest("x"), nullptr);
}

TEST_F(QuestFile, BadFilesLeaveTheCollectionAsItWas) {
    QuestCollection quests;
    ASSERT_TRUE(quests.load(write("q.xml", quests_xml(R"(<keep header="k"/>)"))));
    const std::string good = quests_xml(R"(<other header="o"/>)");
    struct Case {
        const char* what;
        std::string bytes; // empty: no file
    };
    // In the second row the stray characters land at offset 60, right after the attribute name
    // header. In the third, dropping 10 characters takes the closing quests tag and the last
    // character of the other element. The fourth is well-formed but has no quests element.
    for (const Case& row : std::vector<Case>{
             {"missing", ""},
             {"not well-formed", good.substr(0, 60) + "<<>" + good.substr(60)},
             {"cut short", good.substr(0, good.size() - 10)},
             {"no quests", "<?xml version=\"1.0\"?><other><x/></other>"}}) {
        const std::string file = row.bytes.empty() ? path("none.xml") : write("bad.xml", row.bytes);
        EXPECT_FALSE(quests.load(file)) << row.what;
        EXPECT_EQ(quests.count(), 1) << row.what;
        EXPECT_EQ(quests.find("other"), nullptr) << row.what;
        // A readable language file without the town's texts changes nothing either.
        EXPECT_EQ(quests.load_texts(file, "root"), row.what == std::string("no quests")) << row.what;
        EXPECT_EQ(quests.find("keep")->header, L"k") << row.what;
    }
}

// A dialog nests three elements a level (question, answer, dialog) below
// quests/deep/sub_quests/s/dialog: a file holds as many levels as the
// nesting bound of every outside XML file leaves room for, and one nested
// past it is refused whole.
TEST_F(QuestFile, DeepDialogsStopAtTheNestingBoundAndLongValuesStayWhole) {
    const auto nested = [](int levels) {
        std::string open, close;
        for (int i = 0; i < levels; ++i) {
            open += "<question text=\"q\"><answer text=\"a\"><dialog>";
            close += "</dialog></answer></question>";
        }
        return quests_xml("<deep><sub_quests><s><dialog>" + open + close +
                          "</dialog></s></sub_quests></deep>");
    };
    // The 5 stands for the elements around the first question: quests, deep, sub_quests, s and
    // dialog. With a limit of 20, for example, (20 - 5) / 3 gives 5 levels, and 5 + 3 * 5 is
    // exactly 20 elements.
    const int fits = (int(platform::kXmlDepthLimit) - 5) / 3;
    QuestCollection quests;
    ASSERT_TRUE(quests.load(write("q.xml", nested(fits))));
    const SubQuest* step = quests.find("deep")->find_sub_quest("s");
    int depth = 0;
    // Walks from each dialog to the one inside its first answer and counts them. The innermost has
    // no entries, which ends the walk, so the count is the levels plus the outermost dialog.
    for (const QuestDialog* d = step->dialog.get(); d; ++depth) {
        QuestDialogQuestion* q = d->size() ? d->question_at(0) : nullptr;
        d = q && q->answer_count() ? q->answer(0)->dialog.get() : nullptr;
    }
    EXPECT_EQ(depth, fits + 1);

    QuestCollection deep;
    // The 10000 levels make 30005 nested elements. The load must fail cleanly and leave no partly
    // built quest behind.
    EXPECT_FALSE(deep.load(write("d.xml", nested(10000))));
    EXPECT_EQ(deep.find("deep"), nullptr);

    // One mebibyte in a single attribute; the header must keep its full length, 1048576
    // characters.
    const std::string big(1 << 20, 'x');

    QuestCollection wide;
    ASSERT_TRUE(wide.load(write("w.xml", quests_xml("<big header=\"" + big + "\"/>"))));
    EXPECT_EQ(wide.find("big")->header.size(), big.size());
}

using QuestRules = WendleTest;

TEST_F(QuestRules, EnablingPass) {
    QuestCollection quests;
    ASSERT_TRUE(quests.load(write("q.xml", quests_xml(R"(
      <first enabled_sub_quests="s;missing"><sub_quests><s/></sub_quests></first>
      <later><enable_condition><quest_status name="first" status="done"/><cond/></enable_condition></later>
      <silent enabled_sub_quests="ok"><sub_quests>
        <ok><dialog><phrase text="hi"/></dialog></ok>
        <quiet><dialog><phrase talker="x"/></dialog></quiet>
      </sub_quests></silent>)"))));
    LogListener log;
    log.answers["cond"] = true;
    // The step name "missing" has no sub-quest and is passed over, while s is enabled and reported
    // after its quest. The quest "later" asks for a finished "first": the engine answers that
    // itself with false and stops, so the listener is not asked about cond.
    quests.update(log);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"quest first", "on s"}));
    EXPECT_TRUE(quests.find("first")->pending_sub_quests.empty());
    EXPECT_FALSE(quests.find("later")->enabled);
    // A step whose dialog opens with a phrase without text keeps the whole quest from being
    // enabled, even though "quiet" is not among the configured steps.
    EXPECT_FALSE(quests.find("silent")->enabled); // its step "quiet" starts empty

    quests.find("first")->set_status(1);
    log.calls.clear();
    // With "first" done, the second condition is reached and the listener's answer decides. The
    // quest "first" is already enabled, so it is not reported again.
    quests.update(log);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"ask cond", "quest later"}));
    EXPECT_FALSE(quests.find("silent")->enabled);
}

TEST_F(QuestRules, QuestStatusCases) {
    QuestCollection quests;
    ASSERT_TRUE(quests.load(write("q.xml", quests_xml("<a/><b/>"))));
    const Quest* a = quests.find("a");
    quests.find("b")->set_status(1);
    struct Case {
        std::map<std::string, std::string> attributes;
        bool result;
    };
    // The status word must match exactly, so "Done" fails. An unknown quest fails even when asked
    // for as not done, as does a command without a status.
    for (const Case& row : std::vector<Case>{{{{"name", "b"}, {"status", "done"}}, true},
                                             {{{"name", "b"}, {"status", "none"}}, false},
                                             {{{"name", "a"}, {"status", "none"}}, true},
                                             {{{"name", "b"}, {"status", "Done"}}, false},
                                             {{{"name", "zz"}, {"status", "done"}}, false},
                                             {{{"name", "b"}}, false}}) {
        bool result = false;
        // The return value tells whether the command is a quest_status at all; the answer itself
        // comes back through result. For any other command result must stay as it was, which the
        // last lines check with a value of true.
        EXPECT_TRUE(a->check_quest_status(command("quest_status", row.attributes), result));
        EXPECT_EQ(result, row.result);
    }
    bool untouched = true;
    EXPECT_FALSE(a->check_quest_status(command("have_mark"), untouched));
    EXPECT_TRUE(untouched);
}

TEST_F(QuestRules, BuiltInActions) {
    QuestCollection quests;
    ASSERT_TRUE(quests.load(write("q.xml", quests_xml(
        "<q><sub_quests><run/><next/></sub_quests></q>"))));
    Quest* q = quests.find("q");
    SubQuest* run = q->find_sub_quest("run");
    struct Case {
        QuestCommand action;
        std::vector<std::string> calls;
    };
    // The rows run in order on the same quest, so a status set by one row is still there for the
    // next. Several rows report "off run" although nothing turns run on in between: the call is
    // made whatever the step's earlier state.
    const std::vector<Case> cases = {
        {command("disable_sub_quest", {{"name", ""}}), {"off run"}},
        {command("disable_sub_quest"), {}},
        {command("disable_sub_quest", {{"name", "next"}}), {"off next"}},
        {command("enable_sub_quest", {{"name", "next"}}), {"on next"}},
        {command("next_sub_quest", {{"name", "missing"}}), {"off run"}},
        {command("next_sub_quest"), {}},
        {command("next_sub_quest", {{"name", "next"}}), {"on next", "off run"}},
        {command("set_quest_status", {{"status", "none"}}), {}},
        {command("set_quest_status", {{"status", "done"}}), {"off run"}},
        {command("set_quest_status", {{"status", "odd"}}), {}},
        {command("add_items"), {"do add_items"}},
    };
    for (const Case& row : cases) {
        LogListener log;
        // Replaces the step's actions, so a row runs its own single action and none from the row
        // before.
        run->actions = {row.action};
        run->apply_actions(log);
        EXPECT_EQ(log.calls, row.calls) << row.action.name;
    }
    EXPECT_EQ(q->status, 1); // "done" was the last status set
    LogListener log;
    // A true result means the engine handled the action itself. This one marks the next step as
    // opened; the listener's log is not looked at here.
    EXPECT_TRUE(run->apply_builtin_action(log, command("open_next_sub_quest", {{"name", "next"}})));
    EXPECT_TRUE(q->find_sub_quest("next")->opened);
    // The attribute is UTF-8: the two bytes C3 A9 become the single wide character U+00E9 in the
    // detail.
    EXPECT_TRUE(run->apply_builtin_action(log, command("set_detail", {{"text", "caf\xC3\xA9"}})));
    EXPECT_EQ(q->detail, L"caf\u00e9");
}

TEST_F(QuestRules, AnswersAndEntries) {
    QuestCollection quests;
    ASSERT_TRUE(quests.load(write("q.xml", quests_xml(R"(<q><sub_quests><s><dialog>
        <phrase talker="p" text="hi"/>
        <question talker="k" text="?"><answer text="a">
          <active_if><first/><second/></active_if>
          <actions><set_quest_status status="done"/><pay/></actions>
        </answer></question>
      </dialog></s></sub_quests></q>)"))));
    const QuestDialog& dialog = *quests.find("q")->find_sub_quest("s")->dialog;
    QuestDialogAnswer* answer = dialog.question_at(1)->answer(0);
    LogListener log;
    // An answer needs all its conditions to hold, and they are asked in file order. The first one
    // has no prepared answer and so fails, which is why the second is not asked.
    EXPECT_FALSE(answer->is_active(log));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"ask first"}));
    log.answers = {{"first", true}, {"second", true}};
    EXPECT_TRUE(answer->is_active(log));

    log.calls.clear();
    // The finished status turns off the step that the answer's question belongs to, so the engine
    // finds s from the answer alone. The unknown action then goes on to the listener.
    answer->apply_actions(log);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"off s", "do pay"}));
    EXPECT_EQ(quests.find("q")->status, 1);

    DialogLog played;
    // Goes one past the last index on purpose: the dialog has 2 entries, and playing entry 2 must
    // do nothing, unlike phrase_at, which raises an error there.
    for (int i = 0; i <= dialog.size(); ++i)
        dialog.play_entry(played, i);
    EXPECT_EQ(played.calls, (std::vector<std::string>{"phrase p", "question k"}));
}

using QuestRecord = WendleTest;

TEST_F(QuestRecord, RoundTripKeepsEverythingButTexts) {
    QuestCollection quests;
    ASSERT_TRUE(quests.load(write("q.xml", quests_xml(kDialogQuest))));
    ASSERT_TRUE(quests.load_texts(write("en.xml", kDialogTexts), "root/quests/town"));
    quests.find("talk")->set_detail(L"d\u00e9tail");
    // Taken before the status changes, so this record says in progress and the one written below
    // says done.
    const std::string bytes = state_of(quests);

    quests.find("talk")->set_status(1);
    const std::string log = path("log.txt");
    // Sends the log to a file of this test, so that the status lines written while reading can be
    // checked; the later reset ends that.
    tavik::reset_log_state_for_tests(log);
    QuestCollection back;
    ASSERT_TRUE(read_state(back, state_of(quests)));
    // Reads the older record over a collection that already holds the newer one. The status must
    // go back from done to in progress, which shows that reading replaces the state and does not
    // merge into it.
    ASSERT_TRUE(read_state(back, bytes));
    tavik::reset_log_state_for_tests("");
    EXPECT_NE(read(log).find("talk done"), std::string::npos) << read(log);
    EXPECT_NE(read(log).find("talk in progress"), std::string::npos) << read(log);
    // Equal bytes cover the whole saved state at once; the checks below look at what the bytes
    // cannot show, such as the links back to the step and the question.
    EXPECT_EQ(state_of(back), bytes);
    const Quest* talk = back.find("talk");
    ASSERT_NE(talk, nullptr);
    EXPECT_EQ(talk->header, L"Talk en");
    EXPECT_EQ(talk->detail, L"d\u00e9tail");
    EXPECT_EQ(talk->configured_sub_quests, names({"b", "a"}));
    const SubQuest* a = talk->find_sub_quest("a");
    ASSERT_EQ(a->dialog->size(), 3);
    const QuestDialogQuestion* question = a->dialog->question_at(1);
    EXPECT_EQ(question->talker, "bob");
    EXPECT_EQ(question->sub_quest, a);
    ASSERT_EQ(question->answer_count(), 2);
    const QuestDialogAnswer* yes = question->answer(0);
    EXPECT_EQ(yes->question, question);
    ASSERT_NE(yes->dialog, nullptr);
    EXPECT_EQ(yes->dialog->phrase_at(0)->talker, "ann");
    EXPECT_EQ(yes->actions[0].attributes.at("count"), "5");
    // Dialog texts are not saved.
    EXPECT_TRUE(a->dialog->phrase_at(0)->text.empty());
    EXPECT_TRUE(question->text.empty());
    EXPECT_TRUE(yes->text.empty());
    // Loading the language file again fills in the dialog texts, so a restored game needs this
    // step after reading its record.
    ASSERT_TRUE(back.load_texts(path("en.xml"), "root/quests/town"));
    EXPECT_EQ(yes->text, L"yes en");
}

TEST_F(QuestRecord, DamagedRecordsFailTheStream) {
    QuestCollection quests;
    ASSERT_TRUE(quests.load(write("q.xml", quests_xml(kDialogQuest))));
    const std::string bytes = state_of(quests);
    using qv = std::string;
    // Writes a number as four bytes, lowest first: 100000 is hex 186A0 and gives A0 86 01 00. The
    // cast to unsigned makes the shifts well defined for negative numbers, so -1 gives four FF
    // bytes.
    auto le32 = [](int32_t v) {
        qv out(4, '\0');
        for (int i = 0; i < 4; ++i)
            out[static_cast<std::size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
        return out;
    };
    std::vector<std::pair<const char*, std::string>> bad;
    // The quest count sits in bytes 4 to 7, after a leading zero field, so the rest of the good
    // record is appended from byte 8. One count is far more than the record can hold, the others
    // are negative.
    for (int32_t count : {1000000, -1, -2})
        bad.emplace_back("quest count", le32(0) + le32(count) + bytes.substr(8));
    bad.emplace_back("cut short", bytes.substr(0, bytes.size() - 3));
    // A quest name longer than the record.
    bad.emplace_back("long string", bytes.substr(0, 12) + le32(100000) + bytes.substr(16));

    // 65 nested dialogs: a step whose dialog is a question whose answer
    // holds the next dialog.
    std::string dialog = le32(0) + le32(0); // the innermost: no entries
    // Each pass wraps the dialog so far in one more question and answer. With the innermost one
    // that makes kMaxDialogDepth + 1 dialogs, one more than may be read.
    for (int level = 0; level < kMaxDialogDepth; ++level)
        dialog = le32(0) + le32(1) + le32(0) + '\0' + '\x01' + le32(0) + le32(1) + le32(0) + le32(1) +
                 le32(1) + '\x01' + dialog + le32(0) + le32(0);
    // Puts a dialog into the smallest full record: one quest q with one step s. The byte 01 before
    // the dialog says that there is one. Single bytes are added as characters, since adding '\0'
    // appends a zero byte while an empty literal would append nothing.
    auto record = [&](const std::string& d) {
        return le32(0) + le32(1) + le32(0) + le32(1) + "q" + le32(0) + le32(0) + '\0' + le32(0) +
               le32(0) + le32(0) + le32(0) + le32(1) + le32(0) + le32(1) + "s" + le32(0) + le32(0) +
               le32(0) + '\x01' + d;
    };
    bad.emplace_back("65 dialog levels", record(dialog));
    for (const auto& [what, record_bytes] : bad) {
        // Each record gets a fresh collection, so nothing left over from a failed reading can
        // affect the next.
        QuestCollection back;
        EXPECT_FALSE(read_state(back, record_bytes)) << what;
    }
    // One level less reads.
    std::string ok = le32(0) + le32(0);
    // Starts at 1, so it wraps once less than the loop above and ends at exactly kMaxDialogDepth
    // dialogs.
    for (int level = 1; level < kMaxDialogDepth; ++level)
        ok = le32(0) + le32(1) + le32(0) + '\0' + '\x01' + le32(0) + le32(1) + le32(0) + le32(1) +
             le32(1) + '\x01' + ok + le32(0) + le32(0);
    QuestCollection back;
    EXPECT_TRUE(read_state(back, record(ok)));
    // Writing the state back gives the same bytes, which shows that the layout built by hand is
    // the one the engine writes. Without this, the deeper record could be failing for a mistake in
    // its layout and not for its depth.
    EXPECT_EQ(state_of(back), record(ok));
}
