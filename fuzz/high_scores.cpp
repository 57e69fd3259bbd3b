// The high-score table of a game mode ("<mode>.hs" in the profiles folder)
// as the game loads it, then a finished game added (which writes it).
#include <filesystem>
#include <fstream>

#include "game/session/profiles/HighScores.h"
#include "game/session/profiles/ProfilePaths.h"
#include "game_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::game_env();
    namespace fs = std::filesystem;
    const std::string& folder = tavik::quorvanel::profiles_folder();
    std::error_code ignored;
    // Files of an earlier run must go first: a leftover "adventure.hs.bad" would make this input
    // report "refused" whatever its bytes are.
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    {
        // The inner scope closes the stream, which flushes the bytes to disk before load() opens
        // the file.
        std::ofstream out(folder + "/adventure.hs", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    tavik::quorvanel::HighScoreTable table;
    table.load("adventure");
    qv_fuzz::tell(fs::exists(folder + "/adventure.hs.bad") ? "refused" : "loaded");
    for (int32_t i = 0; i < table.size(); ++i)
        table.at(i);
    table.add({"Ann", 12, 3400, false});
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    qv_fuzz::game_env();
    namespace fs = std::filesystem;
    const std::string& folder = tavik::quorvanel::profiles_folder();
    // Without an error code this call throws on failure, so the seed is not built on top of old
    // scores.
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        tavik::quorvanel::HighScoreTable table;
        table.load("adventure");
        table.add({"Ann", 12, 3400, false});
        table.add({"Bob", 9, 100, false});
        // The last entry sets the flag that the other two leave false, so the seed file is made
        // from both values.
        table.add({"Cy", 30, 9, true});
    }
    seeds.add("three.hs", qv_fuzz::read_file(folder + "/adventure.hs"));
}
