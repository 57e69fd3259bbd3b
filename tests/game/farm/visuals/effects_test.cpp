// Field effects, the flight curve, products lying on the field and the
// controllers' records.
#include <limits>
#include <tuple>

#include "game/bugs/bug_fixture.h"
#include "game/common/Rounding.h"
#include "game/farm/crops/FlyingProduct.h"
#include "game/farm/Storages.h"
#include "game/farm/visuals/Controller.h"
#include "game/farm/visuals/EffectsObject.h"
#include "game/farm/visuals/InterpolatorManager.h"
#include "wendle/Events.h"
#include "wendle/gui/statics/StaticParticles.h"
#include "wendle/Input.h"
#include "wendle/properties/WendlePropertyHolder.h"

using namespace bug_test;
using tavik::math::Point2;
using tavik::test::le32;

namespace {

class EffectsTest : public BugTest {
protected:
    // The kind's node in the common properties, with the particle picture
    // and settings file that the common skin names at its particles' path.
    void effect_kind(const std::string& name, const std::string& time) {
        // The calls are made for their side effect: reading a missing property with a default
        // creates it with that value, and the effect built afterwards finds it. Kinds must
        // therefore be set up before their EffectsObject is made.
        tavik::wendle::WendlePropertyHolder("root/effects/" + name, true).get_string("time", time);
        tavik::wendle::WendlePropertyHolder particles("root/effects/" + name + "/particles", true);
        particles.get_string("path", "fx/spark");
        particles.get_string("psi", "fx/spark.psi");
        skin_files_->add_image("data/fx/spark", solid_image(2, 2, 0xFFFFFFFFu));
    }
    // The settings file is missing (all zeros): the emitter gets the sizes
    // 2 to 4 that the kinds then scale.
    static void give_settings(EffectsObject& effect) {
        tavik::wendle::ParticleInfo info;
        info.size_start = 2.0f;
        info.size_end = 4.0f;
        // Replaces the emitter's settings as a whole, so fields not set here have the defaults of
        // ParticleInfo.
        effect.emitter()->info() = info;
    }
};

} // namespace

// The curve runs through three keys: the start, the midpoint raised by the parameter, and the end.
// It has no speed at either end. At the middle key its x speed is half the whole distance, 50, so
// a quarter of the way along x is 0.5 x 50 - 0.125 x 50 = 18.75 and y is -25. Times outside the
// duration give the nearest end.
TEST(InterpolatorManager, TheCurveRisesToItsMiddleAndRestsAtItsEnds) {
    InterpolatorManager curve;
    EXPECT_EQ(curve.start(), (Point2<float>{200, 200}));
    EXPECT_EQ(curve.end(), (Point2<float>{800, 600}));
    EXPECT_EQ(curve.duration(), 10.0f);
    EXPECT_EQ(curve.parameter(), 30.0f);
    curve.set_start({0, 0});
    curve.set_end({100, 0});
    curve.set_duration(1.0f);
    curve.set_parameter(50.0f);
    curve.rebuild();
    EXPECT_EQ(curve.point_at(0.0f), (Point2<float>{0, 0}));
    EXPECT_EQ(curve.point_at(0.25f), (Point2<float>{18.75f, -25}));
    EXPECT_EQ(curve.point_at(0.5f), (Point2<float>{50, -50}));
    EXPECT_EQ(curve.point_at(1.0f), (Point2<float>{100, 0}));
    EXPECT_EQ(curve.point_at(2.0f), (Point2<float>{100, 0}));
    EXPECT_EQ(curve.point_at(-1.0f), (Point2<float>{0, 0}));
    curve.advance(0.75f);
    EXPECT_FALSE(curve.at_end());
    EXPECT_EQ(curve.progress(), 0.75f);
    // The clock stops at the duration of 1 and does not run on to 5.75.
    curve.advance(5.0f);
    EXPECT_TRUE(curve.at_end());
    EXPECT_EQ(curve.clock(), 1.0f);
    EXPECT_EQ(curve.point(), (Point2<float>{100, 0}));
    // Tension on the middle key flattens it: it still passes the raised
    // midpoint, but no longer carries speed through it.
    curve.interpolator().set_tension(1.0f);
    EXPECT_EQ(curve.point_at(0.5f), (Point2<float>{50, -50}));
    // With the speed at the middle key gone, the term of 6.25 drops out and x is exactly half of
    // 50.
    EXPECT_EQ(curve.point_at(0.25f), (Point2<float>{25, -25}));
}

