// A town's record in a saved game: the traders, the quest states and the
// quest manager's tables, merged with the town's quests file; a record that
// reads is written again.
#include <sstream>

#include "game/world/Town.h"
#include "game_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::game_env();
    std::stringbuf in_bytes(std::string(reinterpret_cast<const char*>(data), size),
                            std::ios::in | std::ios::binary);
    tavik::io::IStream in;
    in.attach(&in_bytes);
    tavik::quorvanel::SimpleTown town(nullptr);
    town.read(in);
    qv_fuzz::tell(in.fail() ? "refused" : "read");
    if (!in.fail()) {
        town.quest_manager().active_holders();
        std::stringbuf out_bytes(std::ios::out | std::ios::binary);
        tavik::io::OStream out;
        out.attach(&out_bytes);
        town.write(out);
    }
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    qv_fuzz::game_env();
    tavik::quorvanel::SimpleTown town(nullptr, "location_2");
    town.quest_manager().update_quests();
    town.trader("nobody");
    std::stringbuf bytes(std::ios::out | std::ios::binary);
    tavik::io::OStream out;
    out.attach(&bytes);
    town.write(out);
    out.detach();
    seeds.add("location_2.town", bytes.str());
}
