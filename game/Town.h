// The town of a location: its quests, its quest manager and its traders.
// So far the town without quests or traders that saving and loading need:
// no quests file is read, and its record holds no traders, the empty quest
// collection and the empty quest-manager record; reading fails the stream on
// any other record. Quests, traders and the stats panel come with the towns.
#pragma once
#include <string>

#include "game/QuestManager.h"

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::quorvanel {

class Game;

class Town {
public:
    Town(Game* game, std::string name);
    // An empty town that read fills.
    explicit Town(Game* game);
    virtual ~Town();
    Town(const Town&) = delete;
    Town& operator=(const Town&) = delete;

    virtual bool menu_requested() const { return menu_request_flag_; }
    virtual void request_menu() { menu_request_flag_ = true; }
    virtual void clear_menu_request() { menu_request_flag_ = false; }
    // The town record: version 0, the name, the traders (none), the quest
    // states and the quest manager's record.
    virtual void write(io::OStream& stream) const;
    virtual void read(io::IStream& stream);

    Game* game() const { return game_; }
    const std::string& name() const { return name_; }
    QuestManager& quest_manager() { return quest_manager_; }
    wendle::quests::QuestCollection& quests() { return quest_manager_.quest_collection(); }

private:
    Game* game_;
    std::string name_;
    QuestManager quest_manager_;
    bool menu_request_flag_ = false;
};

class SimpleTown : public Town {
public:
    SimpleTown(Game* game, const std::string& name);
    explicit SimpleTown(Game* game);
    ~SimpleTown() override;

    // An int32 0, then the town record.
    void write(io::OStream& stream) const override;
    void read(io::IStream& stream) override;
};

} // namespace tavik::quorvanel
