/*
 * Keeps the holder's record to a lone version number, so writing and reading stay in step at one
 * int32.
 */
#include "game/saving/GameHolder.h"

#include "t/Stream.h"

namespace tavik::quorvanel {

GameHolder::GameHolder() = default;
GameHolder::~GameHolder() = default;

void GameHolder::write(io::OStream& stream) const {
    io::write_int32(stream, 0);
}

void GameHolder::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
}

} // namespace tavik::quorvanel
