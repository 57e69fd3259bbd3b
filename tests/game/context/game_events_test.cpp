// Game events, experience levels, start parameters and the value updaters.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "game/common/CommonParam.h"
#include "game/common/PropertyUpdaters.h"
#include "game/context/GameEvents.h"
#include "game/items/ExperienceLevels.h"
#include "game/session/game_fixture.h"
#include "t/Log.h"

using namespace tavik::quorvanel;

namespace {

struct Recorder : GameEventsListener {
    std::vector<std::string>* calls;
    std::string name;
    Recorder(std::vector<std::string>* c, std::string n) : calls(c), name(std::move(n)) {}
    void on_day_end() override { calls->push_back(name + " day_end"); }
    void on_vegetation_killed(Vegetation*) override { calls->push_back(name + " killed"); }
    void on_vegetation_starved(Vegetation*) override { calls->push_back(name + " starved"); }
};

class EventsTest : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        log_ = dir_ + "/test.log";
        tavik::reset_log_state_for_tests(log_);
    }
    void TearDown() override {
        tavik::reset_log_state_for_tests(log_);
        GameTest::TearDown();
    }
    std::string log_text() const {
        std::ifstream in(log_, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::string log_;
};

} // namespace

TEST_F(EventsTest, SoundsPlayAndListenersAreCalledOnce) {
    GameEvents events;
    events.on_day_end();
    EXPECT_NE(log_text().find("play_sound: data/sounds/day_end (looping: 0, create: 1)"),
              std::string::npos)
        << log_text();

    std::vector<std::string> calls;
    Recorder a(&calls, "a");
    events.add_listener(&a);
    events.add_listener(&a);
    events.remove_listener(nullptr); // never added: nothing changes
    events.on_day_end();
    EXPECT_EQ(calls, (std::vector<std::string>{"a day_end"}));

    calls.clear();
    events.on_vegetation_starved(nullptr);
    events.on_vegetation_killed(nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"a starved", "a killed"}));
    const std::string log = log_text();
    const auto first = log.find("data/sounds/vegetation_die");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find("data/sounds/vegetation_die", first + 1), std::string::npos);
}

TEST_F(EventsTest, AListenerMayRemoveAnotherDuringADispatch) {
    GameEvents events;
    std::vector<std::string> calls;
    auto victim = std::make_unique<Recorder>(&calls, "victim");
    struct Remover : GameEventsListener {
        GameEvents* events;
        std::unique_ptr<Recorder>* victim;
        GameEventsListener* added;
        void on_day_end() override {
            events->remove_listener(victim->get());
            victim->reset(); // its owner is gone
            events->add_listener(added);
        }
    };
    Recorder late(&calls, "late");
    Remover remover;
    remover.events = &events;
    remover.victim = &victim;
    remover.added = &late;
    events.add_listener(&remover);
    events.add_listener(victim.get());
    events.on_day_end();
    EXPECT_TRUE(calls.empty());
    events.remove_listener(&remover);
    events.on_day_end();
    EXPECT_EQ(calls, (std::vector<std::string>{"late day_end"}));
}

TEST(ExperienceLevels, TableFromTheSkillsDocumentAndItsContinuation) {
    ExperienceLevels levels;
    levels.load();
    EXPECT_EQ(levels.thresholds(), (std::vector<int32_t>{100, 250, 450}));
    const std::pair<int32_t, int32_t> level_for[] = {
        {-5, 0}, {99, 0}, {100, 1}, {449, 2}, {450, 3}, {649, 3}, {650, 4}, {2147483647, 10737418}};
    for (const auto& [e, l] : level_for)
        EXPECT_EQ(levels.level_for(e), l) << e;
    const std::pair<int32_t, int32_t> threshold_for[] = {
        {-1, 0}, {0, 0}, {1, 100}, {3, 450}, {4, 650}, {2147483647, 2147483647}};
    for (const auto& [l, t] : threshold_for)
        EXPECT_EQ(levels.threshold_for(l), t) << l;
    // The two stay inverse beyond the table.
    for (int32_t e : {450, 700, 1049, 5000}) {
        const int32_t l = levels.level_for(e);
        EXPECT_LE(levels.threshold_for(l), e);
        EXPECT_GT(levels.threshold_for(l + 1), e);
    }

    levels.set_thresholds({100, 100});
    EXPECT_EQ(levels.level_for(5000), 2);
    EXPECT_EQ(levels.threshold_for(9), 100);
    levels.set_thresholds({});
    EXPECT_EQ(levels.level_for(5000), 0);
    EXPECT_EQ(levels.threshold_for(3), 0);
    levels.set_thresholds({50});
    EXPECT_EQ(levels.level_for(175), 3);
    EXPECT_EQ(levels.threshold_for(3), 150);
}

TEST_F(EventsTest, StartParametersFollowTheLanguagePropertiesUntilReleased) {
    make_selecter();
    // Another test may have made (and released) the parameters before.
    CommonParam& param = CommonParam::instance();
    param.rebind();
    const std::pair<const char*, const char*> defaults[] = {{"gold_at_start", "0"},
                                                            {"vegetations_at_start", ""},
                                                            {"water_at_start", "5"},
                                                            {"bouquet_price_k", "1.3"}};
    for (const auto& [name, value] : defaults) {
        const auto p = property(tavik::wendle::kLangPropertyManagerId, "root/common", name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(p->effective_value(), value) << name;
    }
    EXPECT_EQ(param.water_at_start(), 5);
    EXPECT_FLOAT_EQ(param.bouquet_price_k(), 1.3f);
    property(tavik::wendle::kLangPropertyManagerId, "root/common", "gold_at_start")
        ->set_value("250");
    property(tavik::wendle::kLangPropertyManagerId, "root/common", "vegetations_at_start")
        ->set_value("romashka; rose");
    EXPECT_EQ(param.gold_at_start(), 250);
    EXPECT_EQ(param.vegetations_at_start(), (std::vector<std::string>{"romashka", "rose"}));
    param.release_binding();
    property(tavik::wendle::kLangPropertyManagerId, "root/common", "gold_at_start")
        ->set_value("999");
    EXPECT_EQ(param.gold_at_start(), 250);
}

TEST(ValueUpdaters, ConvertAsTheCLibrary) {
    int value = 7;
    int changed = 0;
    const auto ints = tavik::properties::make_value_updater(&value, [&] { ++changed; });
    ints->update(" -12abc");
    EXPECT_EQ(value, -12);
    ints->update("abc");
    EXPECT_EQ(value, 0);
    EXPECT_EQ(changed, 2);
    float f = 0;
    tavik::properties::make_value_updater(&f)->update("1e-2");
    EXPECT_EQ(f, 0.01f);

    const auto empty =
        tavik::properties::make_property_value_updater<int>(std::function<void(int)>());
    try {
        empty->update("3");
        FAIL() << "no exception";
    } catch (const tavik::Exception& e) {
        EXPECT_STREQ(e.what(), "call to empty boost::function");
    }
    int set = 0;
    tavik::properties::make_property_value_updater<int>([&](int v) { set = v; })->update("42x");
    EXPECT_EQ(set, 42);
}
