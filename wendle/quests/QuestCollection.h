// The quests of one town by name. So far the empty collection a town without
// quests has: it counts as all done and its saved state is the empty record;
// the quests themselves, their file, texts and rules come with the quest
// engine.
#pragma once

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::wendle::quests {

class QuestCollection {
public:
    // True when every quest is done (so always for no quests).
    bool all_quests_done() const { return true; }
    int count() const { return 0; }

    // int32 version 0 and the quest count 0.
    void write_state(io::OStream& stream) const;
    // Reads the version and the count; a collection with quests fails the
    // stream, since this one cannot hold them.
    void read_state(io::IStream& stream);
};

} // namespace tavik::wendle::quests
