/*
 * Keeps two tables of marks by day, one for setting and one for resetting, in step with the
 * property tree and applies them to the world map. A changed "marks" list rebuilds its whole
 * table, while a changed "day" only moves one entry within it. Both tables are sorted by day,
 * which lets apply stop at the first later day.
 */
#include "game/world/SetMarkByDay.h"

#include <algorithm>
#include <vector>

#include "game/common/PropertyUpdaters.h"
#include "game/context/WorldMap.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/SplitList.h"

namespace tavik::quorvanel {

SetMarkByDay::SetMarkByDay()
    : set_holder_(
          std::make_unique<wendle::WendlePropertyHolder>("root/set_mark_by_day/set", false)),
      reset_holder_(
          std::make_unique<wendle::WendlePropertyHolder>("root/set_mark_by_day/reset", false)) {
    set_holder_->get_string("marks", "",
                            properties::make_property_value_updater<std::string>(
                                [this](std::string value) { on_set_list(value); }));
    reset_holder_->get_string("marks", "",
                              properties::make_property_value_updater<std::string>(
                                  [this](std::string value) { on_reset_list(value); }));
}

// Defined here because the header only declares WendlePropertyHolder, and unique_ptr needs the
// complete type to delete it.
SetMarkByDay::~SetMarkByDay() = default;

void SetMarkByDay::on_set_list(const std::string& value) {
    rebuild(set_marks_, *set_holder_, value);
}

void SetMarkByDay::on_reset_list(const std::string& value) {
    rebuild(reset_marks_, *reset_holder_, value);
}

void SetMarkByDay::rebuild(DayMap& map, wendle::WendlePropertyHolder& holder,
                           const std::string& value) {
    std::vector<std::string> names;
    split_semicolon_list(names, value);
    map.clear();
    const std::string base = holder.path();
    for (const std::string& name : names) {
        auto entry = std::make_shared<MarkData>();
        entry->name = name;
        entry->holder = std::make_shared<wendle::WendlePropertyHolder>(base + "/" + name, false);
        MarkData* raw = entry.get();
        // The updater refers to the map and the entry without owning them. If it runs before the
        // entry is filed below, on_day_changed finds nothing to move and just stores the day,
        // which then becomes the key.
        entry->holder->get_int("day", 0,
                               properties::make_property_value_updater<int>(
                                   [&map, raw](int day) { on_day_changed(map, *raw, day); }));
        map[entry->day].push_back(entry);
    }
}

void SetMarkByDay::on_day_changed(DayMap& map, MarkData& entry, int32_t day) {
    const auto list = map.find(entry.day);
    if (list != map.end()) {
        auto& entries = list->second;
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [&](const auto& e) { return e.get() == &entry; });
        if (it != entries.end()) {
            // Holds the entry while it is in neither list; erasing could otherwise drop the last
            // owner and leave the entry reference dangling.
            std::shared_ptr<MarkData> keep = *it;
            entries.erase(it);
            // Days without entries are removed. An entry alone on day 3 that moves to 5 takes key
            // 3 out of the map.
            if (entries.empty())
                map.erase(list);
            map[day].push_back(keep);
        }
    }
    // Comes last because the old day is the key for the search above.
    entry.day = day;
}

void SetMarkByDay::apply(WorldMap& map, int32_t day) const {
    for (const auto& [when, entries] : set_marks_) {
        if (when > day)
            break;
        for (const auto& entry : entries)
            map.set_mark(entry->name);
    }
    for (const auto& [when, entries] : reset_marks_) {
        if (when > day)
            break;
        for (const auto& entry : entries)
            map.reset_mark(entry->name);
    }
    // With a reset on day 3 and a set on day 5, apply for day 5 clears the mark in the loop above,
    // and this lookup sets it again.
    if (const auto today = set_marks_.find(day); today != set_marks_.end())
        for (const auto& entry : today->second)
            map.set_mark(entry->name);
    if (const auto today = reset_marks_.find(day); today != reset_marks_.end())
        for (const auto& entry : today->second)
            map.reset_mark(entry->name);
}

} // namespace tavik::quorvanel
