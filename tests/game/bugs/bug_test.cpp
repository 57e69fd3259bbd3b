// Bugs: their kinds' defaults, hits, deaths, drops and changes of kind, the
// walker's steps, turns, eating and wandering, the drawing and the records.
#include "bug_fixture.h"
#include "game/bugs/FarmBugs.h"

using namespace bug_test;

TEST_F(BugTest, AKindWithoutDataTakesTheDefaultsAndDiesByHits) {
    add_strips("plain", "hit", 4, 2);
    const auto bug = make_bug("plain", 100, 200);
    EXPECT_FLOAT_EQ(bug->life(), 5.0f);
    EXPECT_FLOAT_EQ(bug->max_life(), 5.0f);
    EXPECT_EQ(bug->speed(), 50);
    EXPECT_EQ(bug->attack(), 1);
    EXPECT_EQ(bug->exp(), 5);
    EXPECT_EQ(bug->obst_radius(), 25);
    EXPECT_EQ(bug->click_radius(), 25);
    EXPECT_EQ(bug->direction(), 2);
    EXPECT_EQ(bug->position(), (tavik::math::Point2<float>{100, 200}));

    bug->hit(2);
    EXPECT_FLOAT_EQ(bug->life(), 3.0f);
    EXPECT_EQ(bug_events_.hits, 1);
    EXPECT_FLOAT_EQ(bug_events_.damage, 2.0f);
    EXPECT_EQ(occurrences(log_text(), "play_sound: data/sounds/bug_hit"), 1);
    EXPECT_FALSE(bug->is_hit_active());
    bug->update(0.01f);
    EXPECT_TRUE(bug->is_hit_active());
    EXPECT_EQ(&bug->current_animation_set(), &bug->animation_set("hit"));

    bug->hit(10);
    EXPECT_EQ(bug->life(), 0.0f);
    EXPECT_TRUE(bug->is_removable());
    bug->hit(1);
    EXPECT_EQ(bug->life(), 0.0f);
    EXPECT_EQ(bug_events_.hits, 2);
}

TEST_F(BugTest, AKilledBugDropsTheItemsTheGameEnablesAndIsErasedNextStep) {
    game_->set_bug_item_count("a", 1);
    game_->set_bug_item_count("c", 2);
    auto bug = make_bug("loot", 300.4f, 300.6f);
    EXPECT_EQ(bug->items(), (std::vector<std::string>{"a", "b", "c"}));
    FarmBugs::of(*field_)->bugs().push_back(bug);
    bug->hit(10);
    ASSERT_EQ(field_->dropped_items().size(), 2u);
    std::vector<std::string> ids;
    for (const auto& [id, item] : field_->dropped_items())
        ids.push_back(item->id());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "c"}));
    // Both fly from the bug's position rounded half up.
    ASSERT_EQ(field_->controllers().size(), 2u);
    for (const auto& c : field_->controllers())
        EXPECT_EQ(static_cast<DropBugItemController&>(*c).position(), (Point{300, 301}));

    const std::weak_ptr<Bug> gone = bug;
    bug.reset();
    field_->simulate(0.1f);
    EXPECT_TRUE(FarmBugs::of(*field_)->bugs().empty());
    EXPECT_TRUE(gone.expired());
    // The dead bug's mark went with it; the items keep theirs.
    EXPECT_EQ(marks(), 2);
}

TEST_F(BugTest, AKindWithASuccessorPlaysItsHitThenItsChangeThenBecomesTheSuccessor) {
    add_strips("A", "hit", 4, 2);
    add_strips("A", "reincorn", 4, 2);
    game_->set_bug_item_count("a", 1);
    const auto bug = make_bug("A", 300, 300);
    bug->hit(100);
    EXPECT_EQ(bug->life(), 0.0f);
    EXPECT_FALSE(bug->is_removable());
    EXPECT_TRUE(field_->dropped_items().empty());

    bug->update(0.3f);
    EXPECT_EQ(&bug->current_animation_set(), &bug->animation_set("hit"));
    bug->update(0.3f); // the hit animation has run out
    EXPECT_FALSE(bug->is_hit_active());
    EXPECT_EQ(&bug->current_animation_set(), &bug->animation_set("reincorn"));
    EXPECT_FALSE(bug->is_removable());
    bug->update(0.3f);
    EXPECT_EQ(bug->name(), "A");
    EXPECT_EQ(occurrences(log_text(), "data/sounds/bug_changing"), 0);
    bug->update(0.3f); // the change animation has run out
    EXPECT_EQ(occurrences(log_text(), "play_sound: data/sounds/bug_changing (looping: 0"), 1);
    EXPECT_EQ(bug->name(), "B");
    EXPECT_FLOAT_EQ(bug->life(), 7.0f);
    EXPECT_EQ(bug->exp(), 3 + 5);
    EXPECT_EQ(bug->speed(), 20);
    EXPECT_TRUE(bug->animation_set("reincorn").empty());
    EXPECT_EQ(bug->position(), (tavik::math::Point2<float>{300, 300}));
    EXPECT_TRUE(field_->dropped_items().empty());
    EXPECT_FALSE(bug->is_removable());
}

