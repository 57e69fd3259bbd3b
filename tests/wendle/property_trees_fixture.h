// A test folder with empty language and common property trees registered,
// so that skins and property holders have somewhere to read and write; the
// trees go with the test.
#pragma once
#include "wendle_fixture.h"

class PropertyTreesTest : public WendleTest {
protected:
    void SetUp() override {
        WendleTest::SetUp();
        use_property_files("");
    }
    void TearDown() override {
        tavik::wendle::set_property_manager_selecter(nullptr);
        WendleTest::TearDown();
    }
};
