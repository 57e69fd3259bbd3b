// The helper character: its choice of work by chance and skill, whistles and
// select clicks on a test clock, walking, its record, and its tasks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/bugs/Bug.h"
#include "game/bugs/FarmBugs.h"
#include "game/bugs/Helper.h"
#include "game/bugs/HelperTarget.h"
#include "game/farm/crops/FlyingProduct.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/farm_play_fixture.h"
#include "game/farm/visuals/Controller.h"
#include "game/items/Skills.h"
#include "game/session/record_bytes.h"
#include "platform/system/random.h"

using tavik::quorvanel::Bug;
using tavik::quorvanel::Farm;
using tavik::quorvanel::FarmBugs;
using tavik::quorvanel::FlyingProduct;
using tavik::quorvanel::Helper;
using tavik::quorvanel::HelperTarget;
using tavik::quorvanel::HelperTargetWalk;
using tavik::quorvanel::Product;
using tavik::quorvanel::Vegetation;
using tavik::quorvanel::WayMap;
using PointF = tavik::math::Point2<float>;

namespace {

// One installed ridge centred near (300, 300); a plant kind that gets hungry
// 5 seconds into its 10-second period.
const char* const kCommon = R"(<locations><field_farm><farm><ridges>
  <at_start ridges_count="1"><ridge_1 position="275, 275" dimensions="50, 50"/></at_start>
  <not_installed ridges_count="0"/></ridges></farm></field_farm></locations>)";
// The carrot's short hunger period gives pour work within seconds. The bush's period of 100 s
// keeps it from turning hungry during the gathering test, so that only its products attract the
// helper there.
const char* const kVegetation = R"(<vegetations><carrot hunger_min="10" hunger_max="10"/>
  <bush hunger_min="100" hunger_max="100"><nodes nodes_count="3"><node_1 offset="0; -20"/>
    <node_2 offset="10; -20"/><node_3 offset="20; -20"/></nodes>
    <products available_products="1"><product_1 product="berry"/></products></bush>
</vegetations>)";

// The text goes into the helper element as it stands, so it must be whole attributes such as
// speed="40". An empty text leaves the helper on its defaults.
std::string helper_properties(const std::string& extra) {
    return "<common><helper " + extra + "/></common>";
}

} // namespace

// farm_ only points to the farm that make_farm() returned, while helper_ is shared with the game.
// Both stay null until start() has run, so a test calls it before anything else.
class HelperTest : public FarmPlayTest {
protected:
    void start(const std::string& helper_values = {}) {
        // The properties are installed before the farm and the helper are made, so both are built
        // with this test's values.
        properties(kCommon, helper_properties(helper_values),
                   R"(<products><berry exp="4"/></products>)",
                   R"(<bugs><beetle life="10"/></bugs>)", kVegetation);
        farm_ = &make_farm();
        helper_ = std::make_shared<Helper>();
        game_->set_helper(helper_);
    }

    tavik::quorvanel::Ridge& ridge() { return *farm_->ridges().front(); }
    PointF ridge_point() {
        const auto p = ridge().position();
        return {static_cast<float>(p.x), static_cast<float>(p.y)};
    }

    // A hungry plant on the ridge.
    std::shared_ptr<Vegetation> hungry_plant() {
        // The ridge and the plant are linked both ways. The two steps add up to 6.5 s, past the 5
        // s at which the carrot turns hungry and short of the end of its 10 s period.
        auto plant = std::make_shared<Vegetation>();
        plant->reset_to("carrot");
        ridge().set_vegetation(plant);
        plant->set_ridge(&ridge());
        plant->update(0.5f);
        plant->update(6.0f);
        EXPECT_TRUE(plant->is_hungry());
        return plant;
    }

    // The bug goes straight into the farm's list without init(). A test that strikes it or lets
    // the farm run calls init() itself.
    std::shared_ptr<Bug> bug_at(const PointF& p) {
        auto bug = std::make_shared<Bug>("beetle", p, farm_);
        FarmBugs::of(*farm_)->bugs().push_back(bug);
        return bug;
    }

