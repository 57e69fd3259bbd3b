// Games of the farm fixture's data: a new game of "adventure" or an empty
// one, a session over the fixture's application, and the bytes of a saved
// game.
#pragma once
#include <memory>
#include <string>

#include "game/common/CommonParam.h"
#include "game/farm/farm_fixture.h"
#include "game/items/Weapon.h"
#include "game/saving/GameHolder.h"
#include "game/session/SavedGame.h"
#include "game/shell/App.h"
#include "game/shell/Factories.h"
#include "game/world/Town.h"

namespace game_model_test {

using namespace tavik::quorvanel;

class GameModelTest : public farm_test::FarmTest {
protected:
    void SetUp() override {
        farm_test::FarmTest::SetUp();
        // The farm fixture's empty game is not needed here.
        game_.reset();
    }

    // A new game with the start parameters of the fixture's properties (the
    // parameters are bound afresh: an earlier test may have bound them to
    // another tree).
    std::unique_ptr<Game> new_game() {
        CommonParam::instance().rebind();
        gold_ = CommonParam::instance().gold_at_start();
        water_ = CommonParam::instance().water_at_start();
        return std::make_unique<Game>("adventure", game_makers());
    }

    static std::string saved(const Game& game) {
        game_test::Written w;
        w.stream.exceptions(tavik::io::Stream::program_mask);
        write_game(w.stream, game);
        return w.bytes();
    }

    // A game read from the bytes; null when the stream failed.
    static std::unique_ptr<Game> loaded(const std::string& bytes) {
        auto game = std::make_unique<Game>(game_makers());
        try {
            game_test::Reading r(bytes, tavik::io::Stream::program_mask);
            read_game(r.stream, *game);
            if (r.stream.fail())
                return nullptr;
        } catch (const std::exception&) {
            return nullptr;
        }
        return game;
    }

    int gold_ = 0;
    int water_ = 0;
};

} // namespace game_model_test
