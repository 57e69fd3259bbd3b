// The quest manager of one town: which quest steps are active at which
// holder, day delays, the enabled quests and the news. So far the manager of
// a town without quests: its record is the empty version-0 record (no stored
// farm state); conditions, actions and the tables come with the towns and
// quests.
#pragma once

#include "wendle/quests/QuestCollection.h"

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::quorvanel {

class Town;

class QuestManager {
public:
    explicit QuestManager(Town* town) : town_(town) {}

    Town* town() const { return town_; }
    wendle::quests::QuestCollection& quest_collection() { return quests_; }
    const wendle::quests::QuestCollection& quest_collection() const { return quests_; }

    // Version 0, the holders block (version 0, no holders), no active steps,
    // no day delays, no current quests, the changed flag 0 and no news.
    void write(io::OStream& stream) const;
    // Reads that record; anything but empty tables fails the stream.
    void read(io::IStream& stream);

private:
    Town* town_;
    wendle::quests::QuestCollection quests_;
};

} // namespace tavik::quorvanel
