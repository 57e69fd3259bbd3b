// Bug waves: alternation by key, releases, pauses scaled by the weather,
// the timer held while bugs live, key changes and the arriver record. The
// waves are set up as the developer's property tools change them.
#include "bug_fixture.h"
#include "game/bugs/FarmBugs.h"
#include "game/farm/BugArriver.h"
#include "game/farm/WeatherCoefficients.h"
#include "wendle/config/ConfigAttribute.h"
#include "wendle/prop_wnd/PositionOnWindowPropertyValueSelecter.h"
#include "wendle/properties/PropertyView.h"

using namespace bug_test;
using tavik::test::bytes_of;
using tavik::test::le32;

namespace {

const std::string kArriver = "root/locations/location_1/bug_arriver";

class WavesTest : public BugTest {
protected:
    void SetUp() override {
        BugTest::SetUp();
        arriver(); // builds the farm and loads its waves with the defaults
        set(kArriver + "/arrive_positions", "pos_1", "100; 90");
        set(kArriver + "/arrive_positions", "pos_2", "200; 90");
    }

    BugArriver& arriver() { return farm().bug_arriver(); }

    void set(const std::string& path, const std::string& name, const std::string& value) {
        auto p = property(tavik::wendle::kCommonPropertyManagerId, path, name);
        ASSERT_TRUE(p) << path << "/@" << name;
        p->set_value(value);
    }

    // Waves of one group each: keys, bug lists and delays of 1 second.
    void make_waves(const std::vector<std::string>& keys, const std::string& bugs = "") {
        set(kArriver, "waves_count", std::to_string(keys.size()));
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::string wave = kArriver + "/waves/wave." + std::to_string(i + 1);
            set(wave, "key", keys[i]);
            set(wave + "/group.1", "bugs", bugs);
        }
    }

    std::vector<int> started_waves(int frames) {
        std::vector<int> started;
        for (int i = 0; i < frames; ++i) {
            arriver().update(1.0f);
            if (arriver().groups_done() == 0 && !arriver().current_groups().empty())
                started.push_back(arriver().current_wave_index());
        }
        return started;
    }
};

} // namespace

TEST_F(WavesTest, WavesOfThePestsKeyRunInTurn) {
    make_waves({"", "A", ""});
    EXPECT_EQ(started_waves(3), (std::vector<int>{0, 2, 0}));
    arriver().set_pests_key("A");
    EXPECT_EQ(started_waves(3), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(arriver().bug_names_for_key(), (std::set<std::string>{}));
    arriver().set_pests_key("none");
    started_waves(2);
    EXPECT_EQ(arriver().current_wave_index(), -1);
    EXPECT_TRUE(FarmBugs::of(farm())->bugs().empty());
}

TEST_F(WavesTest, AGroupReleasesABugAFrameThenWaitsItsScaledDelay) {
    game_->weather().list("bug_arrive")[0] = 1.5f;
    make_waves({""}, "b1;b2;b3");
    set(kArriver + "/waves/wave.1/group.1", "delay", "2");
    EXPECT_EQ(arriver().bug_names_for_key(), (std::set<std::string>{"b1", "b2", "b3"}));
    arriver().update(0.01f); // the wave starts
    // One bug a frame, none in a frame whose arrival node a bug holds.
    for (int frame = 0; frame < 20 && FarmBugs::of(farm())->bugs().size() < 3; ++frame) {
        const std::size_t before = FarmBugs::of(farm())->bugs().size();
        arriver().update(0.01f);
        ASSERT_LE(FarmBugs::of(farm())->bugs().size(), before + 1);
        if (FarmBugs::of(farm())->bugs().size() == before)
            continue;
        const auto& p = FarmBugs::of(farm())->bugs().back()->position();
        EXPECT_TRUE(p.y == 90 && (p.x == 100 || p.x == 200));
        FarmBugs::of(farm())->bugs().back()->clear_grid_mark();
    }
    ASSERT_EQ(FarmBugs::of(farm())->bugs().size(), 3u);
    std::vector<std::string> names;
    for (const auto& bug : FarmBugs::of(farm())->bugs())
        names.push_back(bug->name());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"b1", "b2", "b3"}));
    ASSERT_EQ(arriver().current_groups().size(), 1u);
    EXPECT_FLOAT_EQ(arriver().current_groups().front().delay, 3.0f);
    arriver().update(1.0f);
    arriver().update(1.0f);
    EXPECT_EQ(arriver().groups_done(), 0);
    arriver().update(1.0f);
    EXPECT_EQ(arriver().groups_done(), 1);

    // The wave's pause stands still while a bug lives.
    const float timer = arriver().wave_timer();
    arriver().update(5.0f);
    EXPECT_FLOAT_EQ(arriver().wave_timer(), timer);
    FarmBugs::of(farm())->bugs().clear();
    arriver().update(0.5f);
    EXPECT_FLOAT_EQ(arriver().wave_timer(), timer - 0.5f);
}

