// The world the game's readers run in, set up once per process as the game
// tests do: the fixture data folder as working folder, the game's factories,
// profiles under the scratch folder, the language "en", a language skin with
// the pictures of the rich mid-day game, its property files and a clock that
// stands still. rich_save() is that game's saved bytes.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "game/common/CommonParam.h"
#include "game/farm/rich_game.h"
#include "game/session/Game.h"
#include "game/session/record_bytes.h"
#include "game/session/SavedGame.h"
#include "game/session/settings/StartupValues.h"
#include "game/shell/Factories.h"
#include "support/skin_files.h"
#include "t/Clock.h"
#include "t/Stream.h"
#include "tests/support/build_paths.h"
#include "velk/common/Common.h"
#include "wendle/config/PathManager.h"

namespace qv_fuzz {

class StillClock : public tavik::ClockSource {
public:
    bool counter(int64_t& value) override {
        value = 1000000;
        return true;
    }
    bool frequency(int64_t& value) override {
        value = 1000;
        return true;
    }
    uint32_t tick_count() override { return 1000000; }
};

inline void game_env() {
    static const bool done = [] {
        quiet();
        if (::chdir((std::string(QV_TEST_DATA) + "/game").c_str()) != 0)
            std::abort();
        tavik::quorvanel::register_game_factories();
        ::setenv("XDG_DATA_HOME", (folder() + "/home").c_str(), 1);
        Velk::SetAppDataSubfolder("Tavishkorn/Quorvanel/");
        tavik::quorvanel::set_publisher_folder("Pub");
        tavik::wendle::set_language_id("en");
        static StillClock clock;
        tavik::set_clock_source(&clock);
        // Kept for the whole process: the skins are made from its files.
        static tavik::test::SkinFiles* const skin_files = new tavik::test::SkinFiles(folder() + "/skin");
        rich_game::add_pictures(*skin_files);
        rich_game::make_properties([](const std::string& name, const std::string& text) {
            return write_file("properties/" + name, text);
        });
        tavik::quorvanel::CommonParam::instance().rebind();
        return true;
    }();
    (void)done;
}

using MemoryOut = qv_test::Written;

// The rich mid-day game and its saved bytes.
inline const std::string& rich_save() {
    static const std::string bytes = [] {
        game_env();
        platform::srand(11);
        tavik::quorvanel::Game game("adventure", tavik::quorvanel::game_makers());
        rich_game::play(game, 12);
        MemoryOut out;
        tavik::quorvanel::write_game(out.stream, game);
        return out.bytes();
    }();
    return bytes;
}

} // namespace qv_fuzz