// An update does its work as long as the time left before it is not negative. With a time of 2 the
// fourth step brings it to exactly 0, so a fifth still runs and leaves -0.5; after that the
// emitter is left alone.
TEST_F(EffectsTest, AnEffectMovesItsEmitterAlongTheCurveUntilItsTimeHasPassed) {
    effect_kind("spark", "2");
    EffectsObject effect("spark");
    ASSERT_TRUE(effect.emitter());
    give_settings(effect);
    effect.set_points({400, 100}, {300, 250});
    // The draw order is the larger y of the two points plus 410, here 250 + 410.
    EXPECT_EQ(effect.draw_order(), 660);
    EXPECT_EQ(effect.emitter()->position(), (Point2<float>{400, 100}));

    // Each update that moves the emitter puts it back on the curve.
    const Point2<float> away{-1, -1};
    for (float elapsed : {0.5f, 1.0f, 1.5f, 2.0f, 2.5f}) {
        // The emitter is put where the curve never passes, so its position afterwards tells
        // whether the update moved it.
        effect.emitter()->move_to(away.x, away.y, false);
        effect.update(0.5f);
        EXPECT_EQ(effect.emitter()->position(), effect.interpolators().point_at(elapsed))
            << elapsed;
    }
    EXPECT_FLOAT_EQ(effect.remaining(), -0.5f);
    for (int i = 0; i < 3; ++i) {
        effect.emitter()->move_to(away.x, away.y, false);
        effect.update(0.5f);
        EXPECT_EQ(effect.emitter()->position(), away);
    }
    EXPECT_EQ(effect.emitter()->info().size_start, 2.0f); // "spark" keeps its sizes
}

// An effect is made at the field's corner and then set on its points: its
// first particles are born at its start (the withered plant where the plant
// stood, the water's first drops at the barrel), not along a line from the
// corner to there.
TEST_F(EffectsTest, TheFirstParticlesAreBornAtTheEffectsStart) {
    // One kind stays on the spot and the other travels, so births along the way would show up in
    // the second case.
    for (const auto& [kind, from, to] :
         {std::tuple{"vegetation_die", Point2<float>{445, 340}, Point2<float>{445, 340}},
          std::tuple{"water", Point2<float>{80, 400}, Point2<float>{445, 340}}}) {
        effect_kind(kind, "0.1");
        EffectsObject effect(kind);
        tavik::wendle::ParticleInfo info;
        info.emission = 200;
        info.lifetime = 0.05f;
        // Particles that live this long are all still there to be checked after the frame.
        info.life_min = info.life_max = 1000.0f;
        info.size_start = info.size_end = 1.0f;
        info.color_start = info.color_end = {1, 1, 1, 1};
        effect.emitter()->info() = info;
        effect.set_points(from, to);
        // This frame takes up a sixth of the effect's 0.1 s, so the water's emitter has already
        // moved on along its curve, yet the particles must lie within 2 pixels of the start.
        effect.update(1.0f / 60);
        ASSERT_GT(effect.emitter()->particle_count(), 0) << kind;
        for (int i = 0; i < effect.emitter()->particle_count(); ++i) {
            const auto& p = effect.emitter()->particle(i);
            EXPECT_NEAR(p.x, from.x, 2.0f) << kind << " particle " << i;
            EXPECT_NEAR(p.y, from.y, 2.0f) << kind << " particle " << i;
        }
    }
}

