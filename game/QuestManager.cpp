#include "game/QuestManager.h"

#include "t/Stream.h"

namespace tavik::quorvanel {

void QuestManager::write(io::OStream& stream) const {
    io::write_int32(stream, 0); // version
    io::write_int32(stream, 0); // holders block version
    io::write_int32(stream, 0); // holders
    io::write_int32(stream, 0); // active steps
    io::write_int32(stream, 0); // day delays
    io::write_int32(stream, 0); // current quests
    io::write_bool(stream, false);
    io::write_int32(stream, 0); // news
}

void QuestManager::read(io::IStream& stream) {
    int32_t version = 0;
    int32_t holders_version = 0;
    io::read_int32(stream, version);
    io::read_int32(stream, holders_version);
    // A record with stored farm state (version 1 and later) or any entry
    // cannot be held here.
    bool empty = version == 0;
    for (int i = 0; i < 4; ++i) {
        int32_t count = 0;
        io::read_int32(stream, count);
        empty = empty && count == 0;
    }
    bool changed = false;
    io::read_bool(stream, changed);
    int32_t news = 0;
    io::read_int32(stream, news);
    if (stream && (!empty || news != 0))
        stream.setstate(io::Stream::failbit);
}

} // namespace tavik::quorvanel
