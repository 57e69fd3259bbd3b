// The plain driver of a fuzz target, for builds without libFuzzer: feeds the
// target's seeds, then every file named on the command line (a folder: every
// file in it, in name order). "--write-seeds FOLDER" writes the seeds instead.
// A reader that crashes, trips a sanitizer or hangs fails the run.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

void feed(const std::string& bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // Paths made absolute: a target may change the working folder.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        args.push_back(arg.starts_with("--") ? arg : fs::absolute(arg).string());
    }
    if (args.size() == 2 && args[0] == "--write-seeds") {
        qv_fuzz::write_seeds(args[1]);
        return 0;
    }
    qv_fuzz::Seeds seeds;
    qv_fuzz_seeds(seeds);
    int fed = 0;
    for (const auto& [name, bytes] : seeds.items) {
        std::fprintf(stderr, "seed %s\n", name.c_str());
        feed(bytes);
        ++fed;
    }
    for (const std::string& arg : args) {
        std::vector<fs::path> files;
        if (fs::is_directory(arg)) {
            for (const auto& e : fs::directory_iterator(arg))
                if (e.is_regular_file())
                    files.push_back(e.path());
            std::sort(files.begin(), files.end());
        } else if (fs::is_regular_file(arg)) {
            files.push_back(arg);
        } else {
            std::fprintf(stderr, "no such file or folder: %s\n", arg.c_str());
            return 2;
        }
        for (const fs::path& f : files) {
            std::fprintf(stderr, "input %s\n", f.string().c_str());
            feed(qv_fuzz::read_file(f.string()));
            ++fed;
        }
    }
    std::fprintf(stderr, "%d inputs fed\n", fed);
    return fed > 0 ? 0 : 1;
}