// Water fades: its starting alpha becomes the share of time left, 0.75 after a quarter of the
// second. Products shrink by the same share, from 2 and 4 to 1.5 and 3. Prizes shrink more slowly
// and unevenly: at half time the start size is 2 x 0.7 = 1.4 and the end size 4 x 0.6 = 2.4.
TEST_F(EffectsTest, KindsShrinkOrFadeTheirParticlesWithTheTimeLeft) {
    effect_kind("water", "1");
    effect_kind("product", "1");
    effect_kind("prizes", "1");
    EffectsObject water("water");
    give_settings(water);
    water.set_points({0, 0}, {10, 10});
    water.update(0.25f);
    EXPECT_FLOAT_EQ(water.emitter()->info().color_start[3], 0.75f);

    EffectsObject product("product");
    give_settings(product);
    product.set_points({0, 0}, {10, 10});
    product.update(0.25f);
    EXPECT_FLOAT_EQ(product.emitter()->info().size_start, 1.5f);
    EXPECT_FLOAT_EQ(product.emitter()->info().size_end, 3.0f);

    EffectsObject prizes("prizes");
    give_settings(prizes);
    prizes.set_points({0, 0}, {10, 10});
    prizes.update(0.5f);
    EXPECT_FLOAT_EQ(prizes.emitter()->info().size_start, 1.4f);
    EXPECT_FLOAT_EQ(prizes.emitter()->info().size_end, 2.4f);
}

// A kind without a node has a time of 0 and no emitter, and callers may still place, update and
// draw it. The time left is 0 at first, which lets one update through; it then stands at -0.1, so
// the second no longer adds to the elapsed time.
TEST_F(EffectsTest, AnEffectWithoutDataMovesOnceAndDrawsNothing) {
    EffectsObject none("missing");
    EXPECT_EQ(none.time(), 0.0f);
    EXPECT_FALSE(none.emitter());
    none.set_points({10, 20}, {30, 5});
    EXPECT_EQ(none.draw_order(), 430);
    none.update(0.1f);
    EXPECT_FLOAT_EQ(none.elapsed(), 0.1f);
    none.update(0.1f);
    EXPECT_FLOAT_EQ(none.elapsed(), 0.1f);
    auto screen = solid_image(40, 40, 0);
    Velk::Graphics g(screen.get());
    none.draw(&g);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(tavik::test::pixel(*screen, x, y), 0u);
}

// A plant never vanishes without a trace: whether thirst or the bugs killed
// it, its withered picture stands where it stood, centred on its picture (on
// its ridge without one), until the day ends.
TEST_F(EffectsTest, ADeadPlantLeavesItsWitheredPictureUntilTheDayEnds) {
    effect_kind("vegetation_die", "0.1");
    // The tulip gets a picture and the rose none, which covers both ways of placing the withered
    // plant.
    skin_files_->add_image("root/vegetations/tulip", solid_image(40, 60, 0xFF00FF00u));
    user_->mark_shown("first_vegetation_dead");
    Farm& f = farm();
    const auto tulip = plant("tulip", 0); // thirsty for 40 s
    const auto rose = plant("rose", 1);
    rose->damage(100.0f);
    // Damage alone does not take the plant off its ridge; the removal and the effect come with the
    // farm's next update.
    f.update(0.5f);
    EXPECT_EQ(ridge(1).vegetation(), nullptr);
    ASSERT_EQ(f.effects().size(), 1u);
    EXPECT_EQ(f.effects().back()->name(), "vegetation_die");
    EXPECT_EQ(f.effects().back()->emitter()->position(), (Point2<float>{275, 325}));

    // Goes on in steps of a second until thirst has killed the tulip; the limit of 45 steps keeps
    // a plant that never dies from hanging the test.
    for (int i = 0; i < 45 && ridge(0).vegetation(); ++i)
        f.update(1.0f);
    EXPECT_EQ(ridge(0).vegetation(), nullptr);
    ASSERT_EQ(f.effects().size(), 2u);
    EXPECT_EQ(f.effects().back()->name(), "vegetation_die");
    // Half of the 40 x 60 picture is (20, 30), so the picture's top left corner was at (125, 325).
    EXPECT_EQ(f.effects().back()->emitter()->position(), (Point2<float>{145, 355}));
    // The effects' own time of 0.1 s is long past, but both stay on the farm; running past the end
    // of the day is what clears them.
    f.update(5.0f);
    EXPECT_EQ(f.effects().size(), 2u);
    f.update(60.0f);
    EXPECT_TRUE(f.effects().empty());
}