    // The product is laid on the field without a plant having grown it. The returned pointer is
    // the one handed to the flying product, so a test can watch is_gathered() on it.
    std::shared_ptr<Product> lying_product_at(const PointF& p) {
        auto product = std::make_shared<Product>();
        product->reset_to("berry");
        product->set_position({static_cast<int>(p.x), static_cast<int>(p.y)});
        Vegetation kind;
        kind.reset_to("carrot");
        FlyingProduct lying(-1, nullptr, product, kind);
        lying.set_position(p);
        farm_->add_flying_product(lying);
        return product;
    }

    // Levels of the option "helper_pour" taken.
    void take_helper_pour_levels(int n) {
        // The choices are built again before each level, because taking an option changes what the
        // skills offer next. at() throws if "helper_pour" is not offered. With n = 0 only the
        // check runs, which proves that no level is taken.
        std::map<std::string, tavik::quorvanel::SkillChoice> choices;
        for (int i = 0; i < n; ++i) {
            game_->skills().build_choices(choices);
            game_->skills().apply_option(choices.at("helper_pour"));
        }
        ASSERT_EQ(game_->skills().taken_count("helper_pour"), n);
    }

    // Moves the test clock alone. The helper's waits advance by the dt given to update(), so this
    // must not end them.
    void advance_ms(int64_t ms) { clock_.ms += ms; }

    // Counts the marks of helpers and lying products alike. A product put down by
    // lying_product_at() adds none until the farm is reloaded.
    int marks() const {
        return static_cast<int>(farm_->obstacle_grid().dynamic_obstacles().size());
    }

    Farm* farm_ = nullptr;
    std::shared_ptr<Helper> helper_;
};

TEST_F(HelperTest, PropertiesGiveDefaultsAndFollowChanges) {
    start();
    EXPECT_EQ(helper_->speed(), 100);
    EXPECT_EQ(helper_->radius(), 25);
    EXPECT_FLOAT_EQ(helper_->attack_range(), 75.0f);
    EXPECT_EQ(helper_->click_radius(), 25);
    EXPECT_EQ(helper_->icon_offset(), (tavik::math::Point2<int>{3, -47}));
    EXPECT_EQ(helper_->direction(), 1);
    // The helper is not built again here: the new speed must reach the existing object through its
    // property.
    set_property(tavik::wendle::kLangPropertyManagerId, "root/common/helper", "speed", "40");
    EXPECT_EQ(helper_->speed(), 40);
    EXPECT_EQ(helper_->draw_order(), 10000);
}

TEST_F(HelperTest, APourTaskIsTakenWithChanceFourTenthsAtLevelThree) {
    start();
    take_helper_pour_levels(3);
    hungry_plant();
    helper_->enter_farm(farm_);
    int taken = 0;
    // Gives 61 seeds, from 1 to 6000001 in steps of 100000. At a chance of 0.4 about 24 of them
    // should take the task, and the bounds of 10 and 40 below leave wide room around that.
    for (uint32_t seed = 1; seed <= 6000001; seed += 100000) {
        platform::srand(seed);
        const double r = platform::rand() / 32767.0;
        // Seeding again makes the selector draw the same number as the test just did, so r
        // predicts its decision. A second draw made before the decision would break this match.
        platform::srand(seed);
        helper_->task_selector().choose_target();
        const bool pour = helper_->task_selector().current_kind() == tavik::quorvanel::kHelperPour;
        // The comparison is strict: a draw of exactly 0.4 does not take the task. The hungry plant
        // is the only work on the farm, so one draw settles each choice.
        EXPECT_EQ(pour, r < 0.4) << "seed " << seed << " r " << r;
        taken += pour ? 1 : 0;
    }
    EXPECT_GT(taken, 10);
    EXPECT_LT(taken, 40);
}

