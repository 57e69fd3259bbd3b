// pakpack OUTPUT.pak ROOT [--time SECONDS]: packs every regular file below ROOT.
// pakpack --list FILE.pak: prints "stored name<TAB>size" per entry.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "paklib/PakWriter.h"

namespace {
int usage() {
    std::fprintf(stderr, "usage: pakpack [--time SECONDS] OUTPUT.pak ROOT\n"
                         "       pakpack --list FILE.pak\n");
    return 1;
}
} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "--list") {
            for (const auto& [name, size] : paklib::ListPak(args[1]))
                std::printf("%s\t%u\n", name.c_str(), size);
            return 0;
        }
        std::optional<int64_t> time;
        std::vector<std::string> rest;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--time") {
                if (i + 1 >= args.size())
                    return usage();
                char* end = nullptr;
                time = std::strtoll(args[i + 1].c_str(), &end, 10);
                if (!end || *end)
                    return usage();
                ++i;
            } else {
                rest.push_back(args[i]);
            }
        }
        if (rest.size() != 2)
            return usage();
        paklib::WritePak(rest[0], paklib::CollectFolder(rest[1], time));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pakpack: %s\n", e.what());
        return 1;
    }
}
