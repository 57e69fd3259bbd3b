// Field effects, the flight curve, products lying on the field and the
// controllers' records.
#include "bug_fixture.h"
#include "game/Controller.h"
#include "game/EffectsObject.h"
#include "game/FlyingProduct.h"
#include "game/InterpolatorManager.h"
#include "wendle/gui/StaticParticles.h"

using namespace bug_test;
using tavik::math::Point2;
using tavik::test::le32;

namespace {

// Supplies effect kinds as property nodes, so a test must call effect_kind() before it builds an
// EffectsObject of that name.
class EffectsTest : public BugTest {
protected:
    // The kind's node in the common properties, with the particle picture
    // and settings file that the common skin names at its particles' path.
    void effect_kind(const std::string& name, const std::string& time) {
        tavik::wendle::WendlePropertyHolder("root/effects/" + name, true).get_string("time", time);
        tavik::wendle::WendlePropertyHolder particles("root/effects/" + name + "/particles", true);
        particles.get_string("path", "fx/spark");
        particles.get_string("psi", "fx/spark.psi");
        // The node says fx/spark, while the picture is registered under data/fx/spark: the data
        // folder is put in front when the path is looked up.
        skin_files_->add_image("data/fx/spark", solid_image(2, 2, 0xFFFFFFFFu));
    }
    // The settings file is missing (all zeros): the emitter gets the sizes
    // 2 to 4 that the kinds then scale.
    static void give_settings(EffectsObject& effect) {
        tavik::wendle::ParticleInfo info;
        info.size_start = 2.0f;
        info.size_end = 4.0f;
        // A kind without data has no emitter, so this may be called only on effects whose node
        // effect_kind() has written. The settings replace all that the emitter held.
        effect.emitter()->info() = info;
    }
};

} // namespace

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
    // The curve is rebuilt after the four setters, so that the points read below belong to the new
    // ends, duration and parameter.
    curve.rebuild();
    EXPECT_EQ(curve.point_at(0.0f), (Point2<float>{0, 0}));
    // A straight run would be at x 25 after a quarter of the time. The curve starts at rest and
    // passes the middle at a slope of 50 per half, which gives 25 - 50 / 8 = 18.75. Its y is half
    // of the way up to -50.
    EXPECT_EQ(curve.point_at(0.25f), (Point2<float>{18.75f, -25}));
    // The parameter is the height of the middle point above the line between the ends; y grows
    // downward, so 50 up is -50.
    EXPECT_EQ(curve.point_at(0.5f), (Point2<float>{50, -50}));
    EXPECT_EQ(curve.point_at(1.0f), (Point2<float>{100, 0}));
    // Times outside 0 to the duration are held at the nearer end, so callers may overshoot without
    // leaving the curve.
    EXPECT_EQ(curve.point_at(2.0f), (Point2<float>{100, 0}));
    EXPECT_EQ(curve.point_at(-1.0f), (Point2<float>{0, 0}));
    curve.advance(0.75f);
    curve.advance(0.75f);
    // Two steps of 0.75 make 1.5, but the clock stops at the duration of 1.
    EXPECT_EQ(curve.clock(), 1.0f);
    EXPECT_EQ(curve.point(), (Point2<float>{100, 0}));
}