TEST_F(HelperTest, TheSameSeedMakesTheSameChoices) {
    start(R"(start_skill_prob="0.3")");
    // Each run on a fresh game whose plant and bug may each be taken on.
    auto run = [this] {
        helper_.reset();
        farm_ = &make_farm();
        helper_ = std::make_shared<Helper>();
        game_->set_helper(helper_);
        hungry_plant();
        bug_at({600, 450})->init();
        // Seeded after the plant and the bug are set up, so draws made during setup cannot shift
        // the sequence, and before enter_farm(), so that entering is covered by the seed too.
        platform::srand(99);
        helper_->enter_farm(farm_);
        std::vector<int> kinds;
        // 60 steps of 0.25 s make 15 s of play. The kind and the x position in whole pixels are
        // recorded after each step, so a different route shows up as well as a different choice.
        for (int i = 0; i < 60; ++i) {
            helper_->update(0.25f);
            kinds.push_back(helper_->task_selector().current_kind());
            kinds.push_back(static_cast<int>(helper_->position().x));
        }
        return kinds;
    };
    const std::vector<int> first = run();
    EXPECT_EQ(first, run());
    EXPECT_NE(std::count(first.begin(), first.end(), 1) + std::count(first.begin(), first.end(), 2),
              0);
}

TEST_F(HelperTest, AtEqualChancesTheNearestIsTriedFirstThenProductPourBug) {
    // A probability of 2 lies above every draw, so each candidate tried is taken and only the
    // order of trying decides the result.
    start(R"(start_skill_prob="2")");
    helper_->enter_farm(farm_);
    hungry_plant();
    const PointF at = ridge_point();
    // The helper, the plant, the product and the bug all share one point. Every distance is 0,
    // which leaves the order of the kinds to decide.
    helper_->set_position(at);
    lying_product_at({at.x, at.y});
    bug_at({at.x, at.y});
    helper_->task_selector().choose_target();
    EXPECT_EQ(helper_->task_selector().current_kind(), tavik::quorvanel::kHelperProduct);

    // The bug alone nearest: taken first.
    farm_->flying_products().clear();
    FarmBugs::of(*farm_)->bugs().clear();
    bug_at({at.x + 10, at.y});
    // The bug is now 10 px away and the plant 20 px, so distance outweighs the rule that puts
    // pouring before attacking.
    helper_->set_position({at.x + 20, at.y});
    helper_->task_selector().choose_target();
    EXPECT_EQ(helper_->task_selector().current_kind(), tavik::quorvanel::kHelperAttack);
    // Equal distances: pour before bug.
    FarmBugs::of(*farm_)->bugs().clear();
    // With the helper still at at.x + 20, the plant lies 20 px to its left and the bug 20 px to
    // its right.
    bug_at({at.x + 40, at.y});
    helper_->task_selector().choose_target();
    EXPECT_EQ(helper_->task_selector().current_kind(), tavik::quorvanel::kHelperPour);
}

