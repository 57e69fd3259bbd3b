// A field control over the bug fixture's farm, on an 800 x 600 host control
// standing for the play screen's root.
#pragma once
#include <memory>

#include "game/bugs/bug_fixture.h"
#include "game/controls/FieldControl.h"
#include "wendle/gui/BasicScreen.h"

class FieldControlFixture : public bug_test::BugTest {
protected:
    void SetUp() override {
        BugTest::SetUp();
        tavik::wendle::set_screen_dimensions({800, 600});
        host_.set_dimensions({800, 600});
        field_control_ =
            std::make_unique<tavik::quorvanel::FieldControl>(&host_, field_.get());
    }
    void TearDown() override {
        field_control_.reset();
        BugTest::TearDown();
    }

    tavik::wendle::Control host_;
    std::unique_ptr<tavik::quorvanel::FieldControl> field_control_;
};
