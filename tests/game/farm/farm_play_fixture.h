// A game on the fixture location "field_farm" with the property managers a
// farm day reads (common, language, "bugs", "product", "vegetation") over
// texts of the test, an in-memory language skin holding the storages'
// pictures, and a test clock behind the stopwatches.
#pragma once
#include <memory>
#include <string>

#include "field_fixture.h"
#include "game/bouquets/BouquetOrder.h"
#include "game/common/CommonParam.h"
#include "game/common/LocationData.h"
#include "game/farm/crops/Product.h"
#include "game/farm/Farm.h"
#include "game/session/Game.h"
#include "game/shell/Factories.h"
#include "game/test_clock.h"
#include "t/Clock.h"

namespace qv_test {


// "<root>" + body + "</root>" as a property file.
inline std::string tree(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><root>" + body + "</root>";
}

} // namespace qv_test

class FarmPlayTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        tavik::set_clock_source(&clock_);
        tavik::quorvanel::clear_location_data();
        tavik::quorvanel::clear_bouquet_layout_cache();
        for (const char* box : {"box_1", "box_2", "box_3"})
            for (const char* part : {"storage", "content", "mask"})
                skin().add_image(std::string("root/product_storage/") + box + "/" + part,
                                 tavik::test::solid_image(2, 4, 0xFFFFFFFFu));
        for (const char* barrel : {"barrel_1", "barrel_2"})
            for (const char* part : {"barrel", "water", "mask"})
                skin().add_image(std::string("root/water_storage/") + barrel + "/" + part,
                                 tavik::test::solid_image(2, 4, 0xFFFFFFFFu));
    }

    void TearDown() override {
        game_.reset();
        tavik::quorvanel::CommonParam::instance().release_binding();
        tavik::set_clock_source(nullptr);
        FieldTest::TearDown();
    }

    // The managers over the given trees (bodies inside <root>), then the
    // common parameters bound to them.
    void properties(const std::string& common, const std::string& language,
                    const std::string& products = {}, const std::string& bugs = {},
                    const std::string& vegetation = {}) {
        using qv_test::tree;
        auto selecter = std::make_shared<tavik::wendle::PropertyManagerSelecter>();
        tavik::wendle::set_property_manager_selecter(selecter);
        selecter->register_property_manager(tavik::wendle::kCommonPropertyManagerId,
                                            file("common.xml", tree(common)));
        selecter->register_property_manager(tavik::wendle::kLangPropertyManagerId,
                                            file("lang.xml", tree(language)));
        selecter->register_property_manager("bugs", file("bugs.xml", tree(bugs)));
        selecter->register_property_manager("product", file("product.xml", tree(products)));
        selecter->register_property_manager("vegetation", file("vegetation.xml", tree(vegetation)));
        selecter->close_files();
        tavik::quorvanel::CommonParam::instance().rebind();
    }

    // A new game on "field_farm" and its farm.
    tavik::quorvanel::Farm& make_farm() {
        game_ = std::make_unique<tavik::quorvanel::Game>(tavik::quorvanel::game_makers());
        game_->set_current_location("field_farm");
        return *game_->current_farm();
    }

    qv_test::TestClock clock_;
    std::unique_ptr<tavik::quorvanel::Game> game_;
};