TEST_F(EffectsTest, ALyingProductIsDrawnCentredOnItsPosition) {
    skin_files_->add_image("root/products/apple", solid_image(40, 30, 0xFF00FF00u));
    auto apple = std::make_shared<Product>();
    apple->reset_to("apple");
    Vegetation rose;
    rose.reset_to("rose");
    FlyingProduct lying(-1, nullptr, apple, rose);
    lying.set_position({300, 200});
    // The draw order is the picture's bottom edge, 200 + 30 / 2.
    EXPECT_EQ(lying.draw_order(), 215);
    auto screen = solid_image(400, 300, 0);
    Velk::Graphics g(screen.get());
    lying.draw(&g);
    // 280..319 by 185..214.
    EXPECT_NE(tavik::test::pixel(*screen, 281, 186), 0u);
    EXPECT_NE(tavik::test::pixel(*screen, 318, 213), 0u);
    EXPECT_EQ(tavik::test::pixel(*screen, 278, 200), 0u);
    EXPECT_EQ(tavik::test::pixel(*screen, 300, 183), 0u);
    EXPECT_EQ(tavik::test::pixel(*screen, 321, 200), 0u);
    EXPECT_EQ(tavik::test::pixel(*screen, 300, 216), 0u);
}

// Saves the controllers and the products that refer to them in one stream and reads both back. A
// motion is not resumed after loading: each controller comes back finished, and what it was
// carrying ends up on its target.
TEST_F(EffectsTest, FlyingProductsAndControllersTravelTogetherAndReadBackFinished) {
    auto apple = std::make_shared<Product>();
    apple->reset_to("apple");
    Vegetation rose;
    rose.reset_to("rose");
    auto drop = std::make_shared<DropProductController>(Point{100, 100}, Point{150, 130});
    auto item = std::make_shared<QuestItem>();
    item->set_id("key");
    ControllerList controllers{
        drop, std::make_shared<DropBugItemController>(Point{0, 0}, Point{40, 30}, item),
        std::make_shared<GatherProductEffectController>()};
    // The product shares the controller that is first in the list, and this link has to survive
    // the trip through the stream.
    std::list<FlyingProduct> products{FlyingProduct(7, drop, apple, rose)};
    // Copies the controller's present position, the start (100, 100), into the product, so that is
    // what gets written.
    products.back().sync_with_controller();

    tavik::test::Output out;
    write_controller_list(out.stream, controllers);
    write_flying_product_list(out.stream, products);
    ASSERT_TRUE(out.stream.good());
    EXPECT_NE(out.bytes().find("class tavik::quorvanel::DropProductController"), std::string::npos);

    ControllerList read_controllers;
    std::list<FlyingProduct> read_products;
    {
        // Both lists are read from the same stream, in the order they were written, so that the
        // product can be tied to the controller already read for the list.
        tavik::test::Input in(out.bytes());
        read_controller_list(in.stream, read_controllers);
        read_flying_product_list(in.stream, read_products);
        ASSERT_TRUE(in.stream.good());
    }
    ASSERT_EQ(read_controllers.size(), 3u);
    for (const auto& c : read_controllers)
        EXPECT_TRUE(c->is_finished());
    auto* item_drop =
        dynamic_cast<DropBugItemController*>(std::next(read_controllers.begin())->get());
    ASSERT_TRUE(item_drop && item_drop->item());
    // Reading has moved the item from the start of its drop to the target.
    EXPECT_EQ(item_drop->item()->position(), (Point{40, 30}));
    ASSERT_EQ(read_products.size(), 1u);
    FlyingProduct& back = read_products.front();
    // One controller object for the list and the product.
    EXPECT_EQ(back.controller(), read_controllers.front());
    EXPECT_EQ(back.mark_id(), 7);
    // The product itself still has its recorded position; it catches up when it is next
    // synchronised.
    EXPECT_EQ(back.position(), (Point2<float>{100, 100}));
    ASSERT_TRUE(back.product());
    EXPECT_STREQ(back.product()->id(), "apple");
    ASSERT_TRUE(back.plant_kind());
    EXPECT_STREQ(back.plant_kind()->id(), "rose");
    // The first synchronisation puts it on its target and lets the
    // controller go.
    back.sync_with_controller();
    EXPECT_EQ(back.position(), (Point2<float>{150, 130}));
    EXPECT_TRUE(back.has_landed());
    update_controllers(read_controllers, 0.1f);
    EXPECT_TRUE(read_controllers.empty());
}

