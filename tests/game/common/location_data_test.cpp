/*
 * Checks that location documents are cached by name until the cache is cleared, and that an
 * unknown name yields a document without the requested node.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "game/common/LocationData.h"
#include "game/farm/field_fixture.h"
#include "wendle/xml/PugiXmlNodeReader.h"

using tavik::quorvanel::location_data;

TEST(LocationData, DocumentsAreReadOncePerName) {
    // Drops whatever earlier tests in this process have loaded.
    tavik::quorvanel::clear_location_data();
    const auto doc = location_data("field_farm");
    EXPECT_EQ(doc->find_node("farm").attribute("time").as_int(), 60);
    EXPECT_EQ(location_data("field_farm"), doc); // kept for the run
    EXPECT_FALSE(location_data("nowhere")->find_node("farm"));

    tavik::quorvanel::clear_location_data();
    const auto again = location_data("field_farm");
    EXPECT_NE(again, doc);
    EXPECT_EQ(again->find_node("farm").attribute("time").as_int(), 60);
}
