// Towns: the quests a town reads with its texts, the town record with the
// quest state, the manager's tables and the traders (also as wave-1 code
// wrote it), traders read from the location files, and the day marks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "game/session/Game.h"
#include "game/session/game_fixture.h"
#include "game/session/record_bytes.h"
#include "game/shell/Factories.h"
#include "game/support/fake_game.h"
#include "game/world/SetMarkByDay.h"
#include "game/world/Town.h"
#include "t/Log.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/properties/Properties.h"
#include "wendle/properties/WendlePropertyManager.h"

namespace {

using namespace tavik::quorvanel;
using qv_test::le32;
using qv_test::str;
using tavik::wendle::quests::Quest;
using tavik::wendle::quests::SubQuest;

// The lambda turns the member write into the free-function form that record_of calls.
std::string town_bytes(const Town& town) {
    return qv_test::record_of([](tavik::io::OStream& s, const Town& t) { t.write(s); }, town);
}

// Reads the record into the town; false when the stream failed.
bool read_town(Town& town, const std::string& bytes) {
    // The stream reads from a local copy of the bytes. The result covers the stream's state alone:
    // bytes left over after the record are not looked for here.
    std::stringbuf buffer(bytes, std::ios::in | std::ios::binary);
    tavik::io::IStream in;
    in.attach(&buffer);
    town.read(in);
    return !in.fail();
}

// The fixture data folder's quests of "location_2" with their English texts.
class TownQuests : public game_test::GameTest {
protected:
    void SetUp() override {
        // The texts file name is shared by the whole process, so the old one is kept for TearDown.
        // The switch has to come before a test builds its town, which takes its texts on
        // construction.
        GameTest::SetUp();
        old_texts_ = tavik::wendle::language_texts_file();
        tavik::wendle::set_language_texts_file("xml/en/quests_en.xml");
    }
    void TearDown() override {
        tavik::wendle::set_language_texts_file(old_texts_);
        GameTest::TearDown();
    }

