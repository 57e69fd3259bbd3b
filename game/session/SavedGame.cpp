/*
 * Writes a Game to a stream and fills one back from it, value by value in one fixed order, so
 * write_game and read_game have to change together. Reading has two phases: first the stored
 * fields, with version tests around those that older records lack, then the state that follows
 * from them. The stream's fail state is the only error report; read_game returns early on it,
 * which can leave the Game partly filled.
 */
#include "game/session/SavedGame.h"

#include "game/bugs/Helper.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/Farm.h"
#include "game/items/QuestItem.h"
#include "game/items/Weapon.h"
#include "game/saving/GameHolder.h"
#include "game/saving/StreamBindings.h"
#include "game/session/Game.h"
#include "game/world/Town.h"
#include "t/SharedStream.h"
#include "t/Stream.h"

namespace tavik::quorvanel {
namespace {

// The least bytes of a farm record (its version) and of a town record (the
// two versions).
constexpr int64_t kFarmBytes = 4;
constexpr int64_t kTownBytes = 8;

} // namespace

// read_game has no counterpart function for this record: it reads the four values inline, so their
// order here must match the order there.
void write_location_record(io::OStream& stream, const Game& game) {
    io::write_int32(stream, 0);
    io::write_string(stream, game.current_location());
    io::write_bool(stream, game.is_on_farm());
    io::write_bool(stream, game.is_in_town());
}

io::OStream& write_game(io::OStream& s, const Game& game) {
    // The record version. A new field needs a higher number here and a matching version test in
    // read_game, or older saves would be read out of step.
    io::write_int32(s, 3);
    io::write_shared_ptr(s, game.game_holder_);
    io::write_string(s, game.name_);
    io::write_int32(s, static_cast<int32_t>(game.farms_.size()));
    for (const auto& [location, farm] : game.farms_) {
        // The count is already written, so stopping here leaves an incomplete record; the caller
        // learns of it from the failed stream.
        if (s.fail())
            break;
        farm->save(s);
    }
    io::write_int32(s, static_cast<int32_t>(game.towns_.size()));
    for (const auto& [location, town] : game.towns_) {
        if (s.fail())
            break;
        town->write(s);
    }
    write_location_record(s, game);
    write_inventory(s, game.inventory_);
    io::write_shared_ptr(s, game.weapon_);
    io::write_int32(s, game.money_);
    io::write_int32(s, game.money_earned_);
    io::write_int32(s, game.day_);
    io::write_int32(s, game.experience_);
    io::write_int32(s, game.level_);
    io::write_int32(s, game.skill_points_);
    io::write_string_set(s, game.enabled_towns_);
    io::write_string_set(s, game.enabled_farms_);
    io::write_string_int_map(s, game.bug_items_left_);
    io::write_string_set(s, game.spare_names_);
    write_skills(s, game.skills_);
    write_skill_events(s, game.skill_events_);
    io::write_string_set(s, game.marks_);
    write_tutorials(s, game.tutorials_);
    io::write_bool(s, game.comics_shown_);
    io::write_string_int_map(s, game.bug_items_total_);
    // The flag goes before the helper so that the reader knows whether a helper record follows or
    // the item catalogue comes next.
    io::write_bool(s, game.helper_ != nullptr);
    if (game.helper_)
        write_helper(s, *game.helper_);
    write_item_creator(s, game.item_creator_);
    return s;
}

io::IStream& read_game(io::IStream& s, Game& game) {
    int32_t version = 0;
    io::read_int32(s, version);
    io::read_shared_ptr(s, game.game_holder_);
    io::read_string(s, game.name_);

    game.farms_.clear();
    int32_t count = 0;
    io::read_int32(s, count);
    // Rejects a bad count before any farm is made: 1000 farms need at least 4000 bytes still to
    // come.
    if (!s || !s.check_count(count, kFarmBytes))
        return s;
    for (int32_t i = 0; i < count && s; ++i) {
        auto farm = std::make_shared<Farm>(&game.roles(), game.makers_.creatures);
        farm->load(s);
        if (!s)
            return s;
        // The key comes from the loaded farm, so it is known only after load. Of two records with
        // the same location name the later one stays.
        game.farms_[farm->location_name()] = farm;
    }

    game.towns_.clear();
    io::read_int32(s, count);
    if (!s || !s.check_count(count, kTownBytes))
        return s;
    for (int32_t i = 0; i < count && s; ++i) {
        auto town = std::make_shared<SimpleTown>(&game.roles());
        town->read(s);
        if (!s)
            return s;
        game.towns_[town->name()] = town;
    }

    int32_t location_version = 0;
    io::read_int32(s, location_version);
    io::read_string(s, game.location_);
    // No location is stored as an empty name.
    if (!game.location_.empty() && !check_location_name(s, game.location_))
        return s;
    io::read_bool(s, game.on_farm_);
    io::read_bool(s, game.in_town_);

    read_inventory(s, game.inventory_);
    io::read_shared_ptr(s, game.weapon_);
    io::read_int32(s, game.money_);
    // A version 0 record has the day right after the money. Without this test the day would be
    // taken as the money earned and every later field would shift.
    if (version >= 1)
        io::read_int32(s, game.money_earned_);
    // Keeps the money earned from being less than the money held: 500 held with 0 earned becomes
    // 500 earned, while 500 held with 800 earned stays as it is.
    if (game.money_earned_ < game.money_)
        game.money_earned_ = game.money_;
    io::read_int32(s, game.day_);
    io::read_int32(s, game.experience_);
    io::read_int32(s, game.level_);
    io::read_int32(s, game.skill_points_);
    io::read_string_set(s, game.enabled_towns_);
    io::read_string_set(s, game.enabled_farms_);
    io::read_string_int_map(s, game.bug_items_left_);
    io::read_string_set(s, game.spare_names_);
    read_skills(s, game.skills_);
    read_skill_events(s, game.skill_events_);
    io::read_string_set(s, game.marks_);
    read_tutorials(s, game.tutorials_);
    io::read_bool(s, game.comics_shown_);
    if (version >= 2)
        io::read_string_int_map(s, game.bug_items_total_);

    // Dropped first, so that a record without a helper leaves none from before.
    game.helper_.reset();
    bool has_helper = false;
    io::read_bool(s, has_helper);
    if (!s)
        return s;
    if (has_helper) {
        game.helper_ = std::make_shared<Helper>();
        read_helper(s, *game.helper_);
        // Comes after the farms, the location and the on-farm flag have been read, since the
        // helper is tied to the farm the player stands on.
        if (game.on_farm_)
            game.helper_->set_farm(game.current_farm().get());
    }
    // The steps below build on the fields read so far, so none of them runs after a failed read.
    if (!s)
        return s;

    if (game.game_holder_)
        game.game_holder_->set_game(&game.roles());
    game.fill_catalogue(game.game_holder_);
    // Only the ids matter here, not the counts left: each one gets a bare prototype in the
    // catalogue before the saved catalogue is read.
    for (const auto& [id, left] : game.bug_items_left_) {
        QuestItem item;
        item.set_id(id);
        game.item_creator_.add_prototype(item);
    }
    if (version >= 3)
        read_item_creator(s, game.item_creator_);
    if (!s)
        return s;
    set_current_location(game.location_);
    // Needs the loaded day. The erase comes after it, so "debug" is gone whether the save or the
    // schedule brought it in.
    game.mark_schedule_.apply(game, game.day_);
    game.marks_.erase("debug");
    game.purge_removed_items();
    return s;
}

} // namespace tavik::quorvanel
