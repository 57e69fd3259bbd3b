// Bugs on a farm of their own: the game of the farm tests with bug kinds of
// this fixture, an in-memory language skin for the bug pictures, a log file
// that shows the sounds, and an empty farm whose 33 x 41 grid the tests
// block and free as they need.
#pragma once
#include <fstream>
#include <sstream>

#include "game/bugs/Bug.h"
#include "game/farm/farm_fixture.h"
#include "game/items/QuestItem.h"
#include "game/log_text.h"
#include "game/shell/Factories.h"
#include "t/Log.h"
#include "velk/graphics/Graphics.h"
#include "wendle/gui/skin/Skin.h"

namespace bug_test {

using namespace farm_test;
using tavik::test::solid_image;

// A: dies into B through non-looping hit and change animations of 0.5 s.
inline const char* const kBugKinds = R"(<?xml version="1.0" encoding="utf-8"?>
<root><bugs>
  <ant life="2" exp="4" click_radius="10"/>
  <loot items="a; b ;c"/>
  <A exp="5" reincorn="B" items="a"><anims>
    <hit play_time="0.5" loop="false"/><reincorn play_time="0.5" loop="false"/></anims></A>
  <B life="7" exp="3" speed="20"/>
  <runner speed="50" attack="1"/>
</bugs></root>)";

struct BugEvents : GameEventsListener {
    int hits = 0;
    float damage = 0;
    void on_bug_hit(Bug*, float d) override {
        ++hits;
        damage = d;
    }
};

class BugTest : public FarmTest {
protected:
    void SetUp() override {
        FarmTest::SetUp();
        game_.reset();
        make_managers(kVegetation, kBugKinds);
        skin_files_ = std::make_unique<tavik::test::SkinFiles>(dir_ + "/skin");
        farm_test::add_storage_pictures(*skin_files_);
        game_ = std::make_unique<Game>(game_makers());
        game_->set_session(&session_);
        game_->events().add_listener(&bug_events_);
        game_->set_current_location("location_1");
        log_ = dir_ + "/bugs.log";
        tavik::reset_log_state_for_tests(log_);
        field_ = std::make_unique<Farm>(&game_->roles(), game_->makers().creatures);
        field_->obstacle_grid().resize(800, 600, 25, 15);
    }

    void TearDown() override {
        field_.reset();
        tavik::reset_log_state_for_tests(log_);
        FarmTest::TearDown();
    }

    WayMap& grid() { return field_->obstacle_grid(); }

    // The five loaded direction pictures of a bug's animation, w x h, one
    // frame each; "right_down" gets a red left half and a blue right half.
    void add_strips(const std::string& bug, const std::string& anim, int w, int h) {
        for (const char* d : {"up", "right_up", "right", "down"})
            skin_files_->add_image("data/bugs/" + bug + "/" + anim + "/" + d,
                                   solid_image(w, h, 0xFF00FF00u));
        auto right_down = solid_image(w, h, 0xFF0000FFu);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w / 2; ++x)
                right_down->GetBits()[y * w + x] = 0xFFFF0000u;
        right_down->BitsChanged();
        skin_files_->add_image("data/bugs/" + bug + "/" + anim + "/right_down", right_down);
    }

    // A bug made as the waves make it (on the field, or on another farm).
    std::shared_ptr<Bug> make_bug(const std::string& kind, float x, float y, Farm* on = nullptr) {
        auto bug =
            std::make_shared<Bug>(kind, tavik::math::Point2<float>{x, y}, on ? on : field_.get());
        bug->init();
        return bug;
    }

    // A ridge of the field (or of another farm) with its bed marked, holding
    // a plant of the kind.
    std::shared_ptr<Vegetation> add_planted_ridge(Point centre, const std::string& kind,
                                                  Farm* on = nullptr) {
        Farm& farm = on ? *on : *field_;
        auto ridge = std::make_shared<Ridge>(centre, Ridge::Size{20, 10}, nullptr, "bed");
        farm.obstacle_grid().add_rect({centre.x - 5, centre.y - 5}, 10, 10);
        farm.ridges().push_back(ridge);
        auto p = std::make_shared<Vegetation>();
        p->reset_to(kind);
        ridge->set_vegetation(p);
        p->set_ridge(ridge.get());
        return p;
    }

    std::string log_text() const { return qv_test::read_log(log_); }
    static int occurrences(const std::string& text, const std::string& what) {
        return qv_test::occurrences(text, what);
    }

    // Both channels of the pixel near the colour (blending may round).
    static bool near(uint32_t pixel, uint32_t argb) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int a = static_cast<int>((pixel >> shift) & 0xFF);
            const int b = static_cast<int>((argb >> shift) & 0xFF);
            if (a - b > 2 || b - a > 2)
                return false;
        }
        return true;
    }

    // How many dynamic marks the grid holds.
    int marks() { return static_cast<int>(grid().dynamic_obstacles().size()); }

    BugEvents bug_events_;
    std::unique_ptr<Farm> field_;
    std::string log_;
};

} // namespace bug_test
