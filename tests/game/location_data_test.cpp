/*
 * Checks that a location's document is read from disk once per name and then served from a store
 * that outlives the call, until clear_location_data() empties it. The test works inside its own
 * folder and clears the store on both sides, so no document passes between it and other tests.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <pugixml.hpp>

#include "game/LocationData.h"
#include "game_fixture.h"
#include "wendle/PugiXmlNodeReader.h"

using tavik::quorvanel::location_data;

TEST_F(GameTest, LocationDocumentsAreReadOncePerName) {
    const auto old = std::filesystem::current_path();
    std::filesystem::create_directories(dir_ + "/xml/locations");
    std::filesystem::current_path(dir_);
    tavik::quorvanel::clear_location_data();
    file("xml/locations/meadow.xml", R"(<farm time="60"/>)");

    const auto doc = location_data("meadow");
    EXPECT_EQ(doc->find_node("farm").attribute("time").as_int(), 60);
    file("xml/locations/meadow.xml", R"(<farm time="5"/>)");
    // The file now says 5, yet the same document object comes back.
    EXPECT_EQ(location_data("meadow"), doc); // kept for the run
    // A name without a file still gives a document that can be searched; it just has no "farm"
    // node.
    EXPECT_FALSE(location_data("nowhere")->find_node("farm"));

    tavik::quorvanel::clear_location_data();
    EXPECT_EQ(location_data("meadow")->find_node("farm").attribute("time").as_int(), 5);
    tavik::quorvanel::clear_location_data();
    std::filesystem::current_path(old);
}
