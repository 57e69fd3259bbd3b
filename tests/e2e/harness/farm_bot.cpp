#include "farm_bot.h"

namespace qv_e2e {
namespace {

std::optional<Spot> first_within(const std::vector<Spot>& spots, const Reach& reach) {
    for (const Spot& s : spots)
        if (reach.holds(s))
            return s;
    return std::nullopt;
}

} // namespace

Action choose_action(const FieldView& view, const Reach& reach) {
    if (auto s = first_within(view.bugs, reach))
        return {Act::hit_bug, *s};
    if (view.product_room) {
        if (auto s = first_within(view.lying, reach))
            return {Act::pick_lying, *s};
        if (auto s = first_within(view.ripe, reach))
            return {Act::gather, *s};
    }
    if (view.water > 0)
        if (auto s = first_within(view.hungry, reach))
            return {Act::water, *s};
    if (view.water == 0 && view.water_room > 0 && view.well && reach.holds(*view.well))
        return {Act::use_well, *view.well};
    if (view.helper && view.can_whistle && view.updates_since_whistle >= kWhistleEvery)
        return {Act::whistle, *view.helper, true};
    return {};
}

bool is_farm_target(const std::string& name) {
    return name == "bug" || name == "product" || name == "lying" || name == "hungry" ||
           name == "ridge" || name == "helper";
}

std::optional<Spot> farm_target(const FieldView& view, const std::string& name, const Reach& reach) {
    if (name == "bug")
        return first_within(view.bugs, reach);
    if (name == "product")
        return first_within(view.ripe, reach);
    if (name == "lying")
        return first_within(view.lying, reach);
    if (name == "hungry")
        return first_within(view.hungry, reach);
    if (name == "ridge")
        return first_within(view.empty_ridges, reach);
    if (name == "helper" && view.helper && reach.holds(*view.helper))
        return view.helper;
    return std::nullopt;
}

} // namespace qv_e2e
