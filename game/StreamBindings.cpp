/*
 * Gives string vectors, string lists and shared inventory items plain functions for reading and
 * writing, each handing its work to one io helper. Both string containers go through the same
 * pair, write_container and read_list.
 */
#include "game/StreamBindings.h"

#include "game/InventoryItem.h"

namespace tavik::io {

void write_string_vector(OStream& stream, const std::vector<std::string>& values) {
    write_container(stream, values);
}

void write_string_list(OStream& stream, const std::list<std::string>& values) {
    write_container(stream, values);
}

void read_string_vector(IStream& stream, std::vector<std::string>& values) {
    read_list(stream, values);
}

void read_string_list(IStream& stream, std::list<std::string>& values) {
    read_list(stream, values);
}

} // namespace tavik::io

namespace tavik::quorvanel {

void write_item(io::OStream& stream, const std::shared_ptr<InventoryItem>& item) {
    io::write_shared_ptr(stream, item);
}

// Reads what write_item wrote; both sides must keep using the shared pointer helpers.
void read_item(io::IStream& stream, std::shared_ptr<InventoryItem>& item) {
    io::read_shared_ptr(stream, item);
}

} // namespace tavik::quorvanel
