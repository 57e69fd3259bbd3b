/*
 * Checks that sorting by draw order is ascending and stable, using minimal objects whose key is a
 * plain field.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/farm/visuals/VisualObject.h"

using tavik::quorvanel::sort_by_draw_order;
using tavik::quorvanel::VisualObject;
using tavik::quorvanel::VisualObjectList;

namespace {

struct Thing : VisualObject {
    Thing(std::string n, int32_t o) : name(std::move(n)), order(o) {}
    int32_t draw_order() const override { return order; }
    void draw(Velk::Graphics*) override {}
    std::string name;
    int32_t order;
};

} // namespace

TEST(VisualObject, SortIsAscendingAndKeepsGatheringOrderOfEqualKeys) {
    std::vector<Thing> things = {{"obstacle", 170}, {"ridge", -9900}, {"plant", 170},
                                 {"bug", 50},       {"effect", 50},   {"storage", 400},
                                 {"helper", 180},   {"well", -10}};
    VisualObjectList list;
    // The list holds bare pointers into things, so that vector must not grow while the list is in
    // use.
    for (Thing& t : things)
        list.push_back(&t);
    sort_by_draw_order(list);
    std::vector<std::string> names;
    for (VisualObject* o : list)
        names.push_back(static_cast<Thing*>(o)->name);
    // Two pairs share a key, bug and effect at 50, obstacle and plant at 170. Each pair must come
    // out in the order it was added.
    EXPECT_EQ(names, (std::vector<std::string>{"ridge", "well", "bug", "effect", "obstacle",
                                               "plant", "helper", "storage"}));
    things[0].update(1.0f); // the base step does nothing
    EXPECT_EQ(things[0].order, 170);
}
