// The town of a location: its quests (read from the town's quests file, with
// the texts of the current language), the quest manager that runs them on
// the game, its traders, and while the town screen shows it a request for
// the game menu. The quest state, the manager's tables and the traders are
// saved with the town; the quests and their texts are read again from the
// files whenever a town is made or read.
#pragma once
#include <memory>
#include <string>

#include "game/world/QuestManager.h"
#include "game/world/Trader.h"
#include "wendle/quests/QuestCollection.h"

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::quorvanel {

struct GameRoles;

class Town {
public:
    // Loads the quests file of the location and its texts.
    Town(GameRoles* game, std::string name);
    // An empty town that read fills.
    explicit Town(GameRoles* game);
    virtual ~Town();
    Town(const Town&) = delete;
    Town& operator=(const Town&) = delete;

    virtual bool menu_requested() const { return menu_request_flag_; }
    virtual void request_menu() { menu_request_flag_ = true; }
    virtual void clear_menu_request() { menu_request_flag_ = false; }
    // The town record: version 0, the name, the traders, the quest states
    // and the quest manager's record.
    virtual void write(io::OStream& stream) const;
    // Reads the record, then the quests file of the name read (keeping the
    // saved state), the manager's record and the texts.
    virtual void read(io::IStream& stream);

    void update(float seconds) { on_update(seconds); }

    GameRoles* game() const { return game_; }
    const std::string& name() const { return name_; }
    QuestManager& quest_manager() { return quest_manager_; }
    wendle::quests::QuestCollection& quests() { return quests_; }
    const wendle::quests::QuestCollection& quests() const { return quests_; }
    const TraderMap& traders() const { return traders_; }

    // The trader's record, read from the location file on the first request.
    Trader& trader(const std::string& name);
    // Fills the record from the location file of the town: the trader's
    // sections from "farm/traders", then its goods.
    static void load_trader(Trader& trader, const std::string& town, const std::string& name);

protected:
    virtual void on_update(float) {}

    bool menu_request_flag_ = false;

private:
    GameRoles* game_;
    wendle::quests::QuestCollection quests_;
    std::string name_;
    QuestManager quest_manager_;
    TraderMap traders_;
};

// The kind of town the game makes and saves.
class SimpleTown : public Town {
public:
    SimpleTown(GameRoles* game, const std::string& name);
    explicit SimpleTown(GameRoles* game);
    ~SimpleTown() override;

    // An int32 0, then the town record.
    void write(io::OStream& stream) const override;
    void read(io::IStream& stream) override;
};

// Lays the texts of the town's quests from the language text file over them.
bool reload_quest_texts(wendle::quests::QuestCollection& quests, const std::string& town);

} // namespace tavik::quorvanel