    std::string old_texts_;
    // The game is built with the fixture object, before SetUp switches the texts file, and
    // destroyed after TearDown. The towns are locals of the test bodies, so they lie wholly
    // between the two.
    Game game_{game_makers()};
};

TEST_F(TownQuests, ANewTownReadsItsQuestsAndTexts) {
    SimpleTown town(&game_.roles(), "location_2");
    const Quest* errand = town.quests().find("errand");
    ASSERT_NE(errand, nullptr);
    EXPECT_EQ(errand->configured_sub_quests, (std::list<std::string>{"b", "a"}));
    EXPECT_EQ(errand->pending_sub_quests, (std::list<std::string>{"b", "a"}));
    EXPECT_EQ(errand->header, L"The errand");
    const SubQuest* a = errand->find_sub_quest("a");
    const auto& dialog = *a->dialog;
    // Phrases and questions share one numbering in a dialog: phrase 0, question 1, phrase 2. An
    // index counts the dialog's parts, not the parts of one kind.
    EXPECT_EQ(dialog.phrase_at(0)->text, L"phrase 1");
    EXPECT_EQ(dialog.question_at(1)->text, L"question");
    EXPECT_EQ(dialog.question_at(1)->answer(0)->text, L"answer 1");
    EXPECT_EQ(dialog.question_at(1)->answer(0)->dialog->phrase_at(0)->text, L"nested");
    EXPECT_EQ(dialog.phrase_at(2)->text, L"phrase 3");
    EXPECT_EQ(dialog.question_at(1)->answer(1)->text, L"file answer 2");
    EXPECT_EQ(errand->find_sub_quest("b")->header, L"");
}

TEST_F(TownQuests, RecordRoundTripRebuildsTheTables) {
    SimpleTown town(&game_.roles(), "location_2");
    QuestManager& manager = town.quest_manager();
    manager.update_quests();
    ASSERT_EQ(manager.active_holders(), (std::set<std::string>{"mira", "tobb"}));
    manager.record_news_snapshot();
    game_.set_day(4);
    manager.check_condition(tavik::wendle::quests::QuestCommand("day_delay"));
    tavik::wendle::quests::QuestCommand delay("day_delay");
    // The check on day 4 stores the day it was asked, not the day the delay ends: the table read
    // back below holds 4 for "wait", not 4 + 3 = 7.
    delay.attributes = {{"id", "wait"}, {"delay", "3"}};
    manager.check_condition(delay);
    town.trader("nobody"); // no location file: an empty record
    const std::string bytes = town_bytes(town);

    SimpleTown back(&game_.roles());
    ASSERT_TRUE(read_town(back, bytes));
    EXPECT_EQ(back.name(), "location_2");
    // Writing the read town again must give the same bytes, which also covers the fields that have
    // no check of their own below.
    EXPECT_EQ(town_bytes(back), bytes);
    EXPECT_EQ(back.traders().count("nobody"), 1u);
    // The tables point into the town's own quests, which have their texts.
    const Quest* errand = back.quests().find("errand");
    ASSERT_NE(errand, nullptr);
    EXPECT_TRUE(errand->enabled);
    tavik::quorvanel::SubQuestSet steps;
    ASSERT_TRUE(back.quest_manager().holder_sub_quests("mira", steps));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(*steps.begin(), errand->find_sub_quest("a"));
    EXPECT_EQ(errand->find_sub_quest("a")->dialog->phrase_at(0)->text, L"phrase 1");
    EXPECT_EQ(back.quest_manager().day_delays().at("wait"), 4);
    EXPECT_FALSE(back.quest_manager().changed());
    EXPECT_EQ(back.quest_manager().news().at("errand").count("a"), 1u);
}

// Towns in a folder of their own, as the working folder.
class TownFiles : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The tests use relative paths such as xml/locations, so the working folder, which belongs
        // to the process, moves into the test's own folder. TearDown moves it back before the base
        // class finishes.
        old_ = std::filesystem::current_path();
        std::filesystem::create_directories(dir_ + "/xml/locations");
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        GameTest::TearDown();
    }
    // A second call with the same name replaces the file, which the tests use to change a location
    // after a town has read it.
    void location(const std::string& name, const std::string& body) {
        file("xml/locations/" + name,
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + body);
    }

    std::filesystem::path old_;
};

TEST_F(TownFiles, AFreshTownRecordAndTheWaveOneRecord) {
    location("location_2_quests.xml", "<quests/>");
    SimpleTown town(nullptr, "location_2");
    // The head has two numbers, the name as a length and 10 letters, and the trader count: 4 + 4 +
    // 14 + 4 = 26 bytes. With 8 for the collection, 29 for the manager and 54 for the stored part
    // that makes 117.
    const std::string head = le32(0) + le32(0) + str("location_2") + le32(0);
    const std::string collection = le32(0) + le32(0);
    const std::string manager = le32(1) + std::string(20, '\0') + '\0' + le32(0);
    const std::string stored = le32(1) + std::string(50, '\0');
    const std::string expected = head + collection + manager + stored;
    EXPECT_EQ(expected.size(), 117u);
    EXPECT_EQ(town_bytes(town), expected);

    // The old form stops after the manager's part, whose leading number is 0 instead of 1: 26 + 8
    // + 29 = 63 bytes. Reading it must not fail for want of the stored part, and writing the town
    // again gives the current form.
    const std::string old = head + collection + std::string(28, '\0') + '\0';
    ASSERT_EQ(old.size(), 63u);
    SimpleTown back(nullptr);
    ASSERT_TRUE(read_town(back, old));
    EXPECT_EQ(town_bytes(back), expected);

    // The holders are a string list: the -2 marker before the count reads;
    // the holder table is a map: there it fails.
    const std::string holders = head + collection + le32(0) + le32(0) + le32(-2) + le32(1) + str("h") +
                                le32(0) + le32(0) + le32(0) + '\0' + le32(0);
    SimpleTown marked(nullptr);
    ASSERT_TRUE(read_town(marked, holders));
    EXPECT_TRUE(marked.quest_manager().active_holders().empty()); // no steps behind it
    std::string table = holders;
    // Four numbers of 4 bytes and the 5 bytes of "h" come first in the manager's part, so this
    // writes over the holder table's count at its byte 21. The length stays the same and nothing
    // else moves.
    table.replace(head.size() + collection.size() + 4 * 4 + 5, 4, le32(-2));
    SimpleTown map_marked(nullptr);
    EXPECT_FALSE(read_town(map_marked, table));
}

