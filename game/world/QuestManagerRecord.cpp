// The quest manager's record inside a town's record: the holders, the
// active steps by name, the day delays, the enabled quests, the news and
// the stored farm state.
#include <map>
#include <string>

#include "game/world/QuestManager.h"
#include "t/Log.h"
#include "t/Stream.h"

namespace tavik::quorvanel {
namespace {

using wendle::quests::Quest;
using wendle::quests::SubQuest;

// The holder table by names: holder -> quest -> step names.
using HolderTable = std::map<std::string, std::map<std::string, std::list<std::string>>>;

// The fields go out in a fixed order without names, so read_stored_state must take them in exactly
// this order. The leading 1 tells it that can_buy_water and manual_work are in the record.
void write_stored_state(io::OStream& s, const StoredFarmState& state) {
    io::write_int32(s, 1);
    io::write_bool(s, state.present);
    io::write_int32(s, state.water_barrels);
    io::write_int32(s, state.water_barrel_limit);
    io::write_int32(s, state.product_boxes);
    io::write_int32(s, state.product_box_limit);
    io::write_bool(s, state.has_well);
    io::write_bool(s, state.can_buy_well);
    io::write_bool(s, state.can_buy_water);
    io::write_bool(s, state.manual_work);
    io::write_int32(s, state.money);
    io::write_int32(s, state.installed_ridges);
    io::write_int32(s, state.all_ridges);
    io::write_string(s, state.pests_key);
    io::write_container(s, state.reserved_names);
    io::write_bool(s, state.has_helper);
    // No length is written for the two arrays, so their size of 4 is part of the format: four farm
    // flags, then four town flags.
    for (bool on : state.farm_enabled)
        io::write_bool(s, on);
    for (bool on : state.town_enabled)
        io::write_bool(s, on);
}

void read_stored_state(io::IStream& s, StoredFarmState& state) {
    int32_t version = 0;
    io::read_int32(s, version);
    io::read_bool(s, state.present);
    io::read_int32(s, state.water_barrels);
    io::read_int32(s, state.water_barrel_limit);
    io::read_int32(s, state.product_boxes);
    io::read_int32(s, state.product_box_limit);
    io::read_bool(s, state.has_well);
    io::read_bool(s, state.can_buy_well);
    // A version 0 record goes straight from can_buy_well to money. Reading these two from it would
    // shift every later field, so they are skipped and keep the values the caller passed in.
    if (s && version >= 1) {
        io::read_bool(s, state.can_buy_water);
        io::read_bool(s, state.manual_work);
    }
    io::read_int32(s, state.money);
    io::read_int32(s, state.installed_ridges);
    io::read_int32(s, state.all_ridges);
    io::read_string(s, state.pests_key);
    io::read_list(s, state.reserved_names);
    io::read_bool(s, state.has_helper);
    for (bool& on : state.farm_enabled)
        io::read_bool(s, on);
    for (bool& on : state.town_enabled)
        io::read_bool(s, on);
}

void write_news_entry(io::OStream& s, const QuestNewsEntry& entry) {
    io::write_int32(s, 0);
    io::write_string(s, entry.name);
    io::write_int32(s, static_cast<int32_t>(entry.offered.size()));
    for (bool bit : entry.offered)
        io::write_bool(s, bit);
}

void read_news_entry(io::IStream& s, QuestNewsEntry& entry) {
    int32_t version = 0;
    io::read_int32(s, version);
    io::read_string(s, entry.name);
    entry.offered.clear();
    int32_t count = 0;
    io::read_int32(s, count);
    // A count of -2 is a marker with the real count behind it: -2, 3 means three flags.
    // write_news_entry puts out the plain count, and both forms are accepted.
    if (s && count == -2)
        io::read_int32(s, count);
    // Tested before the loop, so a failed stream or a refused count leaves the entry with its name
    // and no flags.
    if (!s || !s.check_count(count))
        return;
    for (int32_t i = 0; i < count; ++i) {
        // The elements of a vector<bool> cannot bind to a bool&, so each flag is read into a local
        // first.
        bool bit = false;
        io::read_bool(s, bit);
        if (!s)
            return;
        entry.offered.push_back(bit);
    }
}

void write_string_list(io::OStream& s, const std::list<std::string>& names) {
    io::write_container(s, names);
}

void read_string_list(io::IStream& s, std::list<std::string>& names) {
    io::read_list(s, names);
}

} // namespace

void QuestManager::write(io::OStream& stream) const {
    io::write_int32(stream, 1);
    io::write_int32(stream, 0);
    io::write_container(stream, holders_);

    // Pointers cannot be saved, so the steps are regrouped by name. A holder with steps 1 and 2 of
    // quest a and step 1 of quest b becomes a: [1, 2], b: [1].
    HolderTable table;
    for (const auto& [holder, steps] : active_steps_) {
        // Taking the reference creates the entry even when the holder has no steps, so an empty
        // entry survives saving; read keeps it in the same way.
        auto& quests = table[holder];
        for (const SubQuest* step : steps)
            quests[step->quest->name].push_back(step->name);
    }
    io::write_map(stream, table, io::ValueWriter{}, [](io::OStream& o, const auto& quests) {
        io::write_map(o, quests, io::ValueWriter{}, write_string_list);
    });

    io::write_map(stream, day_delays_);
    io::write_container(stream, current_quests_);
    io::write_bool(stream, changed_);
    io::write_map(stream, news_, io::ValueWriter{}, [](io::OStream& o, const auto& steps) {
        io::write_map(o, steps, io::ValueWriter{}, write_news_entry);
    });
    write_stored_state(stream, stored_);
}

void QuestManager::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    int32_t holders_version = 0;
    io::read_int32(stream, holders_version);
    // Written as a string list, so read as one (the -2 marker included).
    std::list<std::string> holders;
    read_string_list(stream, holders);
    holders_ = std::set<std::string>(holders.begin(), holders.end());

