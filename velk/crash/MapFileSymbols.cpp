// Map-file symbols for crash reports: logical addresses become function
// names, offsets and source lines read from a linker map in the current
// folder.
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "platform/files/findfile.h"
#include "velk/common/Common.h"
#include "velk/crash/CrashReport.h"

namespace Velk {
namespace {

using Key = std::pair<uint32_t, uint32_t>; // section, offset
constexpr std::size_t kLongestLine = 4095;

// Both maps are ordered by section, then offset, which covering() relies on. A later entry with
// the same key replaces the earlier one.
struct MapTables {
    std::map<Key, std::string> symbols;
    std::map<Key, std::pair<std::string, int>> lines;
};

bool hex_field(const std::string& line, std::size_t at, std::size_t n, uint32_t& value) {
    // substr throws when it starts behind the end, hence the first test. A field cut short by the
    // line's end reaches ParseHex with fewer digits.
    return at <= line.size() && ParseHex(line.substr(at, n), value);
}

// Goes through the text once and tells three kinds of line apart by fixed columns: a symbol, a
// "Line numbers" heading that sets the file for the rows after it, and an 80-column row of line
// entries. Other lines are passed over.
MapTables read_map(const std::string& text) {
    MapTables t;
    std::string file;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // The last line needs no newline: `pos` then becomes size + 1 and the loop ends.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Line ends may be CR LF: the CR is no part of the line.
        std::string kept;
        kept.reserve(line.size());
        for (char c : line)
            if (c != '\r')
                kept.push_back(c);
        line.swap(kept);
        if (line.size() > kLongestLine)
            break; // a line that cannot be read ends the file
        uint32_t section = 0, offset = 0;
        // Columns of a symbol line: section in 1 to 4, colon at 5, offset in 6 to 13, a blank at
        // 20, and the name from 21 up to the next blank. Without that closing blank the line adds
        // no symbol.
        if (line.size() > 22 && line[5] == ':') {
            if (hex_field(line, 1, 4, section) && hex_field(line, 6, 8, offset) && line[20] == ' ') {
                std::size_t blank = line.find(' ', 21);
                if (blank != std::string::npos)
                    t.symbols[{section, offset}] = line.substr(21, blank - 21);
            }
        } else if (line.compare(0, 12, "Line numbers") == 0 && line.size() >= 12) {
            std::size_t open = line.find('(');
            if (open != std::string::npos) {
                std::size_t close = line.rfind(')');
                // From the first "(" to the last ")", so parentheses inside the path survive:
                // "(C:\x (1)\a.cpp)" gives "C:\x (1)\a.cpp". Without a closing one the rest of the
                // line is taken.
                file = close == std::string::npos || close < open ? line.substr(open + 1)
                                                                  : line.substr(open + 1, close - open - 1);
            } else {
                // With no file name, the rows below this heading are ignored.
                file.clear();
            }
        } else if (line.size() == 80 && !file.empty()) {
            for (std::size_t g = 0; g < 4; ++g) {
                // Each entry is 20 columns wide: entry 1 has its line number at 20, section at 27
                // and offset at 32. An entry that does not parse is skipped and the others still
                // count.
                const std::size_t at = 20 * g;
                if (hex_field(line, at + 7, 4, section) && hex_field(line, at + 12, 8, offset))
                    t.lines[{section, offset}] = {file, std::atoi(line.substr(at, 6).c_str())};
            }
        }
    }
    return t;
}

// The entry covering (section, offset): at it, or the nearest before it in
// the same section.
template <typename Map>
typename Map::const_iterator covering(const Map& table, Key key) {
    auto it = table.lower_bound(key);
    if (it == table.end())
        return table.end();
    // lower_bound gives the first entry at or after the key. With entries at 1:10 and 1:40, key
    // 1:25 finds 1:40 and steps back to 1:10; key 1:40 stays.
    if (it != table.begin() && it->first.second != key.second)
        --it;
    // Refuses an entry of another section, and a first entry that lies behind the key.
    if (it->first.first != key.first || it->first > key)
        return table.end();
    return it;
}

} // namespace

std::string UndecorateName(const std::string& name) {
    // __cxa_demangle also accepts bare type codes, so a plain name such as "i" would come back as
    // "int" without this test.
    if (name.rfind("_Z", 0) != 0)
        return name;
    int status = 0;
    char* d = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    std::string out = d && status == 0 ? d : name;
    // The demangled text is allocated with malloc and belongs to the caller; null, on failure, may
    // be freed too.
    std::free(d);
    return out;
}

void apply_map_text_symbols(const std::string& mapText, std::string& report) {
    const MapTables t = read_map(mapText);
    if (t.symbols.empty())
        return;
    // `p` looks for the colon of "ssss:oooooooo", so four characters must stand before it.
    for (std::size_t p = 4; p < report.size(); ++p) {
        if (report[p] != ':')
            continue;
        uint32_t section = 0, offset = 0;
        if (!ParseHex(report.substr(p - 4, 4), section) || !ParseHex(report.substr(p + 1, 8), offset))
            continue;
        const Key key{section, offset};
        auto sym = covering(t.symbols, key);
        if (sym == t.symbols.end())
            continue;
        std::string replacement = UndecorateName(sym->second);
        // An exact hit shows the bare name. With a symbol at 0001:00000010, address 0001:00000025
        // becomes name+0x15.
        if (sym->first.second != offset)
            replacement += FormatString("+0x%X", offset - sym->first.second);
        auto line = covering(t.lines, key);
        if (line != t.lines.end())
            replacement += FormatString("\r\n    %s line %d +0x%X", line->second.first.c_str(),
                                        line->second.second, offset - line->first.second);
        // 13 is the length of the address: 4 digits, the colon and 8 digits.
        report.replace(p - 4, 13, replacement);
        // Go on behind the replacement: a name that looks like an address is
        // not rewritten again (which would never end).
        p = p - 4 + replacement.size() + 3;
    }
}

void apply_map_file_symbols(std::string& report) {
    WIN32_FIND_DATAA found;
    HANDLE search = platform::FindFirstFileA("*.map", &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    // Only the first match of the search is used.
    const std::string name = found.cFileName;
    platform::FindClose(search);
    std::string text;
    if (ReadDiskFile(name, text, std::size_t(256) << 20))
        apply_map_text_symbols(text, report);
}

} // namespace Velk