TEST_F(TownFiles, DamagedRecordsFailAndLostNamesAreSkipped) {
    location("location_2_quests.xml",
             R"(<quests><q enabled_sub_quests="s;t"><sub_quests>
                  <s holder="h"><dialog><phrase text="s"/></dialog></s>
                  <t holder="h"><dialog><phrase text="t"/></dialog></t>
                </sub_quests></q></quests>)");
    SimpleTown town(nullptr, "location_2");
    town.quest_manager().update_quests();
    const std::string bytes = town_bytes(town);

    // The step "t" is gone from the file: the saved table's name is skipped.
    location("location_2_quests.xml",
             R"(<quests><q enabled_sub_quests="s;t"><sub_quests>
                  <s holder="h"><dialog><phrase text="s"/></dialog></s>
                </sub_quests></q></quests>)");
    const std::string log = dir_ + "/log.txt";
    tavik::reset_log_state_for_tests(log);
    SimpleTown back(nullptr);
    ASSERT_TRUE(read_town(back, bytes));
    tavik::reset_log_state_for_tests("");
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Saved quest step not found, skipped: holder h, quest q, step t"), std::string::npos)
        << text;
    ASSERT_EQ(back.quest_manager().active_steps().at("h").size(), 1u);
    EXPECT_EQ((*back.quest_manager().active_steps().at("h").begin())->name, "s");

    // Offset of the trader count: two numbers, the length of the name and the 10 letters of
    // "location_2", 22 bytes in all.
    const std::size_t traders = 4 + 4 + 4 + 10;
    std::vector<std::pair<const char*, std::string>> bad;
    // None of these passes as a count: a million entries do not fit in the record, -1 is negative,
    // and -2, the marker a string list takes before its count, is refused for the traders.
    for (int32_t count : {1000000, -1, -2}) {
        std::string b = bytes;
        b.replace(traders, 4, le32(count));
        bad.emplace_back("trader count", b);
    }
    std::string long_name = bytes;
    long_name.replace(8, 4, le32(100000));
    bad.emplace_back("long name", long_name);
    bad.emplace_back("cut short", bytes.substr(0, bytes.size() - 1));
    for (const auto& [what, b] : bad) {
        SimpleTown t(nullptr);
        EXPECT_FALSE(read_town(t, b)) << what;
    }
}

TEST_F(TownFiles, TradersComeFromTheirTownsFiles) {
    location("location_2.xml", R"(<farm><traders T="seeds; tools" U="seeds"/><old_shop>
        <seeds buy="rose; tulip; rose" sell="rose"/><tools buy="rose"/><other buy="x"/>
      </old_shop></farm>)");
    location("location_3.xml", R"(<farm><traders T="fruit"/><old_shop><fruit sell="apple"/>
      </old_shop></farm>)");
    Town two(nullptr, "location_2");
    Town three(nullptr, "location_3");
    // The test uses this reference again after the town has been asked for another trader, so
    // adding a record must not move the earlier ones.
    const Trader& t2 = two.trader("T");
    EXPECT_EQ(t2.name, "T");
    EXPECT_EQ(t2.sections, (std::set<std::string>{"seeds", "tools"}));
    // Goods are pairs of section and name in a set. The second rose of seeds falls away, the rose
    // of tools stays as a pair of its own, and x is missing because T does not list the section
    // "other".
    EXPECT_EQ(t2.buy, (Trader::Goods{{"seeds", "rose"}, {"seeds", "tulip"}, {"tools", "rose"}}));
    EXPECT_EQ(t2.sell, (Trader::Goods{{"seeds", "rose"}}));
    const Trader& t3 = three.trader("T");
    EXPECT_EQ(t3.sections, std::set<std::string>{"fruit"});
    EXPECT_EQ(t3.sell, (Trader::Goods{{"fruit", "apple"}}));
    EXPECT_TRUE(t3.buy.empty());

    // Not listed: an empty record that stays so, even after the file names it.
    const Trader& nobody = two.trader("V");
    EXPECT_TRUE(nobody.name.empty());
    location("location_2.xml", R"(<farm><traders V="seeds"/><old_shop><seeds buy="a"/></old_shop></farm>)");
    // The first request stored the empty record, and this one is answered from it without taking
    // up the new file.
    EXPECT_TRUE(two.trader("V").buy.empty());

    Trader empty;
    empty.name = "T";
    EXPECT_EQ(qv_test::record_of(write_trader, empty), le32(0) + le32(1) + "T" + le32(0) + le32(0) + le32(0));
    Trader back;
    qv_test::read_from(read_trader, qv_test::record_of(write_trader, t2), back);
    EXPECT_EQ(back.name, t2.name);
    EXPECT_EQ(back.buy, t2.buy);
    EXPECT_EQ(back.sections, t2.sections);
}

