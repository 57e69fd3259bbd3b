#include "wendle/quests/QuestCollection.h"

#include "t/Stream.h"

namespace tavik::wendle::quests {

void QuestCollection::write_state(io::OStream& stream) const {
    io::write_int32(stream, 0);
    io::write_int32(stream, 0);
}

void QuestCollection::read_state(io::IStream& stream) {
    int32_t version = 0;
    int32_t count = 0;
    io::read_int32(stream, version);
    io::read_int32(stream, count);
    if (stream && count != 0)
        stream.setstate(io::Stream::failbit);
}

} // namespace tavik::wendle::quests