TEST_F(HelperTest, WhistleAndSelectOnTheClock) {
    start();
    helper_->enter_farm(farm_);
    EXPECT_FALSE(helper_->can_whistle()); // within a second of its creation
    EXPECT_FALSE(helper_->can_select());
    helper_->update(1.0f);
    EXPECT_FALSE(helper_->can_whistle()); // exactly 1.0
    // Brings the total to 1.6 s. The check at exactly 1.0 s shows that the limit itself still
    // counts as too early.
    helper_->update(0.6f);
    EXPECT_TRUE(helper_->can_whistle());
    EXPECT_TRUE(helper_->can_select());

    // Gathering: a lying product and a hungry plant, the product nearer.
    hungry_plant();
    const PointF at = ridge_point();
    // The product lies 30 px from the helper and the plant 200 px, so the product is tried first
    // as long as its kind is not excluded.
    helper_->set_position({at.x + 200, at.y});
    lying_product_at({at.x + 200, at.y + 30});
    take_helper_pour_levels(0);
    // Fixes the draws that follow, since this test starts with the default chances and not with
    // certain ones.
    platform::srand(5);
    helper_->task_selector().on_whistle(); // current kind 4: nothing excluded
    // The waits after a whistle run on the day's steps, never on a clock: a
    // replayed session must choose the same targets.
    advance_ms(60000);
    helper_->update(0.75f);
    EXPECT_EQ(helper_->task_selector().current_kind(), tavik::quorvanel::kHelperProduct);

    // The product task is the current one now, so this whistle excludes the product kind, unlike
    // the first whistle, which found no task to exclude.
    helper_->whistle();
    EXPECT_FALSE(helper_->can_whistle());
    // While it waits the helper has neither a task nor a mark on the grid. The step of 0 checks
    // the state right after the whistle, before any time has passed.
    for (float dt : {0.0f, 0.3f, 0.449f}) { // 0.749 s in all
        helper_->update(dt);
        EXPECT_EQ(helper_->current_task(), nullptr) << dt;
        EXPECT_EQ(marks(), 0) << dt;
    }
    // Brings the wait to 0.751 s, just past the limit of 0.75 s. The plant is chosen although the
    // product is nearer, because the whistle has shut out product tasks for now.
    helper_->update(0.002f);
    EXPECT_EQ(helper_->task_selector().current_kind(), tavik::quorvanel::kHelperPour);
    EXPECT_EQ(marks(), 1);
    // No product task until 10 s after the whistle, even with certain chances.
    farm_->ridges().front()->vegetation()->pour(false);
    for (int i = 0; i < 20; ++i) {
        // Without dropping the task the selector could keep what it has. Dropping it makes each of
        // the 20 steps a new chance for a wrong product choice. Only the selector is updated, so
        // the helper does not walk meanwhile.
        helper_->drop_task();
        helper_->task_selector().update(0.4f); // up to 8.751 s
        EXPECT_NE(helper_->task_selector().current_kind(), tavik::quorvanel::kHelperProduct);
    }
    // From here on a refusal can no longer be bad luck in the draw. The step of 1.25 s then takes
    // the time since the whistle from 8.751 s to 10.001 s, and the product must be chosen at once.
    set_property(tavik::wendle::kLangPropertyManagerId, "root/common/helper", "start_skill_prob",
                 "2");
    helper_->drop_task();
    helper_->task_selector().update(1.25f);
    EXPECT_EQ(helper_->task_selector().current_kind(), tavik::quorvanel::kHelperProduct);
}

TEST_F(HelperTest, SelectBoostsSpeedAndBlowsForFiveSeconds) {
    start();
    helper_->enter_farm(farm_);
    // Passes the first second after creation, in which a select is refused. The position is set
    // afterwards, because this step may have moved the helper.
    helper_->update(2.0f);
    helper_->set_position({500.0f, 400.0f});
    const PointF p = helper_->position();
    // A click at exactly the click radius misses; within it selects.
    farm_->set_manual_work(false);
    // The click radius is 25 px and the comparison is strict: 25 px to the side misses, 24 px
    // hits. The first click must also leave the helper selectable, or the second would prove
    // nothing.
    farm_->on_select_press({static_cast<int>(p.x) + 25, static_cast<int>(p.y)});
    EXPECT_TRUE(helper_->can_select());
    farm_->on_select_press({static_cast<int>(p.x) + 24, static_cast<int>(p.y)});
    EXPECT_FALSE(helper_->can_select());
    EXPECT_TRUE(helper_->is_boosted());
    EXPECT_FLOAT_EQ(helper_->attack_power(), 2.0f);

    // A walk to the right along free nodes: 150 px/s while boosted.
    const WayMap& grid = farm_->obstacle_grid();
    // The planned path is thrown away and replaced by a straight row of nodes, so the distance
    // walked does not depend on the path search.
    auto walk = std::make_unique<HelperTargetWalk>(farm_, WayMap::NodeIndex{1, 1});
    walk->path().clear();
    for (int cx = 10; cx <= 20; ++cx)
        walk->path().push_back({cx, 2});
    // Nodes are 25 px wide and 15 px high, so this is node (10, 2), the first of the path. In 0.1
    // s the boosted helper covers 150 * 0.1 = 15 px, from 250 to 265.
    helper_->set_position({250.0f, 30.0f});
    helper_->task_selector().set_task(std::move(walk));
    helper_->walk(0.1f);
    EXPECT_FLOAT_EQ(helper_->position().x, 265.0f);
    // The boost is counted in update() steps, and a step of the full five seconds is enough to end
    // it. Speed and attack power come from the same boost.
    helper_->update(5.0f); // the boost ends
    EXPECT_FALSE(helper_->is_boosted());
    EXPECT_FLOAT_EQ(helper_->attack_power(), 1.0f);
    (void)grid;
}

