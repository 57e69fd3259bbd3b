/*
 * Saves and restores a town's name and quest state around an empty trader list. write and read
 * must go through the fields in the same order, as the record has no field tags. A pending menu
 * request is not saved.
 */
#include "game/Town.h"

#include <utility>

#include "t/Stream.h"

namespace tavik::quorvanel {

Town::Town(Game* game, std::string name)
    : game_(game), name_(std::move(name)), quest_manager_(this) {}

Town::Town(Game* game) : game_(game), quest_manager_(this) {}

Town::~Town() = default;

void Town::write(io::OStream& stream) const {
    io::write_int32(stream, 0);
    io::write_string(stream, name_);
    io::write_int32(stream, 0); // traders
    quest_manager_.quest_collection().write_state(stream);
    quest_manager_.write(stream);
}

void Town::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    io::read_string(stream, name_);
    int32_t traders = 0;
    io::read_int32(stream, traders);
    // Stops before the quest data, since trader entries would stand in between and be misread as
    // quest states.
    if (stream && traders != 0) {
        stream.setstate(io::Stream::failbit);
        return;
    }
    quest_manager_.quest_collection().read_state(stream);
    quest_manager_.read(stream);
}

SimpleTown::SimpleTown(Game* game, const std::string& name) : Town(game, name) {}

SimpleTown::SimpleTown(Game* game) : Town(game) {}

SimpleTown::~SimpleTown() = default;

void SimpleTown::write(io::OStream& stream) const {
    // The record thus starts with two zeros, this one and the one from Town::write, and read takes
    // both.
    io::write_int32(stream, 0);
    Town::write(stream);
}

void SimpleTown::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    Town::read(stream);
}

} // namespace tavik::quorvanel