TEST_F(EffectsTest, AnEffectMovesItsEmitterAlongTheCurveUntilItsTimeHasPassed) {
    effect_kind("spark", "2");
    EffectsObject effect("spark");
    ASSERT_TRUE(effect.emitter());
    give_settings(effect);
    effect.set_points({400, 100}, {300, 250});
    // The draw order is the larger y of the two points plus 410, here 250 + 410. The effect
    // without data below follows the same rule with 20 + 410 = 430.
    EXPECT_EQ(effect.draw_order(), 660);
    EXPECT_EQ(effect.emitter()->position(), (Point2<float>{400, 100}));

    // Each update that moves the emitter puts it back on the curve.
    const Point2<float> away{-1, -1};
    for (float elapsed : {0.5f, 1.0f, 1.5f, 2.0f, 2.5f}) {
        // Putting the emitter off the curve first makes it visible whether update() moved it or
        // left it alone.
        effect.emitter()->move_to(away.x, away.y, false);
        effect.update(0.5f);
        EXPECT_EQ(effect.emitter()->position(), effect.interpolators().point_at(elapsed))
            << elapsed;
    }
    // With a time of 2 the fifth update still moves the emitter, because exactly 0 was left before
    // it. Only a negative remainder, here -0.5, stops the effect, so the three updates that follow
    // change nothing.
    EXPECT_FLOAT_EQ(effect.remaining(), -0.5f);
    for (int i = 0; i < 3; ++i) {
        effect.emitter()->move_to(away.x, away.y, false);
        effect.update(0.5f);
        EXPECT_EQ(effect.emitter()->position(), away);
    }
    EXPECT_EQ(effect.emitter()->info().size_start, 2.0f); // "spark" keeps its sizes
}

TEST_F(EffectsTest, KindsShrinkOrFadeTheirParticlesWithTheTimeLeft) {
    // Each kind lasts one second, so the seconds left are also the fraction left that fades or
    // scales the particles.
    effect_kind("water", "1");
    effect_kind("product", "1");
    effect_kind("prizes", "1");
    EffectsObject water("water");
    give_settings(water);
    water.set_points({0, 0}, {10, 10});
    water.update(0.25f);
    // The water kind fades: 0.75 of its second is left, and so is the alpha of its start colour.
    EXPECT_FLOAT_EQ(water.emitter()->info().color_start[3], 0.75f);

    EffectsObject product("product");
    give_settings(product);
    product.set_points({0, 0}, {10, 10});
    product.update(0.25f);
    // The product kind scales both sizes by the time left: 2 * 0.75 = 1.5 and 4 * 0.75 = 3.
    EXPECT_FLOAT_EQ(product.emitter()->info().size_start, 1.5f);
    EXPECT_FLOAT_EQ(product.emitter()->info().size_end, 3.0f);

    EffectsObject prizes("prizes");
    give_settings(prizes);
    prizes.set_points({0, 0}, {10, 10});
    prizes.update(0.5f);
    // Prizes shrink less than the time left: at half time the start size is still 0.7 of 2 and the
    // end size 0.6 of 4, where plain scaling would give 1 and 2.
    EXPECT_FLOAT_EQ(prizes.emitter()->info().size_start, 1.4f);
    EXPECT_FLOAT_EQ(prizes.emitter()->info().size_end, 2.4f);
}

