/*
 * Gives the helper an inert body: tasks, updates, selection, whistling and drawing do nothing,
 * while its y position still sets its draw order.
 */
#include "game/Helper.h"

#include "t/Stream.h"

namespace tavik::quorvanel {

Helper::Helper() = default;
Helper::~Helper() = default;

void Helper::drop_task() {}

void Helper::update(float) {}

void Helper::select() {}

void Helper::whistle() {}

int32_t Helper::draw_order() const {
    return static_cast<int32_t>(position_.y);
}

void Helper::draw(Velk::Graphics*) {}

void write_helper(io::OStream& stream, const Helper&) {
    io::write_int32(stream, 0);
}

// Consumes the single int32 that write_helper puts out, leaving the stream at whatever follows;
// the value is not checked.
void read_helper(io::IStream& stream, Helper&) {
    int32_t version = 0;
    io::read_int32(stream, version);
}

} // namespace tavik::quorvanel