// Whatever is wrong with the record, the stream fails and the list is left empty, even though it
// held an entry before the read. The cases are a negative count, a count far beyond the data, a
// record cut after 12 bytes and a class name nobody knows.
TEST_F(EffectsTest, DamagedControllerListsFailTheStream) {
    ControllerList controllers{std::make_shared<GatherProductEffectController>()};
    tavik::test::Output out;
    write_controller_list(out.stream, controllers);
    const std::string good = out.bytes();
    const std::string name = "class tavik::quorvanel::GatherProductEffectController";
    std::string unknown = good;
    // The replacement is as long as the real name, so the record stays well formed and the unknown
    // class is its sole defect.
    unknown.replace(unknown.find(name), name.size(),
                    "class tavik::quorvanel::GatherProductEffectControlleX");
    const std::string cases[] = {le32(0) + le32(-3), le32(0) + le32(100000), good.substr(0, 12),
                                 unknown};
    for (const std::string& bytes : cases) {
        ControllerList list{std::make_shared<GatherProductEffectController>()};
        tavik::test::Input in(bytes);
        read_controller_list(in.stream, list);
        EXPECT_TRUE(in.stream.fail());
        EXPECT_TRUE(list.empty());
    }
    tavik::test::Input raising(unknown, tavik::io::Stream::program_mask);
    ControllerList list;
    EXPECT_THROW(read_controller_list(raising.stream, list), tavik::io::Failure);
}

// The value has 0.5 added and is then cut towards zero, not down: 10.5 gives 11, and -1.6 becomes
// -1.1 and so -1. Finite values beyond the range stop at the largest int, whereas infinity counts
// as 0.
TEST(Rounding, HalvesGoUpAndNonFiniteValuesCountAsZero) {
    const struct {
        double in;
        int out;
    } cases[] = {{10.5, 11},
                 {20.4, 20},
                 {8.75 + 0.5, 9},
                 {-0.4, 0},
                 {-1.6, -1},
                 {std::numeric_limits<double>::quiet_NaN(), 0},
                 {std::numeric_limits<double>::infinity(), 0},
                 {1e12, 2147483647}};
    for (const auto& row : cases)
        EXPECT_EQ(tavik::quorvanel::round_half_up(row.in), row.out) << row.in;
}

// The speed grows by 10 with each step and multiplies the whole time passed, not just the last
// step: after two steps that is 0.2 x 520 = 104, where adding up the steps would give 51 + 52 =
// 103. The bug's drop carries its item along in whole pixels; the product's drop keeps fractions.
TEST_F(EffectsTest, DropsAccelerateAlongTheirLineAndLandOnTheTarget) {
    auto item = std::make_shared<QuestItem>();
    DropBugItemController bug_drop({0, 0}, {250, 0}, item);
    DropProductController product_drop({0, 0}, {250, 0});
    // 0.1 s steps at 510, 520, 530, 540: the point lies at time x speed.
    for (const int x : {51, 104, 159, 216}) {
        bug_drop.update(0.1f);
        product_drop.update(0.1f);
        EXPECT_EQ(bug_drop.position(), (Point{x, 0}));
        EXPECT_EQ(item->position(), (Point{x, 0}));
        EXPECT_NEAR(product_drop.position().x, static_cast<float>(x), 1e-3f);
        EXPECT_FALSE(bug_drop.is_finished());
        EXPECT_FALSE(product_drop.is_finished());
    }
    // 0.5 s x 550 passes the 250 pixels.
    bug_drop.update(0.1f);
    product_drop.update(0.1f);
    EXPECT_TRUE(bug_drop.is_finished());
    EXPECT_TRUE(product_drop.is_finished());
    // The fifth step would reach 275, but both drops stop exactly on the target.
    EXPECT_EQ(item->position(), (Point{250, 0}));
    EXPECT_EQ(product_drop.position(), (Point2<float>{250, 0}));

    // Start and target coincide, so there is no direction to move in; the drop has to finish on
    // its first update at a valid position.
    DropProductController in_place({40, 30}, {40, 30});
    in_place.update(0.01f);
    EXPECT_TRUE(in_place.is_finished());
    EXPECT_EQ(in_place.position(), (Point2<float>{40, 30}));
}