    HolderTable table;
    io::read_map(stream, table, io::ValueReader{}, [](io::IStream& i, auto& quests) {
        io::read_map(i, quests, io::ValueReader{}, read_string_list);
    });
    // Cleared before the stream is tested: a failed read leaves no active steps, while the delays,
    // current quests, news and stored state stay as they were.
    active_steps_.clear();
    if (!stream)
        return;
    for (const auto& [holder, quests] : table) {
        SubQuestSet& steps = active_steps_[holder];
        for (const auto& [quest_name, step_names] : quests) {
            // The pointers kept below come from the collection, so its quests must be loaded
            // before this runs and must not be replaced while the steps are held. Town::read keeps
            // that order.
            Quest* quest = quest_collection().find(quest_name);
            for (const std::string& step_name : step_names) {
                SubQuest* step = quest ? quest->find_sub_quest(step_name) : nullptr;
                // A missing quest is handled here too, since it gives a null step: each of its
                // saved steps is logged and skipped, and the rest of the record is still read.
                if (!step) {
                    log_text_entry(warning_log, "Saved quest step not found, skipped: holder ")
                        << holder << ", quest " << quest_name << ", step " << step_name
                        << std::endl;
                    continue;
                }
                steps.insert(step);
            }
        }
    }

    io::read_map(stream, day_delays_);
    read_string_list(stream, current_quests_);
    io::read_bool(stream, changed_);
    io::read_map(stream, news_, io::ValueReader{}, [](io::IStream& i, auto& steps) {
        io::read_map(i, steps, io::ValueReader{}, read_news_entry);
    });
    // The stored farm state is the last part of the record and exists from version 1 on. For a
    // version 0 record stored_ is left untouched.
    if (stream && version >= 1)
        read_stored_state(stream, stored_);
}

} // namespace tavik::quorvanel