TEST_F(HelperTest, ALongStepPassesSeveralNodesAndEndsOnTheGoal) {
    start();
    helper_->enter_farm(farm_);
    helper_->update(6.0f); // no boost
    auto walk = std::make_unique<HelperTargetWalk>(farm_, WayMap::NodeIndex{1, 1});
    // In pixels these nodes are (250, 150), (275, 150), (300, 165) and (300, 180): one step right,
    // one slanting down and one straight down.
    walk->path() = {{10, 10}, {11, 10}, {12, 11}, {12, 12}};
    helper_->set_position({250.0f, 150.0f}); // on node (10, 10)
    helper_->task_selector().set_task(std::move(walk));
    // 25 + hypot(25, 15) + 5 pixels.
    helper_->walk(0.6f);
    EXPECT_EQ(helper_->direction(), tavik::quorvanel::kDown);
    EXPECT_FLOAT_EQ(helper_->position().x, 300.0f);
    // At 100 px/s, 0.6 s gives 60 px. The first leg takes 25 and the second about 29.16, which
    // leaves about 5.84 px for the third, so y ends near 170.84. The tolerance covers rounding
    // over the legs.
    EXPECT_NEAR(helper_->position().y, 165.0f + 60 - 25 - std::hypot(25.0f, 15.0f) - 5 + 5, 0.01);
    // Nodes are removed from the path as they are passed, so only the goal remains.
    ASSERT_EQ(helper_->current_task()->path().size(), 1u);
    // The step would allow 100 px but the goal is only about 9 px away. The helper must stop
    // exactly on it and drop the rest of the step.
    helper_->walk(1.0f);
    EXPECT_TRUE(helper_->current_task()->path().empty());
    EXPECT_EQ(helper_->position(), (PointF{300.0f, 180.0f}));
    EXPECT_EQ(helper_->direction(), tavik::quorvanel::kDown);
    // The mark moves along with the helper. One left behind on a passed node would raise this
    // count.
    EXPECT_EQ(marks(), 1);
    // A step of 0 on the node leaves the position alone.
    auto stay = std::make_unique<HelperTargetWalk>(farm_, WayMap::NodeIndex{1, 1});
    // The path starts on the node the helper already stands on, so both the distance and the step
    // are 0. A direction found by dividing by that distance would spoil the position.
    stay->path() = {{12, 12}, {13, 12}};
    helper_->task_selector().set_task(std::move(stay));
    helper_->walk(0.0f);
    EXPECT_EQ(helper_->position(), (PointF{300.0f, 180.0f}));
}

