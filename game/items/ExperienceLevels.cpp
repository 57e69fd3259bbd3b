/*
 * Converts between total experience and level through a table of running totals. load turns the
 * amounts per level into thresholds; level_for and threshold_for read that table and continue past
 * its end by last_step. Sums are made in 64 bits and clamped to 32 on the way out.
 */
#include "game/items/ExperienceLevels.h"

#include <algorithm>
#include <limits>
#include <pugixml.hpp>

#include "game/common/LocationData.h"
#include "wendle/properties/ValueUpdater.h"
#include "wendle/xml/PugiXmlNodeReader.h"

namespace tavik::quorvanel {
namespace {

int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

ExperienceLevels::ExperienceLevels() = default;

void ExperienceLevels::load() {
    // Cleared before the lookup, so a document without the node leaves an empty table, for which
    // both conversions give 0.
    thresholds_.clear();
    int64_t total = 0;
    const pugi::xml_node levels = location_skills()->find_node("exp_levels");
    if (!levels)
        return;
    for (const pugi::xml_node& child : levels.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const pugi::xml_attribute l = child.attribute("l");
        if (!l)
            continue;
        // Steps of 100, 150 and 250 become the thresholds 100, 250 and 500.
        total += properties::text_to_int(l.value());
        thresholds_.push_back(clamp32(total));
    }
}

int64_t ExperienceLevels::last_step() const {
    const std::size_t n = thresholds_.size();
    if (n == 0)
        return 0;
    return n == 1 ? int64_t{thresholds_[0]} : int64_t{thresholds_[n - 1]} - thresholds_[n - 2];
}

int32_t ExperienceLevels::level_for(int32_t experience) const {
    const auto n = static_cast<int64_t>(thresholds_.size());
    const auto above = std::find_if(thresholds_.begin(), thresholds_.end(),
                                    [&](int32_t t) { return t > experience; });
    // The index is the level: with 100, 250 and 500, an experience of 250 finds 500 at index 2,
    // and threshold_for(2) gives 250 back.
    if (above != thresholds_.end())
        return static_cast<int32_t>(above - thresholds_.begin());
    if (n == 0)
        return 0;
    const int64_t s = last_step();
    // Equal last thresholds give a step of 0, which must not reach the division.
    if (s <= 0)
        return clamp32(n);
    // With the same table, 1010 is 510 past the end; 510 / 250 adds 2 whole levels to 3, giving 5.
    return clamp32(n + (int64_t{experience} - thresholds_.back()) / s);
}

int32_t ExperienceLevels::threshold_for(int32_t level) const {
    const auto n = static_cast<int64_t>(thresholds_.size());
    if (level <= 0 || n == 0)
        return 0;
    if (level <= n)
        return thresholds_[level - 1];
    return clamp32(int64_t{thresholds_.back()} + (int64_t{level} - n) * last_step());
}

} // namespace tavik::quorvanel