TEST_F(BugTest, TheTutorialIsQueuedThreeSecondsAfterTheBugIsMade) {
    const auto bug = make_bug("plain", 410.5f, 120.4f, &farm());
    const auto& queued = game_->tutorials().queued();
    bug->update(2.9f);
    EXPECT_EQ(queued.count("farm_location_1"), 0u);
    bug->update(0.2f);
    ASSERT_EQ(queued.count("farm_location_1"), 1u);
    EXPECT_EQ(queued.at("farm_location_1"), (std::list<std::string>{"bug"}));
    // Anchored where the bug stands then, rounded half up.
    EXPECT_EQ(game_->tutorials().anchors().at("farm_location_1").at("bug"),
              (Point{static_cast<int>(bug->position().x + 0.5f),
                     static_cast<int>(bug->position().y + 0.5f)}));
    bug->update(5.0f);
    EXPECT_EQ(queued.at("farm_location_1").size(), 1u);
}

TEST_F(BugTest, TheWalkerPassesNodesWithTheRemainingStepAndEatsAtTheBed) {
    // Row 20 (y 300) is the only way between columns 4 and 13; the bed at
    // node (4, 20) is free only on its right.
    grid().add_rect({100, 285}, 225, 0);
    grid().add_rect({100, 315}, 225, 0);
    const auto rose = add_planted_ridge({100, 300}, "rose");
    const float life = rose->life();
    const auto bug = make_bug("runner", 300, 300);

    bug->update(1.0f);
    // Its own node, then (11, 20), then exactly onto (10, 20), which stays
    // first in the path.
    EXPECT_EQ(bug->position(), (tavik::math::Point2<float>{250, 300}));
    ASSERT_FALSE(bug->path().empty());
    EXPECT_EQ(bug->path().front(), (WayMap::NodeIndex{10, 20}));
    EXPECT_EQ(bug->path().back(), (WayMap::NodeIndex{5, 20}));
    EXPECT_EQ(bug->direction(), kLeft);
    EXPECT_EQ(marks(), 1);

    bug->update(1.0f); // (10, 20) leaves the path with no distance, then two more
    EXPECT_EQ(bug->position(), (tavik::math::Point2<float>{200, 300}));
    bug->update(2.0f);
    EXPECT_EQ(bug->position(), (tavik::math::Point2<float>{125, 300}));
    EXPECT_TRUE(bug->walker().is_eating());
    EXPECT_EQ(bug->direction(), kLeft);
    EXPECT_EQ(&bug->current_animation_set(), &bug->animation_set("eat"));

    bug->update(0.5f);
    EXPECT_FLOAT_EQ(rose->life(), life - 0.5f);
    bug->update(0.25f);
    EXPECT_FLOAT_EQ(rose->life(), life - 0.75f);
    EXPECT_EQ(occurrences(log_text(), "play_sound: data/sounds/bug_attack (looping: 1"), 1);
    EXPECT_EQ(occurrences(log_text(), "stop_sound"), 0);

    while (!rose->is_dead())
        bug->update(1.0f);
    EXPECT_FALSE(bug->walker().is_eating());
    EXPECT_EQ(bug->walker().target(), nullptr);
    field_->ridges().front()->remove_vegetation(); // as the farm's step does
    bug->update(0.01f);
    EXPECT_EQ(occurrences(log_text(), "stop_sound"), 1);
    ASSERT_FALSE(bug->path().empty());
    EXPECT_GE(bug->path().back().cx, 8);
    EXPECT_EQ(marks(), 1);
}

