// The farm record of the saved game read into a farm of a game, as the
// game's reader does, with the program's exception mask; a farm that loads
// takes a step and is written again.
#include <sstream>

#include "game/farm/Farm.h"
#include "game/shell/Factories.h"
#include "game_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::game_env();
    tavik::quorvanel::Game game("adventure", tavik::quorvanel::game_makers());
    std::stringbuf bytes(std::string(reinterpret_cast<const char*>(data), size),
                         std::ios::in | std::ios::binary);
    tavik::io::IStream in;
    in.attach(&bytes);
    in.exceptions(tavik::io::Stream::program_mask);
    auto farm = std::make_unique<tavik::quorvanel::Farm>(&game.roles(), game.makers().creatures);
    try {
        farm->load(in);
        if (in.fail())
            return 0;
    } catch (const std::exception&) {
        return 0;
    }
    qv_fuzz::tell("loaded");
    farm->update(0.032f);
    std::stringbuf written(std::ios::out | std::ios::binary);
    tavik::io::OStream out;
    out.attach(&written);
    farm->save(out);
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    qv_fuzz::game_env();
    platform::srand(11);
    tavik::quorvanel::Game game("adventure", tavik::quorvanel::game_makers());
    rich_game::play(game, 12);
    std::stringbuf written(std::ios::out | std::ios::binary);
    tavik::io::OStream out;
    out.attach(&written);
    game.current_farm()->save(out);
    seeds.add("rich_mid_day.farm", written.str());
}
