/*
 * Checks how TutorialManager queues tutorial ids under keys, opens them as popup screens for the
 * session's current user, and saves its state. Queueing needs no session; show_next takes a key's
 * queue, drops the ids the user has seen and opens the first new one, while show opens a given id
 * directly. The opened screen is held as current and blocks further ones until a show_next call
 * releases it. What was seen is kept by the user, while queues and anchors go into the record.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/screens/TutorialScreen.h"
#include "game/session/GameSession.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/session/record_bytes.h"
#include "game/session/TutorialManager.h"
#include "game/shell/Factories.h"
#include "game/shell/AppSessionScreens.h"
#include "support/test_app.h"
#include "t/Stream.h"
#include "wendle/App.h"
#include "wendle/screens/WidgetScreenSystem.h"

using tavik::math::Point2;
using tavik::quorvanel::GameSession;
using tavik::quorvanel::TutorialManager;
using tavik::quorvanel::TutorialScreen;
using tavik::quorvanel::User;

using qv_test::le32;

namespace {

class Tutorials : public ::testing::Test {
protected:
    Tutorials()
        : session_(app_, tavik::quorvanel::game_makers(), std::make_unique<tavik::quorvanel::AppSessionScreens>()),
          user_(std::make_shared<User>("Ann", "0")) {
        session_.set_user(user_);
    }

    // The stack once the queued commands are applied.
    const std::vector<std::shared_ptr<tavik::screens::Screen>>& stacked_screens() {
        app_.screen_system()->calculate();
        return app_.screen_system()->screens();
    }

    // Declared before session_, whose constructor takes the app, so the app is also destroyed
    // after the session.
    qv_test::LayerApp app_;
    GameSession session_;
    // Shared with the session, so marks set here steer what opens, and ids marked by an opening
    // can be read back here.
    std::shared_ptr<User> user_;
    TutorialManager tutorials_;
};

} // namespace

// Uniqueness holds within one key only: the second "a" is refused under "farm_location_1" but
// accepted under "global_map", and the refusal leaves the order a, b unchanged.
TEST_F(Tutorials, QueueKeepsEachIdOncePerKey) {
    EXPECT_TRUE(tutorials_.queue("farm_location_1", "a"));
    EXPECT_TRUE(tutorials_.queue("farm_location_1", "b"));
    EXPECT_FALSE(tutorials_.queue("farm_location_1", "a"));
    EXPECT_TRUE(tutorials_.queue("global_map", "a"));
    EXPECT_EQ(tutorials_.queued().at("farm_location_1"), (std::list<std::string>{"a", "b"}));
}

TEST_F(Tutorials, ShowNextSkipsSeenIdsAndShowsTheFirstNewOneAnchored) {
    tutorials_.queue("farm_location_1", "a");
    tutorials_.queue("farm_location_1", "b");
    tutorials_.set_anchor("farm_location_1", "b", {120, 45});
    // Marked after queueing, which shows that seen ids are sorted out when a tutorial is due, not
    // when it is queued.
    user_->mark_shown("a");

    EXPECT_TRUE(tutorials_.show_next(session_, "farm_location_1"));
    const auto shown = std::dynamic_pointer_cast<TutorialScreen>(tutorials_.current());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->id(), "b");
    EXPECT_TRUE(shown->anchored());
    EXPECT_EQ(shown->anchor(), (Point2<int>{120, 45}));
    EXPECT_TRUE(user_->was_shown("b"));
    // Both ids are used up, "a" by being skipped and "b" by being shown, and the emptied key goes
    // with them.
    EXPECT_EQ(tutorials_.queued().count("farm_location_1"), 0u);
    ASSERT_EQ(stacked_screens().size(), 1u);
    EXPECT_EQ(stacked_screens()[0]->is_popup(), true);
    EXPECT_EQ(stacked_screens()[0], tutorials_.current());
    EXPECT_EQ(tutorials_.current()->screen_system(), app_.screen_system());

    // Held: nothing else opens, even a new id.
    EXPECT_FALSE(tutorials_.show(session_, "", "c"));
    // A refused id must not count as seen, or the show call for "c" further down could not open
    // it.
    EXPECT_FALSE(user_->was_shown("c"));
    EXPECT_EQ(stacked_screens().size(), 1u);

    // The next frame's show_next releases it; seen ids never open again.
    tutorials_.queue("global_map", "b");
    // The call releases the held screen but still returns false, because the only id queued here,
    // "b", was already seen; that id and its key are dropped.
    EXPECT_FALSE(tutorials_.show_next(session_, "global_map"));
    EXPECT_FALSE(tutorials_.current());
    EXPECT_TRUE(tutorials_.queued().empty());
    EXPECT_FALSE(tutorials_.show_next(session_, "unknown"));

    // Opens without being queued, now that nothing is held. No anchor was set for "c" under this
    // key, so the screen has none.
    EXPECT_TRUE(tutorials_.show(session_, "global_map", "c"));
    const auto unanchored = std::dynamic_pointer_cast<TutorialScreen>(tutorials_.current());
    ASSERT_TRUE(unanchored);
    EXPECT_FALSE(unanchored->anchored());
}

// A lesson queued together shows as one box: the first unseen id with the
// unseen ids after it as its pages; the queue is then empty. The ids of a
// lesson queued apart from it (another id between) stay tutorials of their own.
TEST_F(Tutorials, ALessonShowsAsOneBoxWithItsUnseenPages) {
    tutorials_.queue_lesson("bouquets", {"a", "b", "c", "d"});
    tutorials_.queue("bouquets", "e");
    user_->mark_shown("a");
    user_->mark_shown("c");
    EXPECT_EQ(tutorials_.queued().at("bouquets"), (std::list<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_TRUE(tutorials_.show_next(session_, "bouquets"));
    const auto shown = std::dynamic_pointer_cast<TutorialScreen>(tutorials_.current());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->id(), "b");
    EXPECT_EQ(shown->pages(), (std::vector<std::string>{"d"}));
    // Opening marks only the first page's id; "d" is already out of the queue but not yet seen.
    EXPECT_FALSE(user_->was_shown("d")) << "seen when its page turns";
    EXPECT_EQ(tutorials_.queued().at("bouquets"), (std::list<std::string>{"e"}));
    app_.screen_system()->clear();
}

TEST_F(Tutorials, NoCurrentPlayerShowsNothingAndChangesNothing) {
    // Takes away the user the fixture set. The id can still be queued, but both ways of showing
    // must return false and open no screen.
    session_.set_user(nullptr);
    tutorials_.queue("bouquets", "a");
    EXPECT_FALSE(tutorials_.show(session_, "bouquets", "a"));
    EXPECT_FALSE(tutorials_.show_next(session_, "bouquets"));
    EXPECT_FALSE(tutorials_.current());
    EXPECT_TRUE(stacked_screens().empty());
}

TEST_F(Tutorials, RecordKeepsQueuesAndAnchorsButNoHeldTutorial) {
    tutorials_.queue("town_location_1", "town_talker");
    tutorials_.queue("town_location_1", "trader");
    tutorials_.queue("bouquets", "box");
    tutorials_.set_anchor("town_location_1", "trader", {-3, 700});
    tutorials_.set_anchor("global_map", "map", {1, 2});
    // Leaves a tutorial held while the record is written.
    tutorials_.show(session_, "", "other");

    const std::string record = qv_test::record_of(tavik::quorvanel::write_tutorials, tutorials_);
    // Three 32-bit values make the 12 bytes; the last is the length of "bouquets", which is
    // written first although it was queued last.
    EXPECT_EQ(record.substr(0, 12), le32(0) + le32(2) + le32(8)); // version, 2 keys, "bouquets"

    TutorialManager read;
    // The reading manager starts with a queue and a held tutorial of its own, so the checks below
    // prove that reading replaces the old state instead of adding to it.
    read.queue("stale", "x");
    tutorials_.show_next(session_, "nothing"); // releases the held one
    read.show(session_, "", "fresh");
    ASSERT_TRUE(read.current());
    qv_test::read_from(tavik::quorvanel::read_tutorials, record, read);
    EXPECT_FALSE(read.current());
    EXPECT_EQ(read.queued(), tutorials_.queued());
    EXPECT_EQ(read.anchors(), tutorials_.anchors());
}

TEST_F(Tutorials, CountsBeyondTheRecordFailTheStream) {
    // The oversized counts are, in turn, the keys of the queues, the ids of queue "k" after the -2
    // marker, and the anchors under "k", where no marker precedes the count.
    for (const std::string& record :
         {le32(0) + le32(900000000), le32(0) + le32(1) + le32(1) + "k" + le32(-2) + le32(700000000),
          le32(0) + le32(0) + le32(1) + le32(1) + "k" + le32(400000000)}) {
        TutorialManager read;
        EXPECT_THROW(qv_test::read_from(tavik::quorvanel::read_tutorials, record, read,
                                        tavik::io::Stream::program_mask),
                     tavik::io::Failure);
    }
}
