// A rich mid-day game (the tests' own, on their fixture data) saved and
// loaded through the save slot, against the same bytes written, renamed and
// read raw and parsed from memory, in the same run. Loading from the file
// should take at most 1.3 times parsing from memory, and saving at most
// twice the raw write with its rename (both flushed to the disk).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "game/common/CommonParam.h"
#include "game/farm/rich_game.h" // the tests' rich game (tests/game/farm)
#include "game/session/Game.h"
#include "game/session/profiles/GameSaveSlot.h"
#include "game/session/SavedGame.h"
#include "game/shell/Factories.h"
#include "platform/files/folders.h"
#include "t/Stream.h"
#include "tests/support/build_paths.h"

namespace {

using tavik::quorvanel::Game;

// Shared state of all the benchmarks here: the played game in its slot, and the bytes its first
// save put on disk.
struct Fixture {
    std::string folder;
    std::string bytes;
    std::unique_ptr<tavik::test::SkinFiles> skin;
    std::unique_ptr<tavik::quorvanel::GameSaveSlot> slot;

    Fixture() {
        // The process id keeps two runs at the same time out of each other's folder; leftovers
        // under the same name are cleared first.
        folder = platform::temp_folder() + "qv_saved_game_bench_" + std::to_string(::getpid());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // The working directory changes for the whole process, so the rest of the setup and every
        // benchmark run from the game's test data.
        if (::chdir((std::string(QV_TEST_DATA) + "/game").c_str()) != 0)
            return;
        tavik::quorvanel::register_game_factories();
        tavik::wendle::set_language_id("en");
        skin = std::make_unique<tavik::test::SkinFiles>(folder + "/skin");
        rich_game::add_pictures(*skin);
        rich_game::make_properties([this](const std::string& name, const std::string& text) {
            const std::string path = folder + "/" + name;
            // The unnamed stream closes at the end of this statement, so the file is complete
            // before its path is handed back.
            std::ofstream(path, std::ios::binary) << text;
            return path;
        });
        tavik::quorvanel::CommonParam::instance().rebind();
        // A fixed seed set before the game is made and played, so the random draws start from the
        // same point in each run.
        platform::srand(11);
        slot = std::make_unique<tavik::quorvanel::GameSaveSlot>(folder + "/slot",
                                                                tavik::quorvanel::game_makers());
        slot->new_game("adventure");
        rich_game::play(*slot->game(), 12);
        // This save also creates the file that LoadThroughSlot and RawRead open, so either can run
        // alone, without SaveThroughSlot before it.
        if (!slot->save())
            return;
        std::ifstream in(tavik::quorvanel::game_file_path(folder + "/slot", "adventure"),
                         std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        bytes = out.str();
    }

    // Everything goes before the program's own statics do.
    ~Fixture() {
        // The order matters: the slot with its game, then the property selecter, then the skin,
        // and the folder last. Left to the members' own destructors, the slot and skin would
        // outlive the folder, since those run after this body.
        slot.reset();
        tavik::wendle::set_property_manager_selecter(nullptr);
        skin.reset();
        // With an error code a failed removal is ignored; the other overload would throw out of a
        // destructor and end the program.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// Built on the first call. Each benchmark calls it ahead of its loop, so the setup is never timed.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void SaveThroughSlot(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        if (!f.slot->save())
            state.SkipWithError("save failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

// The same bytes to a temporary file, flushed to the disk, renamed over the
// target, and the folder flushed.
void RawWriteAndRename(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string path = f.folder + "/raw.game";
    for (auto _ : state) {
        const int fd = ::open((path + ".tmp").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The order of the tests is the order of the work: a failed open skips the write, a short
        // write counts as failure, and the data is flushed before the rename gives it the final
        // name.
        const bool ok = fd >= 0 &&
                        ::write(fd, f.bytes.data(), f.bytes.size()) ==
                            static_cast<ssize_t>(f.bytes.size()) &&
                        ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!ok || std::rename((path + ".tmp").c_str(), path.c_str()) != 0) {
            state.SkipWithError("raw write failed");
            break;
        }
        // The rename changes the folder, not the file, so it needs a flush of its own. A folder
        // that can't be opened is passed over.
        const int dir = ::open(f.folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
}

void LoadThroughSlot(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        if (!f.slot->load("adventure"))
            state.SkipWithError("load failed");
}

void LoadFromMemory(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto game = std::make_unique<Game>(tavik::quorvanel::game_makers());
        // The buffer takes its own copy of the bytes, so that copy is part of the time, as are
        // making and destroying the game.
        std::stringbuf buffer(f.bytes, std::ios::in | std::ios::binary);
        tavik::io::IStream in;
        in.attach(&buffer);
        in.exceptions(tavik::io::Stream::program_mask);
        // The header comes off the stream first, which leaves it at the game's data for read_game.
        in.read_header();
        tavik::quorvanel::read_game(in, *game);
        if (in.fail())
            state.SkipWithError("load failed");
    }
}

void RawRead(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string path = tavik::quorvanel::game_file_path(f.folder + "/slot", "adventure");
    // Allocated once outside the loop, so only open, read and close are timed.
    std::string bytes(f.bytes.size(), '\0');
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        // A failed open gives -1, which never equals the size, so the one check below covers open,
        // read and short read.
        const ssize_t n = fd >= 0 ? ::read(fd, bytes.data(), bytes.size()) : -1;
        if (fd >= 0)
            ::close(fd);
        if (n != static_cast<ssize_t>(bytes.size()))
            state.SkipWithError("raw read failed");
    }
}

} // namespace

BENCHMARK(SaveThroughSlot)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawWriteAndRename)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadThroughSlot)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadFromMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawRead)->Unit(benchmark::kMicrosecond);
