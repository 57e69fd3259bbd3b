/*
 * Decides what a bot playing the farm does next, given a view of the things on the field.
 * HumanPace makes the bot slower and less exact: noticed() hides things until they have been in
 * view long enough, and aim() shifts a click and starts the pause that the next noticed() calls
 * keep. choose_action() then takes the first possible action in a fixed order of importance, while
 * farm_target() looks up one named kind of thing.
 */
#include "farm_bot.h"

namespace qv_e2e {
namespace {

// The order of the list decides, not the distance: the first spot within reach wins.
std::optional<Spot> first_within(const std::vector<Spot>& spots, const Reach& reach) {
    for (const Spot& s : spots)
        if (reach.holds(s))
            return s;
    return std::nullopt;
}

// The spots whose things have been seen since `react` updates.
std::vector<Spot> seen_long(const std::vector<Spot>& spots, const std::map<const void*, int>& first_seen,
                            int update, int react = kReactUpdates) {
    std::vector<Spot> kept;
    for (const Spot& s : spots) {
        const auto it = first_seen.find(s.id);
        if (it != first_seen.end() && update - it->second >= react)
            kept.push_back(s);
    }
    return kept;
}

} // namespace

// The times are rebuilt from the current view on each call, so a thing that disappears is
// forgotten and has to wait in full when it returns.
FieldView HumanPace::noticed(const FieldView& view, int update) {
    std::map<const void*, int> seen;
    auto note = [&](const Spot& s) {
        const auto it = first_seen_.find(s.id);
        seen[s.id] = it == first_seen_.end() ? update : it->second;
    };
    for (const auto* list : {&view.bugs, &view.lying, &view.ripe, &view.hungry})
        for (const Spot& s : *list)
            note(s);
    if (view.well)
        note(*view.well);
    first_seen_ = std::move(seen);
    FieldView kept = view;
    kept.bugs = seen_long(view.bugs, first_seen_, update);
    kept.lying = seen_long(view.lying, first_seen_, update);
    kept.ripe = seen_long(view.ripe, first_seen_, update);
    kept.hungry = seen_long(view.hungry, first_seen_, update, thirst_updates_);
    if (view.well && seen_long({*view.well}, first_seen_, update).empty())
        kept.well.reset();
    // The times were updated above, so waiting goes on during the pause after a click.
    if (update - last_click_ < kClickGap) {
        kept.bugs.clear();
        kept.lying.clear();
        kept.ripe.clear();
        kept.hungry.clear();
        kept.well.reset();
        kept.helper.reset();
    }
    return kept;
}

Spot HumanPace::aim(const Spot& target, int update) {
    last_click_ = update;
    auto offset = [this] {
        // The remainder lies between 0 and 2 * kAimSlack; a slack of 3 would give offsets from -3
        // to 3. Equal seeds repeat the same clicks.
        seed_ = seed_ * 1103515245u + 12345u;
        return int((seed_ >> 16) % (2 * kAimSlack + 1)) - kAimSlack;
    };
    Spot at = target;
    at.x += offset();
    at.y += offset();
    return at;
}

// Without hungry spots and a well, choose_action() can neither water nor refill.
FieldView styled_view(FieldView view, BotStyle style) {
    if (style == BotStyle::dry) {
        view.hungry.clear();
        view.well.reset();
    }
    return view;
}

BotStyle bot_style(const std::string& name) {
    return name == "human" ? BotStyle::human
           : name == "slow" ? BotStyle::slow
           : name == "dry"  ? BotStyle::dry
                            : BotStyle::quick;
}

HumanPace pace_of(BotStyle style) {
    return HumanPace(style == BotStyle::slow ? kSlowThirstUpdates : kReactUpdates);
}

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
    // Water is fetched only when none is left, not to top up.
    if (view.water == 0 && view.water_room > 0 && view.well && reach.holds(*view.well))
        return {Act::use_well, *view.well};
    if (view.helper && view.can_whistle && view.updates_since_whistle >= kWhistleEvery)
        return {Act::whistle, *view.helper, true};
    return {};
}

// farm_target() returns nothing both for an unknown name and for nothing in reach; this tells the
// two apart.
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