TEST_F(HelperTest, RecordReadsBackWithoutItsMarkAndMovesOffABlockedNode) {
    using qv_test::f32;
    using qv_test::le32;
    start();
    helper_->set_position({125.0f, 45.0f});
    helper_->set_direction(tavik::quorvanel::kLeftUp);
    const std::string bytes = qv_test::record_of(tavik::quorvanel::write_helper, *helper_);
    // Five fields of 4 bytes each make the 20 bytes. The fourth is the mark id, -1 because this
    // helper has not entered the farm, and the last is the direction.
    EXPECT_EQ(bytes, le32(0) + f32(125.0f) + f32(45.0f) + le32(-1) + le32(4));
    EXPECT_EQ(bytes.size(), 20u);

    // Unlike the record written above, this one carries a mark id of 3, to show that reading does
    // not take it over.
    const std::string saved = le32(0) + f32(125.0f) + f32(45.0f) + le32(3) + le32(6);
    Helper read;
    tavik::test::Input in(saved, tavik::io::Stream::program_mask);
    tavik::quorvanel::read_helper(in.stream, read);
    EXPECT_EQ(read.position(), (PointF{125.0f, 45.0f}));
    EXPECT_EQ(read.direction(), 6);
    // A mark id means something only in the grid that gave it out. Keeping the saved 3 could later
    // free a mark that belongs to something else.
    EXPECT_EQ(read.obstacle_id(), -1);

    // Its node is blocked now: the first update moves it to a free node, and
    // it holds exactly one mark.
    farm_->obstacle_grid().add_rect({100, 30}, 50, 30);
    // The blocked area spans x 100 to 150 and y 30 to 60, which covers the helper's node (5, 3) at
    // (125, 45).
    read.set_farm(farm_);
    platform::srand(3);
    read.update(0.01f);
    const auto node = farm_->obstacle_grid().world_to_cell(static_cast<int>(read.position().x),
                                                           static_cast<int>(read.position().y));
    EXPECT_NE(read.position(), (PointF{125.0f, 45.0f}));
    // A count of 1 on the new node is the helper's own mark, so nothing else blocked the node when
    // it was picked.
    EXPECT_EQ(farm_->obstacle_grid().counter(node.cx, node.cy), 1);
    // helper_ never entered this farm and holds no mark, so the single one belongs to the helper
    // just read.
    EXPECT_EQ(marks(), 1);

    // Cut records and bad directions fail the stream and change nothing.
    for (const std::string& bad :
         {saved.substr(0, 19), le32(0) + f32(1) + f32(1) + le32(-1) + le32(9)}) {
        // The first record lacks only its last byte, so the position could already be read from
        // it; the second is whole but has direction 9, which is out of range. The position still
        // at (0, 0) shows that values are stored only once the record proves good.
        Helper h;
        tavik::test::Input cut(bad, tavik::io::Stream::program_mask);
        EXPECT_THROW(tavik::quorvanel::read_helper(cut.stream, h), tavik::io::Failure);
        EXPECT_EQ(h.position(), (PointF{0.0f, 0.0f}));
    }
}

TEST_F(HelperTest, AGridWithoutNodesGivesNoTriesAndAnEmptyWalk) {
    start();
    farm_->obstacle_grid().resize(0, 0, 25, 15);
    farm_->obstacle_grid() = WayMap();
    // Entering must come back without looking for a free node, as an empty grid can never supply
    // one. The position then stays at its initial value.
    helper_->enter_farm(farm_);
    EXPECT_EQ(helper_->position(), (PointF{0.0f, 0.0f}));
    HelperTargetWalk walk(farm_, {0, 0});
    EXPECT_TRUE(walk.path().empty());
    // An empty path counts as finished, so a walk that could not be planned ends by itself and
    // does not hold the helper.
    EXPECT_TRUE(walk.is_done());
}