TEST_F(BugTest, ABlockedNodeAheadStopsTheBugAtTheNodeItReached) {
    grid().add_rect({100, 285}, 225, 0);
    grid().add_rect({100, 315}, 225, 0);
    add_planted_ridge({100, 300}, "rose");
    const auto bug = make_bug("runner", 300, 300);
    bug->update(0.1f);
    ASSERT_EQ(bug->path().back(), (WayMap::NodeIndex{5, 20}));
    grid().add_rect({250, 300}, 0, 0); // node (10, 20) fills up
    bug->update(1.0f);
    EXPECT_EQ(bug->position(), (tavik::math::Point2<float>{275, 300}));
    EXPECT_TRUE(bug->path().empty());
    EXPECT_EQ(bug->walker().target(), nullptr);
    EXPECT_EQ(marks(), 1);
}

TEST_F(BugTest, FacingLeftDownTheBugDrawsTheRightDownPictureMirrored) {
    // Only row 20 and node (8, 19) are free: the way from (8, 19) to the bed
    // starts down to the left.
    grid().add_rect({0, 0}, 800, 299);
    grid().add_rect({0, 301}, 800, 299);
    grid().remove_rect({199, 284}, 2, 2);
    add_planted_ridge({100, 300}, "rose");
    add_strips("runner", "move", 4, 2);
    const auto bug = make_bug("runner", 200, 285);
    bug->update(0.1f);
    ASSERT_EQ(bug->direction(), kLeftDown);
    EXPECT_EQ(bug->draw_order(), static_cast<int>(bug->position().y) + 1);

    auto screen = solid_image(400, 400, 0);
    Velk::Graphics g(screen.get());
    bug->draw(&g);
    // The 4 x 2 frame centred on the walker, placed at the nearest pixel.
    const int left = static_cast<int>(bug->position().x - 2 + 0.5f);
    const int top = static_cast<int>(bug->position().y - 1 + 0.5f);
    EXPECT_TRUE(near(tavik::test::pixel(*screen, left, top), 0xFF0000FFu));
    EXPECT_TRUE(near(tavik::test::pixel(*screen, left + 3, top + 1), 0xFFFF0000u));
}

TEST_F(BugTest, WanderingStaysPutAndKeepsItsMarkWhenNoNodeIsReachable) {
    // Everything from column 8 on is blocked.
    grid().add_rect({200, 0}, 600, 600);
    const auto bug = make_bug("runner", 50, 300);
    for (int i = 0; i < 3; ++i) {
        bug->update(0.5f);
        EXPECT_TRUE(bug->path().empty());
        EXPECT_EQ(bug->position(), (tavik::math::Point2<float>{50, 300}));
        EXPECT_EQ(marks(), 1);
        EXPECT_EQ(grid().counter(2, 20), 1);
    }
    // A grid of 8 columns has no node to wander to and divides by nothing.
    grid().resize(175, 600, 25, 15);
    ASSERT_EQ(grid().columns(), 8);
    bug->update(0.5f);
    EXPECT_TRUE(bug->path().empty());
    EXPECT_EQ(marks(), 1);
}

TEST_F(BugTest, BugRecordsKeepTheLifeAndDropTheStoredMark) {
    const auto bug = make_bug("B", 300.25f, 150.5f);
    bug->hit(2.5f);
    tavik::test::Output out;
    write_bug(out.stream, *bug);
    EXPECT_EQ(out.bytes(), tavik::test::le32(0) + tavik::test::le32(1) + "B" +
                               tavik::test::bytes_of<float>(4.5f) + tavik::test::le32(0) +
                               tavik::test::bytes_of<float>(300.25f) +
                               tavik::test::bytes_of<float>(150.5f) +
                               tavik::test::le32(bug->walker().mark_id()));

    // The node the bug stood on is taken meanwhile: the read bug moves to the
    // free node nearest an arrival point on its first update.
    const int before = marks();
    Bug back(field_.get());
    {
        tavik::test::Input in(out.bytes());
        read_bug(in.stream, back);
        ASSERT_TRUE(in.stream.good());
    }
    EXPECT_EQ(back.name(), "B");
    EXPECT_FLOAT_EQ(back.life(), 4.5f);
    EXPECT_FLOAT_EQ(back.max_life(), 7.0f);
    EXPECT_EQ(back.walker().mark_id(), -1);
    EXPECT_EQ(marks(), before);
    back.update(0.01f);
    EXPECT_NE(back.position(), bug->position());
    EXPECT_EQ(marks(), before + 1);
    EXPECT_NE(back.walker().mark_id(), bug->walker().mark_id());

    // Cut short anywhere, the record fails the stream.
    for (std::size_t n : {0u, 3u, 8u, 20u, 27u}) {
        Bug cut(field_.get());
        tavik::test::Input in(out.bytes().substr(0, n));
        read_bug(in.stream, cut);
        EXPECT_TRUE(in.stream.fail()) << n;
    }
}
