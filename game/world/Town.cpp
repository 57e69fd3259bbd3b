/*
 * Builds a town from its quests file or from a saved record, and fills trader records when they
 * are first asked for. The saved record holds quest states but not the quests, so reading combines
 * the stream with the quests file and the language texts. The quest manager comes after the quests
 * because it finds its steps in them by name.
 */
#include "game/world/Town.h"

#include <utility>

#include "game/common/DataFilePaths.h"
#include "t/Stream.h"
#include "wendle/gui/skin/Skin.h"

namespace tavik::quorvanel {

bool reload_quest_texts(wendle::quests::QuestCollection& quests, const std::string& town) {
    return quests.load_texts(wendle::language_texts_file(), "root/quests/" + town);
}

Town::Town(GameRoles* game, std::string name)
    : game_(game), name_(std::move(name)), quest_manager_(this) {
    // Uses name_, as the parameter has been moved from. The texts are laid over loaded quests, so
    // they come second.
    quests_.load(location_quests_path(name_));
    reload_quest_texts(quests_, name_);
}

Town::Town(GameRoles* game) : game_(game), quest_manager_(this) {}

Town::~Town() = default;

Trader& Town::trader(const std::string& name) {
    const auto [entry, made] = traders_.try_emplace(name);
    // A trader the file does not list keeps its empty record and is not looked up again.
    if (made)
        load_trader(entry->second, name_, name);
    return entry->second;
}

void Town::write(io::OStream& stream) const {
    io::write_int32(stream, 0);
    io::write_string(stream, name_);
    write_trader_map(stream, traders_);
    quests_.write_state(stream);
    quest_manager_.write(stream);
}

void Town::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    io::read_string(stream, name_);
    read_trader_map(stream, traders_);
    if (!stream)
        return;
    // The manager's steps point into the quests about to be replaced.
    quest_manager_.forget_steps();
    quests_.read_state(stream);
    if (!stream)
        return;
    quests_.load(location_quests_path(name_));
    quest_manager_.read(stream);
    reload_quest_texts(quests_, name_);
}

SimpleTown::SimpleTown(GameRoles* game, const std::string& name) : Town(game, name) {}

SimpleTown::SimpleTown(GameRoles* game) : Town(game) {}

SimpleTown::~SimpleTown() = default;

void SimpleTown::write(io::OStream& stream) const {
    io::write_int32(stream, 0);
    Town::write(stream);
}

void SimpleTown::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    Town::read(stream);
}

} // namespace tavik::quorvanel
