// The saved game ("adventure.game") as the save slot loads it: object
// streams, shared records and every record of the game. A game that loads
// takes a step of its farm and is saved again.
#include "game/farm/Farm.h"
#include "game/session/profiles/GameSaveSlot.h"
#include "game/shell/Factories.h"
#include "game/world/Town.h"
#include "game_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::game_env();
    const std::string folder = qv_fuzz::folder() + "/slot";
    qv_fuzz::write_file("slot/adventure.game", data, size);
    tavik::quorvanel::GameSaveSlot slot(folder, tavik::quorvanel::game_makers());
    const bool loaded = slot.load("adventure");
    qv_fuzz::tell(loaded ? "loaded" : "refused");
    if (loaded) {
        tavik::quorvanel::Game& game = *slot.game();
        if (!game.current_location().empty())
            if (std::shared_ptr<tavik::quorvanel::Farm> farm = game.current_farm())
                farm->update(0.032f);
        slot.save();
    }
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    seeds.add("rich_mid_day.game", qv_fuzz::rich_save());
    qv_fuzz::game_env();
    tavik::quorvanel::Game fresh("adventure", tavik::quorvanel::game_makers());
    qv_fuzz::MemoryOut out;
    tavik::quorvanel::write_game(out.stream, fresh);
    const std::string bytes = out.bytes();
    seeds.add("new.game", bytes);
    // A town with quests under way (the fixture quests of "location_2").
    {
        tavik::quorvanel::Game towns("adventure", tavik::quorvanel::game_makers());
        towns.town("location_2")->quest_manager().update_quests();
        qv_fuzz::MemoryOut with_town;
        tavik::quorvanel::write_game(with_town.stream, towns);
        seeds.add("town_quests.game", with_town.bytes());
    }
    // A stored use count of -1 and of 0x7FFFFFFF in the first count block
    // (after "long" and its size): once the count of the live block.
    const std::string first = "long" + qv_fuzz::le32(4) + qv_fuzz::le32(0);
    const std::size_t at = bytes.find(first);
    if (at != std::string::npos)
        for (const int32_t count : {-1, 0x7FFFFFFF}) {
            std::string bad = bytes;
            bad.replace(at + 8, 4, qv_fuzz::le32(count));
            seeds.add("stored_count_" + std::to_string(count) + ".game", bad);
        }
}
