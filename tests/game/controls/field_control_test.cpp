// The field control: the farm gets the cursor and presses no control took,
// the field draws its objects in stable draw order, and the developer keys
// work only with cheats on.
#include <memory>

#include "field_control_fixture.h"
#include "game/bugs/FarmBugs.h"
#include "game/common/CursorKind.h"
#include "game/controls/FieldControl.h"
#include "game/farm/visuals/Obstacle.h"
#include "wendle/config/ConfigAttribute.h"
#include "wendle/Events.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/Input.h"

using namespace bug_test;
using tavik::quorvanel::CursorKind;
using tavik::quorvanel::FieldControl;
using tavik::quorvanel::Obstacle;

namespace {

// The configuration is shared by the whole process, so cheats are switched off before each test
// and again after it, and no setting leaks into other tests.
class FieldControlTest : public FieldControlFixture {
protected:
    void SetUp() override {
        FieldControlFixture::SetUp();
        set_cheats(false);
    }
    void TearDown() override {
        set_cheats(false);
        FieldControlFixture::TearDown();
    }
    static void set_cheats(bool on) {
        auto& config = tavik::wendle::application_config_file();
        config.set_bool("debug/@cheats_enabled", on);
        config.init_values();
    }
    // Sends the key through the control's own event handling and tells whether it was handled.
    bool key(int code) {
        tavik::wendle::KeyPressEvent e(&input_, code);
        return bool(field_control_->handle_event(e));
    }

    tavik::wendle::Input input_;
};

} // namespace

TEST_F(FieldControlTest, CoversItsParentAndTakesCursorAndKeyEvents) {
    EXPECT_EQ(field_control_->dimensions(), (tavik::math::Dimensions2<int>{800, 600}));
    tavik::wendle::PositionEvent move(&input_, {0, 0});
    tavik::wendle::KeyPressEvent press(&input_, 65);
    EXPECT_TRUE(bool(field_control_->filter_event(move)));
    EXPECT_TRUE(bool(field_control_->filter_event(press)));
}

TEST_F(FieldControlTest, AMoveOverEmptyFieldSetsTheNormalCursorOnce) {
    input_.set_position({700, 50});
    tavik::wendle::PositionEvent move(&input_, {1, 1});
    EXPECT_FALSE(bool(field_control_->handle_event(move)));
    EXPECT_EQ(field_control_->cursor_kind(), CursorKind::normal);
    // The second move finds the normal cursor already set and must leave it so. Both moves stay
    // unhandled.
    EXPECT_FALSE(bool(field_control_->handle_event(move)));
    EXPECT_EQ(field_control_->cursor_kind(), CursorKind::normal);
}

TEST_F(FieldControlTest, AnUnhandledPressReachesTheFarm) {
    auto bug = make_bug("ant", 300, 300);
    FarmBugs::of(*field_)->bugs().push_back(bug);
    input_.set_position({300, 300});
    tavik::wendle::SelectPressEvent press(&input_, false);
    // The field acts on it and still leaves it unhandled.
    EXPECT_FALSE(bool(field_control_->handle_event(press)));
    EXPECT_EQ(bug_events_.hits, 1);
}

TEST_F(FieldControlTest, TheDeveloperKeysWorkOnlyWithCheatsOn) {
    field_->add_obstacle(std::make_shared<Obstacle>(Point{100, 100}, Obstacle::Size{50, 40}, "rock",
                                                    Point{0, 0}));
    const float left = field_->time_left();
    // With cheats off each key must go unhandled as well as have no effect. No time passes in
    // between, so the remaining time can be compared exactly.
    for (const int code : {79, 87, 66, 73, 70})
        EXPECT_FALSE(key(code));
    EXPECT_EQ(field_->time_left(), left);
    EXPECT_FALSE(field_control_->show_obstacles() || field_control_->show_grid() ||
                 field_control_->show_paths() || field_control_->show_wave_info());

    set_cheats(true);
    // This key uses up the day's remaining time at once, and the next one switches the obstacle
    // overlay on.
    key(70);
    EXPECT_EQ(field_->time_left(), 0.0f);
    key(79);
    ASSERT_TRUE(field_control_->show_obstacles());
    auto screen = solid_image(800, 600, 0xFFFFFFFFu);
    Velk::Graphics g(screen.get());
    field_control_->on_draw(g);
    // The obstacle covers x from 100 to 150 and y from 100 to 140. The first two points lie on its
    // left and top edges and must be black, with alpha masked out. The third lies inside and must
    // stay white, as only the outline is drawn.
    EXPECT_EQ(tavik::test::pixel(*screen, 100, 120) & 0xFFFFFFu, 0u);
    EXPECT_EQ(tavik::test::pixel(*screen, 120, 100) & 0xFFFFFFu, 0u);
    EXPECT_EQ(tavik::test::pixel(*screen, 120, 120), 0xFFFFFFFFu);
    // Every overlay draws without a fault, the wave text included.
    for (const int code : {87, 66, 73})
        key(code);
    field_control_->on_draw(g);
}

TEST_F(FieldControlTest, ObjectsOfOneDrawOrderKeepTheirCollectionOrder) {
    skin_files_->add_image("root/obstacles/red", solid_image(10, 10, 0xFFFF0000u));
    skin_files_->add_image("root/obstacles/blue", solid_image(10, 10, 0xFF0000FFu));
    field_->add_obstacle(
        std::make_shared<Obstacle>(Point{45, 45}, Obstacle::Size{10, 10}, "red", Point{0, 0}));
    // Red covers x from 45 to 55 and blue from 50 to 60, both at the same height, so they overlap
    // from 50 to 55.
    field_->add_obstacle(
        std::make_shared<Obstacle>(Point{50, 45}, Obstacle::Size{10, 10}, "blue", Point{0, 0}));
    auto screen = solid_image(800, 600, 0);
    Velk::Graphics g(screen.get());
    field_control_->on_draw(g);
    // x = 52 lies in the overlap and shows blue, which was added later and so is drawn on top. x =
    // 47 is covered by red alone, which proves that red was drawn too. An unstable sort could swap
    // the two.
    EXPECT_TRUE(near(tavik::test::pixel(*screen, 52, 50), 0xFF0000FFu));
    EXPECT_TRUE(near(tavik::test::pixel(*screen, 47, 50), 0xFFFF0000u));
}