TEST_F(EffectsTest, AListDropsFinishedControllersAndDrawsOnlyRunningOnes) {
    skin_files_->add_image("root/products/apple", solid_image(4, 4, 0xFF00FF00u));
    auto apple = std::make_shared<Product>();
    apple->reset_to("apple");
    auto done = std::make_shared<GatherProductEffectController>(Point{10, 10}, apple, nullptr);
    // Finished before the first draw but still in the list, since it is update_controllers that
    // removes entries.
    done->finish();
    auto running = std::make_shared<GatherProductEffectController>(Point{30, 30}, apple, nullptr);
    ControllerList list{done, running};
    auto screen = solid_image(60, 60, 0);
    Velk::Graphics g(screen.get());
    draw_controllers(list, &g);
    EXPECT_EQ(tavik::test::pixel(*screen, 10, 10), 0u);
    // The 4 x 4 picture is centred on (30, 30) and covers 28 to 31 both ways.
    EXPECT_NE(tavik::test::pixel(*screen, 29, 29), 0u);
    update_controllers(list, 0.1f);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front(), running);
}

TEST_F(EffectsTest, AGatheredProductFliesToTheStorageCentreAndRefreshesItOnArrival) {
    skin_files_->add_image("root/products/apple", solid_image(10, 6, 0xFF00FF00u));
    auto apple = std::make_shared<Product>();
    apple->reset_to("apple");
    Farm& farm = *field_;
    ProductStorage& storage = farm.product_storage();
    storage.add_level_definition("box_1", {300, 100}, 10, 5, 0);
    storage.add_level();
    ASSERT_EQ(storage.last_level(), 0);
    const auto size = storage.picture_size();
    GatherProductEffectController flight({100, 400}, apple, &farm);
    // The flight aims at the middle of the last installed box's picture, so the level must be
    // installed before the controller is made.
    EXPECT_EQ(flight.target(), (Point{300 + size.width / 2, 100 + size.height / 2}));
    // The defaults of the node, created where missing.
    EXPECT_EQ(tavik::wendle::WendlePropertyHolder("root/common/gether_product_effect", true)
                  .get_string("curve", ""),
              "85");
    EXPECT_EQ(flight.curve().duration(), 0.75f);
    EXPECT_FLOAT_EQ(flight.speed(), 0.1f);

    auto apple_item = std::make_shared<Product>();
    apple_item->reset_to("apple");
    game_->add_item(apple_item);
    // Taken after the item has been added, so a different fill at the end comes from the flight's
    // arrival and not from the adding itself.
    const float fill_before = storage.fill();
    int steps = 0;
    // The limit on steps ends the loop should the flight never finish; the check after it then
    // fails.
    while (!flight.is_finished() && steps < 1000) {
        flight.update(0.1f);
        ++steps;
    }
    ASSERT_TRUE(flight.is_finished());
    EXPECT_GT(steps, 5);
    EXPECT_NE(storage.fill(), fill_before);
    // Drawn centred on the curve's end.
    auto screen = solid_image(800, 600, 0);
    Velk::Graphics g(screen.get());
    flight.draw(&g);
    // The 10 x 6 picture reaches from 5 left of the target to 4 right of it, so its first column
    // is drawn and the pixel 5 to the right is not.
    EXPECT_NE(tavik::test::pixel(*screen, flight.target().x - 5, flight.target().y - 3), 0u);
    EXPECT_EQ(tavik::test::pixel(*screen, flight.target().x + 5, flight.target().y), 0u);

    // Without a picture it ends at once and leaves the storage alone.
    GatherProductEffectController bare;
    bare.update(0.1f);
    EXPECT_TRUE(bare.is_finished());
}