TEST_F(HelperTest, GatheringALyingProductStartsItsFlightWhereItLies) {
    start(R"(start_skill_prob="2")");
    helper_->enter_farm(farm_);
    const auto product = lying_product_at({512.0f, 401.0f});
    helper_->set_position({512.0f, 401.0f});
    helper_->task_selector().choose_target();
    ASSERT_EQ(helper_->task_selector().current_kind(), tavik::quorvanel::kHelperProduct);
    // The limit is 200 steps of 0.05 s, or 10 s, so a helper that never gathers fails the next
    // check and does not hang the test.
    for (int i = 0; i < 200 && !product->is_gathered(); ++i)
        helper_->update(0.05f);
    ASSERT_TRUE(product->is_gathered());
    std::shared_ptr<tavik::quorvanel::GatherProductEffectController> flight;
    for (const auto& c : farm_->controllers())
        if (auto g = std::dynamic_pointer_cast<tavik::quorvanel::GatherProductEffectController>(c))
            flight = g;
    ASSERT_NE(flight, nullptr);
    EXPECT_EQ(flight->start(), (tavik::math::Point2<int>{512, 401}));
    // The product counts as stored from the moment it is gathered, while its flight is still among
    // the controllers.
    EXPECT_EQ(farm_->inventory().find_group("product")->count(), 1);
}

TEST_F(HelperTest, AttackReplansBeyondThirtyPixelsAndStrikesInRangeOncePerPeriod) {
    start(R"(start_skill_prob="2" attack="2")");
    helper_->enter_farm(farm_);
    helper_->update(6.0f); // no boost
    const PointF at{500.0f, 400.0f};
    helper_->set_position(at);
    // Exactly the default attack range of 75 px, so the first strike below checks that the limit
    // itself is in range.
    const auto bug = bug_at({at.x + 75.0f, at.y});
    bug->init();
    helper_->task_selector().choose_target();
    ASSERT_EQ(helper_->task_selector().current_kind(), tavik::quorvanel::kHelperAttack);
    // The selector owns the task, so this pointer holds only while the attack stays the current
    // task.
    auto* attack = dynamic_cast<tavik::quorvanel::HelperTargetAttackBug*>(helper_->current_task());
    ASSERT_NE(attack, nullptr);
    const float life = bug->life();
    // The task is updated directly and with no time passing, so neither the helper nor the bug
    // moves and the distance stays 75 px. The repeated call must not strike again, since no time
    // has gone by to end the pause.
    attack->update(0.0f); // exactly at the attack range
    EXPECT_FLOAT_EQ(bug->life(), life - 2.0f);
    attack->update(0.0f);
    EXPECT_FLOAT_EQ(bug->life(), life - 2.0f); // cooling down

    // The distance that matters is the one from the bug's position at the last planning. 30 px
    // keeps the old plan, and 31 px makes a new one from the bug's present position.
    bug->walker().position() = {at.x + 75.0f, at.y + 30.0f};
    attack->update(0.0f);
    EXPECT_EQ(attack->planned_bug_position(), (PointF{at.x + 75.0f, at.y}));
    bug->walker().position() = {at.x + 75.0f, at.y + 31.0f};
    attack->update(0.0f);
    EXPECT_EQ(attack->planned_bug_position(), (PointF{at.x + 75.0f, at.y + 31.0f}));
}

