/*
 * Raises bug deaths through a game's events and checks how SkillEvents turns them into skill
 * amounts, then how that state is written and read back. Deaths work through a queue of steps kept
 * under a key such as "attack_specific_beetle"; a finished step leaves its amount in pending, and
 * take_pending hands the amounts over. The later tests read hand-built records, including ones
 * whose counts are too large.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "game/bugs/Bug.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/items/Skills.h"
#include "game/session/Game.h"
#include "game/session/record_bytes.h"
#include "game/session/SkillEvents.h"
#include "game/shell/Factories.h"
#include "t/Stream.h"

using tavik::quorvanel::Bug;
using tavik::quorvanel::Game;
using tavik::quorvanel::game_makers;
using tavik::quorvanel::SkillEvents;

namespace {

using Amounts = std::map<std::string, float>;
using qv_test::f32;
using qv_test::le32;
using qv_test::str;

std::string write_record(const SkillEvents& events) {
    return qv_test::record_of(tavik::quorvanel::write_skill_events, events);
}

// The mask stays 0 for records that should read well; the test of oversized counts passes
// program_mask and expects the failure as an exception.
void read_record(const std::string& record, SkillEvents& events, uint32_t mask = 0) {
    qv_test::read_from(tavik::quorvanel::read_skill_events, record, events, mask);
}

class SkillEventsTest : public ::testing::Test {
protected:
    SkillEventsTest()
        : farm_(game_.farm("location_1")), beetle_("beetle", {10, 20}, farm_.get()),
          mole_("mole", {0, 0}, farm_.get()) {
        game_.skill_events().load();
    }

    void die(Bug& bug, int times = 1) {
        for (int i = 0; i < times; ++i)
            game_.events().on_bug_die(&bug);
    }

    // Declaration order matters: farm_ is taken from game_, and both bugs are built with the raw
    // pointer from farm_.
    Game game_{game_makers()};
    std::shared_ptr<tavik::quorvanel::Farm> farm_;
    Bug beetle_;
    Bug mole_;
};

} // namespace

TEST_F(SkillEventsTest, BugDeathsGrantTheTemplateStepUntilTheLimit) {
    SkillEvents& events = game_.skill_events();
    // The "untouched" entry shows both outcomes: with nothing pending the map is left alone, and a
    // later successful take replaces its contents instead of adding to them.
    Amounts taken{{"untouched", 7.0f}};
    EXPECT_FALSE(events.take_pending(taken));
    EXPECT_EQ(taken, (Amounts{{"untouched", 7.0f}}));

    die(beetle_, 2);
    EXPECT_EQ(events.events().count("attack_specific_beetle"), 0u); // queue used up
    EXPECT_TRUE(events.take_pending(taken));
    EXPECT_EQ(taken, (Amounts{{"attack_specific_beetle", 0.05f}}));
    EXPECT_TRUE(events.pending().empty());

    die(beetle_); // a fresh copy of the template
    ASSERT_EQ(events.events().count("attack_specific_beetle"), 1u);
    EXPECT_EQ(events.events().at("attack_specific_beetle").front().count, 1.0f);
    die(beetle_);
    EXPECT_EQ(events.pending(), (Amounts{{"attack_specific_beetle", 0.05f}}));

    // Applied twice the skill reaches its limit (0.1): no more counting.
    for (int i = 0; i < 2; ++i)
        game_.skills().apply_delta("attack_specific_beetle", 0.05f);
    EXPECT_TRUE(game_.skills().limit_reached("attack_specific_beetle"));
    // Empties the 0.05 still pending from before the limit, so the check below sees only what the
    // three new deaths add.
    events.take_pending(taken);
    die(beetle_, 3);
    EXPECT_TRUE(events.pending().empty());
    EXPECT_EQ(events.events().count("attack_specific_beetle"), 0u);
}

TEST_F(SkillEventsTest, StepsWithoutCountGrantAtOnceAndSeveralIncrementsAddUp) {
    SkillEvents& events = game_.skill_events();
    ASSERT_EQ(events.events().at("attack_specific_mole").size(), 2u);
    die(mole_); // first step: no "value", no increments
    EXPECT_EQ(events.pending(), (Amounts{{"attack_specific_mole", 0.0f}}));
    die(mole_); // value 0 with one, two: their sum under the event's own key
    EXPECT_FLOAT_EQ(events.pending().at("attack_specific_mole"), 0.03f);
    EXPECT_EQ(events.pending().size(), 1u);
    EXPECT_EQ(events.events().count("attack_specific_mole"), 0u);
    // A bug without a farm counts nothing.
    Bug stray("beetle", {0, 0}, nullptr);
    game_.events().on_bug_die(&stray);
    // No other beetle died in this test, so a queue under this key could only come from the stray.
    EXPECT_EQ(events.events().count("attack_specific_beetle"), 0u);
    // Nor does a plant on no ridge.
    const std::size_t keys = events.events().size();
    tavik::quorvanel::Vegetation plant;
    game_.events().on_product_harvest(&plant, nullptr);
    EXPECT_EQ(events.events().size(), keys);
    EXPECT_EQ(events.pending().size(), 1u);
}

TEST_F(SkillEventsTest, RecordKeepsPendingAndQueues) {
    SkillEvents& events = game_.skill_events();
    // Two deaths finish the step and leave 0.05 pending, and the third starts a new queue, so both
    // parts of the record have content.
    die(beetle_, 3);
    const std::string record = write_record(events);
    SkillEvents read;
    read_record(record, read);
    EXPECT_EQ(read.pending(), events.pending());
    // Equal sizes together with at(), which throws on a missing key, prove that both hold the same
    // keys.
    ASSERT_EQ(read.events().size(), events.events().size());
    for (const auto& [key, queue] : events.events()) {
        ASSERT_EQ(read.events().at(key).size(), queue.size()) << key;
        EXPECT_EQ(read.events().at(key).front().count, queue.front().count) << key;
        EXPECT_EQ(read.events().at(key).front().deltas, queue.front().deltas) << key;
    }
    EXPECT_EQ(write_record(read), record);
}

TEST_F(SkillEventsTest, QueueCountMarkerAndCountsBeyondTheRecord) {
    // One step with count 2 and a single increment, "a" of 0.5. In the record below, -2 stands
    // before the real number of steps, 1.
    const std::string step = le32(0) + f32(2.0f) + le32(1) + str("a") + f32(0.5f);
    SkillEvents read;
    read_record(le32(0) + le32(0) + le32(1) + str("k") + le32(-2) + le32(1) + step, read);
    ASSERT_EQ(read.events().count("k"), 1u);
    ASSERT_EQ(read.events().at("k").size(), 1u);
    EXPECT_EQ(read.events().at("k").front().count, 2.0f);
    EXPECT_EQ(read.events().at("k").front().deltas, (Amounts{{"a", 0.5f}}));

    // Each record ends its valid start with a count its bytes cannot fill: a billion pending
    // amounts, two billion steps after the -2 marker, then 300 million increments in a step whose
    // queue count is written without the marker.
    for (const std::string& record :
         {le32(0) + le32(1000000000),
          le32(0) + le32(0) + le32(1) + str("k") + le32(-2) + le32(2000000000) + step,
          le32(0) + le32(0) + le32(1) + str("k") + le32(1) + le32(0) + f32(1.0f) +
              le32(300000000)}) {
        SkillEvents bad;
        EXPECT_THROW(read_record(record, bad, tavik::io::Stream::program_mask), tavik::io::Failure);
    }
}