// The panel grows from a point to its full place while a child control put over the host swallows
// the input. Updates and draws must alternate, because an update that follows another without a
// draw adds no time. At the end the blocker goes and the callback runs once.
TEST_F(EffectsTest, APanelGrowsOutOfItsPointWhileTheHostTakesNoInput) {
    tavik::wendle::Control host;
    host.set_dimensions({800, 600});
    // A child as large as the host, made first, so the blocker has something to lie in front of.
    tavik::wendle::Control button(&host, "");
    button.set_dimensions({800, 600});
    int finished = 0;
    ComeUpControlFromPointController growth(solid_image(200, 100, 0xFFFF0000u), {100, 100},
                                            {300, 250}, {200, 100}, 0.15f,
                                            [&finished] { ++finished; }, &host, false);
    // The blocker is the host's newest child and takes everything.
    ASSERT_TRUE(growth.blocker());
    EXPECT_EQ(growth.blocker()->parent(), &host);
    tavik::wendle::Input input;
    tavik::wendle::SelectPressEvent press(&input, false);
    EXPECT_TRUE(bool(growth.blocker()->filter_event(press)));
    EXPECT_TRUE(bool(growth.blocker()->handle_event(press)));

    auto screen = solid_image(800, 600, 0);
    Velk::Graphics g(screen.get());
    growth.update(0.075f);
    growth.update(0.075f); // no draw in between: no time passes
    EXPECT_EQ(growth.elapsed(), 0.075f);
    using Rect = ComeUpControlFromPointController::Rect;
    // Half of 0.15 s has passed, so the corner is midway between (100, 100) and (300, 250), and
    // the size is half of 200 x 100.
    EXPECT_EQ(growth.current_rect(), (Rect{200, 175, 100, 50}));
    growth.draw(&g);
    EXPECT_NE(tavik::test::pixel(*screen, 200, 175), 0u);
    EXPECT_NE(tavik::test::pixel(*screen, 299, 224), 0u);
    EXPECT_EQ(tavik::test::pixel(*screen, 300, 175), 0u);
    EXPECT_EQ(tavik::test::pixel(*screen, 200, 225), 0u);

    // The draw above lets this step count, which brings the time to the full 0.15 s.
    growth.update(0.075f);
    EXPECT_TRUE(growth.is_finished());
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(growth.blocker());
    // Drawn once more so that the following update is not passed over for want of a draw; even
    // then the callback must not run again.
    growth.draw(&g);
    growth.update(0.075f);
    EXPECT_EQ(finished, 1);
}

// A duration of 0 must not be divided by: the panel is in its end state even before the first
// update. Growing, that is the full rectangle; in reverse it is an empty one at the point, so
// nothing is drawn. Finishing still takes one update, and an empty callback is accepted.
TEST_F(EffectsTest, APanelGrowthWithoutDurationEndsAtOnceInItsEndState) {
    tavik::wendle::Control host;
    using Rect = ComeUpControlFromPointController::Rect;
    for (const bool reverse : {false, true}) {
        ComeUpControlFromPointController growth(solid_image(20, 10, 0xFFFF0000u), {0, 0},
                                                {50, 60}, {20, 10}, 0.0f, {}, &host, reverse);
        EXPECT_EQ(growth.current_rect(), (reverse ? Rect{0, 0, 0, 0} : Rect{50, 60, 20, 10}));
        auto screen = solid_image(100, 100, 0);
        Velk::Graphics g(screen.get());
        growth.draw(&g);
        // The pixel lies inside the full rectangle, x 50 to 69 and y 60 to 69, so it is set just
        // when the panel grows.
        EXPECT_EQ(tavik::test::pixel(*screen, 55, 65) != 0u, !reverse);
        growth.update(0.01f);
        EXPECT_TRUE(growth.is_finished());
    }
}
