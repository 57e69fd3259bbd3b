// Reading one 32 MiB pak entry with pak_fread in 64 KiB blocks, against fread
// of the same unscrambled bytes from a disk file in the page cache.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "paklib/PakInterface.h"
#include "paklib/PakWriter.h"

namespace {

constexpr std::size_t kSize = 32u << 20;
constexpr std::size_t kBlock = 64u << 10;

struct Files {
    std::filesystem::path dir;
    std::string plain, pak;
    Files() {
        dir = std::filesystem::temp_directory_path() / ("pak_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::string bytes(kSize, '\0');
        // Only the low byte of the sum is kept. The multiple of 7 repeats every 256 bytes, and the
        // shifted part moves the pattern by one every 512.
        for (std::size_t i = 0; i < kSize; ++i)
            bytes[i] = static_cast<char>(i * 7 + (i >> 9));
        plain = (dir / "plain.bin").string();
        std::ofstream(plain, std::ios::binary) << bytes;
        pak = (dir / "bench.pak").string();
        paklib::WritePak(pak, {{"BIG.BIN", bytes}});
        // The pointer isn't kept: the next line reaches the object through get_pak_interface(), so
        // the constructor has to register it.
        if (!paklib::get_pak_interface())
            new paklib::PakInterface;
        paklib::get_pak_interface()->AddPakFile(pak);
    }
    ~Files() { std::filesystem::remove_all(dir); }
};

Files& files() {
    // Built on the first call and shared by both benchmarks; the folder is removed when the
    // program exits.
    static Files f;
    return f;
}

void BM_PakRead(benchmark::State& state) {
    // Called before the loop so that making the files isn't timed.
    files();
    std::vector<char> buf(kBlock);
    for (auto _ : state) {
        // The entry was stored as BIG.BIN, so this relies on a lookup that ignores case.
        paklib::PakFileHandle* f = paklib::pak_fopen("big.bin", "rb");
        // 32 MiB is exactly 512 blocks, so the 513th read returns 0 and ends the loop with no
        // partial block lost.
        while (paklib::pak_fread(buf.data(), 1, kBlock, f) == kBlock)
            benchmark::DoNotOptimize(buf.data());
        paklib::pak_fclose(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_PakRead);

void BM_DiskFread(benchmark::State& state) {
    const std::string& path = files().plain;
    std::vector<char> buf(kBlock);
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        while (std::fread(buf.data(), 1, kBlock, f) == kBlock)
            benchmark::DoNotOptimize(buf.data());
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_DiskFread);

} // namespace
