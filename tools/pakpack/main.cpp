// pakpack [--time SECONDS] [--files LIST] OUTPUT.pak ROOT: packs every regular
// file below ROOT, or with --files exactly the files LIST names (one path
// relative to ROOT a line, "/" between folders), so a file that is no longer
// listed leaves no entry behind; its entries carry the --time given, else
// the Unix epoch, never a clock.
// pakpack --list FILE.pak: prints "stored name<TAB>size" per entry.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "paklib/PakWriter.h"

namespace {
int usage() {
    std::fprintf(stderr, "usage: pakpack [--time SECONDS] [--files LIST] OUTPUT.pak ROOT\n"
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
        std::optional<std::string> list;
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
            } else if (args[i] == "--files") {
                if (i + 1 >= args.size())
                    return usage();
                list = args[++i];
            } else {
                rest.push_back(args[i]);
            }
        }
        if (rest.size() != 2)
            return usage();
        if (!list) {
            paklib::WritePak(rest[0], paklib::CollectFolder(rest[1], time));
            return 0;
        }
        std::ifstream in(*list);
        if (!in) {
            std::fprintf(stderr, "pakpack: cannot read the list %s\n", list->c_str());
            return 1;
        }
        std::vector<paklib::PakWriteEntry> entries;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty())
                continue;
            paklib::PakWriteEntry entry;
            entry.source = rest[1] + "/" + line;
            std::ifstream probe(entry.source, std::ios::binary);
            if (!probe) {
                std::fprintf(stderr, "pakpack: %s: listed file not found\n", entry.source.c_str());
                return 1;
            }
            for (char& c : line)
                if (c == '/')
                    c = '\\';
            entry.name = line;
            entry.fileTime = paklib::FileTimeFromUnix(time.value_or(0));
            entries.push_back(std::move(entry));
        }
        paklib::WritePak(rest[0], std::move(entries));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pakpack: %s\n", e.what());
        return 1;
    }
}