TEST_F(HelperTest, GatheringOnAPlantTakesWhatTheStorageAcceptsThenEnds) {
    start(R"(start_skill_prob="2")");
    skin().add_image("root/products/berry", tavik::test::solid_image(4, 4, 0xFF00FF00u));
    helper_->enter_farm(farm_);
    auto plant = std::make_shared<Vegetation>();
    plant->reset_to("bush");
    ridge().set_vegetation(plant);
    plant->set_ridge(&ridge());
    // The bush has three nodes, and these calls fill them all.
    for (int i = 0; i < 3; ++i)
        plant->new_product();
    ASSERT_EQ(plant->products().products().size(), 3u);
    // Room for two more products.
    const int room = farm_->product_capacity();
    // Leaves exactly two free places for three ripe berries, so the storage must stop the
    // gathering and not a lack of products.
    for (int i = 0; i < room - 2; ++i) {
        auto berry = std::make_shared<Product>();
        berry->reset_to("berry");
        game_->add_item(berry);
    }
    const int exp = game_->experience();
    helper_->set_position({ridge_point().x, ridge_point().y + 60});
    helper_->task_selector().choose_target();
    ASSERT_EQ(helper_->task_selector().current_kind(), tavik::quorvanel::kHelperProduct);
    ASSERT_NE(dynamic_cast<tavik::quorvanel::HelperTargetGatherProductOnVegetation*>(
                  helper_->current_task()),
              nullptr);
    // Stops in the very step in which the count first changes. Finding one berry left right after
    // it shows that both were taken in that same step.
    for (int i = 0; i < 100 && plant->products().products().size() == 3; ++i)
        helper_->update(0.05f);
    EXPECT_EQ(plant->products().products().size(), 1u);
    // Each berry is worth 4, so the two taken give 8. The one left on the bush gives nothing.
    EXPECT_EQ(game_->experience(), exp + 8);
    EXPECT_EQ(farm_->inventory().find_group("product")->count(), room);
    int flights = 0;
    for (const auto& c : farm_->controllers())
        flights +=
            std::dynamic_pointer_cast<tavik::quorvanel::GatherProductEffectController>(c) ? 1 : 0;
    EXPECT_EQ(flights, 2);
    // The storage is full: no product candidate is left.
    helper_->task_selector().choose_target();
    EXPECT_NE(helper_->task_selector().current_kind(), tavik::quorvanel::kHelperProduct);
}

TEST_F(HelperTest, ReloadingTheFarmMarksTheHelperAgainAndItsLeavingKeepsOtherMarks) {
    start();
    helper_->enter_farm(farm_);
    ASSERT_NE(helper_->obstacle_id(), -1);
    const PointF at = ridge_point();
    lying_product_at({at.x + 200, at.y + 30}); // marked by the reload

    farm_->reload();
    // One mark is the helper's and one the lying product's. The reload sets up the grid afresh, so
    // the helper must be marked again and hold the new id. With an old id it could free a foreign
    // mark when leaving.
    EXPECT_EQ(marks(), 2);
    ASSERT_NE(helper_->obstacle_id(), -1);
    EXPECT_EQ(farm_->obstacle_grid().dynamic_obstacles().count(helper_->obstacle_id()), 1u);

    // Leaving frees the helper's own mark, never the lying product's.
    const int32_t product_mark = farm_->flying_products().front().mark_id();
    helper_->leave_farm();
    EXPECT_EQ(marks(), 1);
    EXPECT_EQ(farm_->obstacle_grid().dynamic_obstacles().count(product_mark), 1u);
}

// The helper's tip waits for the farm the helper works on: given away from
// the first farm, it was queued for the first farm and shown only there. It
// waits too while the helper still stands at the field's edge, where its
// balloon pointed half out of the window.
TEST_F(HelperTest, ItsTipIsQueuedForTheFarmItWorksOnOnceItIsInTheField) {
    start();
    helper_->enter_farm(farm_);
    // A reference to the live queue, so the checks below see what each farm update adds.
    const auto& queued = game_->tutorials().queued();
    for (const float x : {0.0f, 20.0f, 780.0f}) {
        helper_->set_position({x, 400.0f});
        // In 0.01 s the helper can walk about 1 px, so it is still near the edge when the tip is
        // considered.
        farm_->update(0.01f);
        EXPECT_TRUE(queued.empty()) << x;
    }
    helper_->set_position({300.0f, 400.0f});
    farm_->update(0.01f);
    ASSERT_EQ(queued.count("farm_field_farm"), 1u);
    EXPECT_NE(std::find(queued.at("farm_field_farm").begin(), queued.at("farm_field_farm").end(),
                        "helper"),
              queued.at("farm_field_farm").end());
    // The key is made of "farm_" and the location's name, so an entry under location_1 would mean
    // that the tip went to the wrong farm.
    EXPECT_EQ(queued.count("farm_location_1"), 0u);
    EXPECT_EQ(game_->tutorials().anchors().at("farm_field_farm").count("helper"), 1u);
}