TEST_F(WavesTest, AKeyChangeStopsTheRunningWaveAtOnce) {
    make_waves({""}, "b1;b2;b3");
    arriver().update(0.01f);
    arriver().update(0.01f);
    ASSERT_EQ(FarmBugs::of(farm())->bugs().size(), 1u);
    arriver().set_pests_key("other");
    for (int i = 0; i < 5; ++i)
        arriver().update(0.01f);
    EXPECT_EQ(FarmBugs::of(farm())->bugs().size(), 1u);
    EXPECT_TRUE(arriver().current_groups().empty());

    // An occupied arrival node releases nothing in that frame.
    arriver().set_pests_key("");
    FarmBugs::of(farm())->bugs().clear();
    farm().obstacle_grid().add_rect({0, 0}, 800, 600);
    for (int i = 0; i < 5; ++i)
        arriver().update(1.0f);
    EXPECT_TRUE(FarmBugs::of(farm())->bugs().empty());
    EXPECT_EQ(arriver().current_groups().front().bugs.size(), 3u);
}

TEST_F(WavesTest, ArriverRecordsOfVersionOneAndTwo) {
    // Version 1: the running wave (version 1), the cursor; no pests key.
    const std::string v1 = le32(1) + le32(1) + le32(1) + le32(0) + le32(1) + le32(2) + "b9" +
                           bytes_of<float>(2.5f) + bytes_of<float>(4.0f) + le32(1) + "K" + le32(2);
    arriver().set_pests_key("Z");
    {
        tavik::test::Input in(v1);
        read_bug_arriver(in.stream, arriver());
        ASSERT_TRUE(in.stream.good());
    }
    EXPECT_EQ(arriver().pests_key(), "");
    EXPECT_EQ(arriver().groups_done(), 0);
    EXPECT_EQ(arriver().current_wave_index(), 0);
    EXPECT_EQ(arriver().wave_cursor(), 2);
    EXPECT_EQ(arriver().current_key(), "K");
    EXPECT_FLOAT_EQ(arriver().wave_timer(), 4.0f);
    ASSERT_EQ(arriver().current_groups().size(), 1u);
    EXPECT_EQ(arriver().current_groups().front().bugs, (std::vector<std::string>{"b9"}));
    EXPECT_FLOAT_EQ(arriver().current_groups().front().delay, 2.5f);
    EXPECT_EQ(arriver().waves().size(), 1u); // the waves come from the properties
    EXPECT_EQ(arriver().arrival_points().size(), 2u);

    // Version 2 adds the pests key, the groups done and the wave index.
    arriver().set_pests_key("P");
    tavik::test::Output out;
    write_bug_arriver(out.stream, arriver());
    const std::string v2 = le32(2) + v1.substr(4) + le32(1) + "P" + le32(0) + le32(0);
    EXPECT_EQ(out.bytes(), v2);

    // A count of -3 or beyond the bytes left, or a record cut short, fails.
    const std::string bad_counts[] = {le32(2) + le32(1) + le32(-3), le32(2) + le32(1) + le32(1000)};
    for (const std::string& bytes : bad_counts) {
        tavik::test::Input in(bytes);
        read_bug_arriver(in.stream, arriver());
        EXPECT_TRUE(in.stream.fail());
        EXPECT_TRUE(arriver().current_groups().empty());
    }
    for (std::size_t n = 1; n < v2.size(); n += 7) {
        tavik::test::Input in(v2.substr(0, n));
        read_bug_arriver(in.stream, arriver());
        EXPECT_TRUE(in.stream.fail()) << n;
    }
}

TEST_F(WavesTest, WithCheatsTheArrivalPointsGetPositionSelecters) {
    using namespace tavik::properties;
    const std::string node = kArriver + "/arrive_positions";
    for (bool cheats : {false, true}) {
        tavik::wendle::ConfigFile& app = tavik::wendle::application_config_file();
        app.set_bool("debug/@cheats_enabled", cheats);
        app.init_values();
        make_developer_registries();
        arriver().load();
        for (const char* name : {"pos_1", "pos_2"}) {
            const bool made = std::dynamic_pointer_cast<tavik::wendle::PositionOnWindowPropertyValueSelecter>(
                                  property_value_selecter(node, name)) != nullptr;
            EXPECT_EQ(made, cheats) << name;
        }
        destroy_developer_registries();
        // Cleared and read again: the settings cached from it go back to
        // their defaults for the tests after this one.
        app.clear();
        app.init_values();
    }
}
