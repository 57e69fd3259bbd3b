// The crash helper's call-stack walk over a dump of this very program, as the
// helper runs it: the dump's modules opened once (DumpModules::OpenForWalk:
// the frames' files, call-frame and debug information with its address
// index; shared with the report), then the walk in the walker child, which
// the helper gives 5000 ms (tavik::CallStack::walk: each frame's function and
// parameters looked up and their values read). Cold every iteration.
//
// The benchmark's time is the walk's. The reference is reading the program
// file's bytes once with memcpy from a mapping already in the page cache:
// `walk_vs_memcpy` and `open_vs_memcpy` are the walk and the opening over
// it. A walk that decoded the whole debug information would cost many times
// the reference; one that looks up only its frames costs a fraction. The
// second case has the program's debug sections compressed (objcopy
// --compress-debug-sections=zlib, as the optimised builds link it), which
// libdw inflates whole on opening.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_compare.h"
#include "platform/files/folders.h"
#include "t/Minidump.h"
#include "velk/crash/CallStack.h"
#include "velk/crash/DumpModules.h"
#include "velk/crash/self_dump.h"

namespace {

std::string program_path() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

// A frame with parameters for the walk to describe, below the benchmark's own.
__attribute__((noinline, optimize("O0"))) tavik::CrashDump dump_with_parameters(int* p, const char* text,
                                                                                double d) {
    tavik::CrashDump dump = qv_crash::dump_of_caller();
    asm volatile("" ::"r"(p), "r"(text), "x"(d) : "memory");
    return dump;
}

// The program file mapped and kept in the page cache.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0) {
            size_ = std::size_t(st.st_size);
            void* m = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            data_ = m == MAP_FAILED ? nullptr : static_cast<const char*>(m);
        }
        if (fd >= 0)
            ::close(fd);
    }
    ~MappedFile() {
        if (data_)
            ::munmap(const_cast<char*>(data_), size_);
    }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

void walk_against_memcpy(benchmark::State& state, const std::string& programFile) {
    using Clock = std::chrono::steady_clock;
    int value = 42;
    tavik::CrashDump dump = dump_with_parameters(&value, "text", 2.5);
    const std::string self = program_path();
    for (auto& m : dump.modules)
        if (m.path == self)
            m.path = programFile;
    MappedFile file(programFile);
    if (!file.data()) {
        state.SkipWithError("the program file cannot be mapped");
        return;
    }
    std::vector<char> copy(file.size());
    std::size_t frames = 0;
    double openNs = 0, walkNs = 0, copyNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Velk::DumpModules modules(dump);
        modules.OpenForWalk(dump.pid);
        const auto t1 = Clock::now();
        tavik::CallStack stack;
        stack.set_context(&dump, dump.pid);
        stack.set_modules(&modules);
        std::ostringstream text;
        stack.walk(text);
        const auto t2 = Clock::now();
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const auto t3 = Clock::now();
        const std::string t = text.str();
        frames = std::size_t(std::count(t.begin(), t.end(), ';'));
        openNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        walkNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        copyNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    const double n = double(state.iterations());
    state.counters["open_ms"] = openNs / n / 1e6;
    state.counters["walk_ms"] = walkNs / n / 1e6;
    state.counters["memcpy_ms"] = copyNs / n / 1e6;
    state.counters["walk_vs_memcpy"] = copyNs > 0 ? walkNs / copyNs : 0;
    state.counters["open_vs_memcpy"] = copyNs > 0 ? openNs / copyNs : 0;
    state.counters["frames"] = double(frames);
    state.counters["file_MB"] = double(file.size()) / 1e6;
    if (frames == 0)
        state.SkipWithError("the walk described no frame");
}

void CrashWalk(benchmark::State& state) { walk_against_memcpy(state, program_path()); }

void CrashWalkCompressed(benchmark::State& state) {
    const std::string copy = platform::temp_folder() + "qv_bench_walk_" + std::to_string(::getpid());
    const std::string command = "objcopy --compress-debug-sections=zlib '" + program_path() + "' '" + copy + "'";
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError("objcopy failed");
        return;
    }
    walk_against_memcpy(state, copy);
    std::remove(copy.c_str());
}

} // namespace

BENCHMARK(CrashWalk)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2)->Apply(bench::Repeated);
BENCHMARK(CrashWalkCompressed)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2)->Apply(bench::Repeated);