TEST_F(EffectsTest, AnEffectWithoutDataMovesOnceAndDrawsNothing) {
    EffectsObject none("missing");
    EXPECT_EQ(none.time(), 0.0f);
    EXPECT_FALSE(none.emitter());
    none.set_points({10, 20}, {30, 5});
    EXPECT_EQ(none.draw_order(), 430);
    // A time of 0 leaves a remainder of 0, which still allows one step. After it the remainder is
    // -0.1 and the second update is ignored, so elapsed() stays at 0.1.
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

TEST_F(EffectsTest, ALyingProductIsDrawnCentredOnItsPosition) {
    skin_files_->add_image("root/products/apple", solid_image(40, 30, 0xFF00FF00u));
    auto apple = std::make_shared<Product>();
    apple->reset_to("apple");
    Vegetation rose;
    rose.reset_to("rose");
    // A null controller means that the product is not in flight; its place comes from
    // set_position() alone.
    FlyingProduct lying(-1, nullptr, apple, rose);
    lying.set_position({300, 200});
    // The draw order is the picture's lower edge: 200 plus half of its height of 30.
    EXPECT_EQ(lying.draw_order(), 215);
    auto screen = solid_image(400, 300, 0);
    Velk::Graphics g(screen.get());
    lying.draw(&g);
    // 280..319 by 185..214.
    EXPECT_NE(tavik::test::pixel(*screen, 281, 186), 0u);
    // The two inner probes lie one pixel inside opposite corners, and the four outer ones two
    // pixels beyond each side, so a picture shifted by a few pixels is caught.
    EXPECT_NE(tavik::test::pixel(*screen, 318, 213), 0u);
    EXPECT_EQ(tavik::test::pixel(*screen, 278, 200), 0u);
    EXPECT_EQ(tavik::test::pixel(*screen, 300, 183), 0u);
    EXPECT_EQ(tavik::test::pixel(*screen, 321, 200), 0u);
    EXPECT_EQ(tavik::test::pixel(*screen, 300, 216), 0u);
}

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
    std::list<FlyingProduct> products{FlyingProduct(7, drop, apple, rose)};
    products.back().sync_with_controller();

    tavik::test::Output out;
    // Both lists go into one stream, controllers first, and are read in the same order. That lets
    // the product refer to a controller that is already in the stream instead of bringing a second
    // copy.
    write_controller_list(out.stream, controllers);
    write_flying_product_list(out.stream, products);
    ASSERT_TRUE(out.stream.good());
    // The class name itself is part of the record, and an unknown name fails the read, so renaming
    // a controller class would make stored lists unreadable.
    EXPECT_NE(out.bytes().find("class tavik::quorvanel::DropProductController"), std::string::npos);

    ControllerList read_controllers;
    std::list<FlyingProduct> read_products;
    {
        tavik::test::Input in(out.bytes());
        read_controller_list(in.stream, read_controllers);
        read_flying_product_list(in.stream, read_products);
        ASSERT_TRUE(in.stream.good());
    }
    ASSERT_EQ(read_controllers.size(), 3u);
    // A flight is not resumed after reading: its controller comes back finished, with the thing it
    // carried due at the target.
    for (const auto& c : read_controllers)
        EXPECT_TRUE(c->is_finished());
    auto* item_drop =
        dynamic_cast<DropBugItemController*>(std::next(read_controllers.begin())->get());
    ASSERT_TRUE(item_drop && item_drop->item());
    EXPECT_EQ(item_drop->item()->position(), (Point{40, 30}));
    ASSERT_EQ(read_products.size(), 1u);
    FlyingProduct& back = read_products.front();
    // One controller object for the list and the product.
    EXPECT_EQ(back.controller(), read_controllers.front());
    EXPECT_EQ(back.mark_id(), 7);
    // The stored place is still the start of the drop. It changes only when the product is
    // synchronised with its finished controller.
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
    // Finished controllers are dropped from the list, and all three came back finished, so one
    // update empties it.
    update_controllers(read_controllers, 0.1f);
    EXPECT_TRUE(read_controllers.empty());
}

TEST_F(EffectsTest, DamagedControllerListsFailTheStream) {
    ControllerList controllers{std::make_shared<GatherProductEffectController>()};
    tavik::test::Output out;
    write_controller_list(out.stream, controllers);
    const std::string good = out.bytes();
    const std::string name = "class tavik::quorvanel::GatherProductEffectController";
    std::string unknown = good;
    // The changed name has the same length as the real one, so the rest of the record keeps its
    // layout and only the class lookup can fail.
    unknown.replace(unknown.find(name), name.size(),
                    "class tavik::quorvanel::GatherProductEffectControlleX");
    // In turn: a negative count, a count far beyond the data that follows, a record cut after 12
    // bytes, and a class that no factory knows.
    const std::string cases[] = {le32(0) + le32(-3), le32(0) + le32(100000), good.substr(0, 12),
                                 unknown};
    for (const std::string& bytes : cases) {
        // The list starts with an entry to show that a failed read also clears what was there
        // before.
        ControllerList list{std::make_shared<GatherProductEffectController>()};
        tavik::test::Input in(bytes);
        read_controller_list(in.stream, list);
        EXPECT_TRUE(in.stream.fail());
        EXPECT_TRUE(list.empty());
    }
    // With program_mask the same failure is thrown instead of only being kept in the stream's
    // state.
    tavik::test::Input raising(unknown, tavik::io::Stream::program_mask);
    ControllerList list;
    EXPECT_THROW(read_controller_list(raising.stream, list), tavik::io::Failure);
}
