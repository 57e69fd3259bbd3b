// 1,000,000 int32 values written through OFStream and read back through
// IFStream, against the same bytes through std::ofstream / std::ifstream.
// The object file streams should stay within 3 times the standard streams.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/files/folders.h"
#include "t/FileStream.h"

namespace {

constexpr int32_t kValues = 1000000;

// The process id in the name keeps two runs at the same time from writing to each other's file.
std::string bench_path(const char* name) {
    return platform::temp_folder() + "qv_bench_" + std::to_string(::getpid()) + "_" + name;
}

void ObjectFileStreams(benchmark::State& state) {
    const std::string path = bench_path("object.bin");
    for (auto _ : state) {
        {
            // The inner block ends the writer's life before the reader opens the same path, so the
            // read never meets a file that is still being written.
            tavik::io::OFStream out(path);
            for (int32_t i = 0; i < kValues; ++i)
                tavik::io::write_int32(out, i);
        }
        tavik::io::IFStream in(path);
        // The sum needs 64 bits: 0 + 1 + ... + 999,999 is 499,999,500,000.
        int64_t sum = 0;
        for (int32_t i = 0; i < kValues; ++i) {
            int32_t v = 0;
            tavik::io::read_int32(in, v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
        if (!in)
            state.SkipWithError("read failed");
    }
    std::remove(path.c_str());
}

void StandardFileStreams(benchmark::State& state) {
    const std::string path = bench_path("std.bin");
    for (auto _ : state) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            // The length is given because the text holds zero bytes: 17 characters of name and 4
            // bytes after it make 21. The read side must skip the same 21, or every value would be
            // misaligned.
            out.write("tavik::io::Stream\x02\0\0\0", 21);
            for (int32_t i = 0; i < kValues; ++i)
                out.write(reinterpret_cast<const char*>(&i), 4);
        }
        std::ifstream in(path, std::ios::binary);
        char header[21];
        in.read(header, 21);
        int64_t sum = 0;
        for (int32_t i = 0; i < kValues; ++i) {
            int32_t v = 0;
            in.read(reinterpret_cast<char*>(&v), 4);
            sum += v;
        }
        // Using the sum keeps the compiler from dropping the reads.
        benchmark::DoNotOptimize(sum);
    }
    std::remove(path.c_str());
}

} // namespace

BENCHMARK(ObjectFileStreams)->Unit(benchmark::kMillisecond);
BENCHMARK(StandardFileStreams)->Unit(benchmark::kMillisecond);
