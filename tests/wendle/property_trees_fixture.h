// A test folder with empty language and common property trees registered,
// so that skins and property holders have somewhere to read and write.
#pragma once
#include <memory>
#include <string>

#include "properties/PropertyManagerSelecter.h"
#include "wendle_fixture.h"

class PropertyTreesTest : public WendleTest {
protected:
    void SetUp() override {
        WendleTest::SetUp();
        selecter_ = std::make_shared<tavik::wendle::PropertyManagerSelecter>();
        tavik::wendle::set_property_manager_selecter(selecter_);
        for (const char* id : {"common_property_manager_id", "lang_property_manager_id"})
            selecter_->register_property_manager(id, write(std::string(id) + ".xml", ""));
    }
    void TearDown() override {
        tavik::wendle::set_property_manager_selecter(nullptr);
        WendleTest::TearDown();
    }

    std::shared_ptr<tavik::wendle::PropertyManagerSelecter> selecter_;
};