// The day marks over a language property tree.
class DayMarks : public game_test::GameTest {
protected:
    void with_marks(const std::string& set, const std::string& reset) {
        make_selecter("", "",
                      "<?xml version=\"1.0\" encoding=\"utf-8\"?><root><set_mark_by_day>" + set +
                          reset + "</set_mark_by_day></root>");
    }
    // The marks of a map after apply for each day, as "m" or "-".
    std::string run(const SetMarkByDay& marks, int from, int to) {
        // One map goes through the days, both ends included, so a letter shows what the days up to
        // then have left on it, not the effect of one day alone.
        game_test::FakeWorldMap map;
        std::string out;
        for (int day = from; day <= to; ++day) {
            marks.apply(map, day);
            out += map.has_mark("m") ? "m" : "-";
        }
        return out;
    }
};

TEST_F(DayMarks, TodayResetBeatsTodaySetBeatsEarlierOnes) {
    struct Case {
        const char* what;
        int set_day;
        int reset_day;
        const char* days_1_to_7;
    };
    // In the first row days 3 and 4 show the mark because the reset is still to come. In the
    // second, the set of day 5 beats the older reset on its own day; from day 6 on both lie in the
    // past and the reset wins, although the set is the later one.
    for (const Case& row : std::vector<Case>{{"set 3, reset 5", 3, 5, "--mm---"},
                                             {"set 5, reset 3", 5, 3, "----m--"},
                                             {"both on 4", 4, 4, "-------"}}) {
        with_marks("<set marks=\"m\"><m day=\"" + std::to_string(row.set_day) + "\"/></set>",
                   "<reset marks=\"m\"><m day=\"" + std::to_string(row.reset_day) + "\"/></reset>");
        SetMarkByDay marks;
        EXPECT_EQ(run(marks, 1, 7), row.days_1_to_7) << row.what;
    }
    // No "day": from day 0 on. No lists: nothing.
    with_marks("<set marks=\"m; \"/>", "");
    EXPECT_EQ(run(SetMarkByDay(), 0, 1), "mm");
    with_marks("", "");
    EXPECT_TRUE(SetMarkByDay().set_marks().empty());
}

TEST_F(DayMarks, ADayPropertyMovesItsMarkAtOnce) {
    with_marks("<set marks=\"m\"><m day=\"3\"/></set>", "");
    SetMarkByDay marks;
    EXPECT_EQ(run(marks, 1, 4), "--mm");
    property(tavik::wendle::kLangPropertyManagerId, "root/set_mark_by_day/set/m", "day")
        ->set_value("2");
    // The old entry must be gone, not just joined by one for day 2: with both left, the run below
    // could still give "-mmm".
    EXPECT_EQ(marks.set_marks().count(3), 0u);
    EXPECT_EQ(run(marks, 1, 4), "-mmm");
}

} // namespace
