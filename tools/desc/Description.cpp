/*
 * Splits description text into numbered lines of words and converts single words to numbers when
 * asked. load reads the whole file and passes it to parse, which checks the encoding, drops
 * comments and keeps the lines that still hold a word. number, integer and expect_words then work
 * on those lines, and their failures go through error, so a message carries path and line. The two
 * file helpers at the top deal in plain bytes and know nothing of lines.
 */
#include "Description.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace contentdesc {

namespace {

// The top bits of the first byte tell how many bytes must follow: 0xC3 >> 5 is 6, so one more is
// due. A byte such as 0x80 cannot start a character and gives -1.
bool valid_utf8(const std::string& s, std::size_t& bad) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // The second test catches a character cut off by the end of the line; -1 must be ruled out
        // before the cast to an unsigned type.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
            bad = i;
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80) {
                bad = i;
                return false;
            }
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

} // namespace

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw DescriptionError(path + ": cannot read the file");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing before the test lets a write error that shows up only while flushing count as a
        // failure.
        out.close();
        if (!out) {
            std::remove(temp.c_str());
            throw DescriptionError(path + ": cannot write the file");
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        throw DescriptionError(path + ": cannot write the file");
    }
}

Description Description::load(const std::string& path) { return parse(path, read_file(path)); }

Description Description::parse(const std::string& path, const std::string& text) {
    Description d;
    d.path_ = path;
    std::size_t bad = 0;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        if (!valid_utf8(raw, bad))
            throw DescriptionError(path + ":" + std::to_string(number) + ": not UTF-8 text");
        // A comment starts with a "#" that begins a word ("f#4" is a note).
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '#' && (i == 0 || raw[i - 1] == ' ' || raw[i - 1] == '\t')) {
                raw.erase(i);
                break;
            }
        }
        Line line;
        line.number = number;
        // A carriage return counts as a blank here, so files with CRLF line ends give the same
        // words.
        std::istringstream words(raw);
        for (std::string w; words >> w;)
            line.words.push_back(w);
        // Skipped lines have still been counted, and the code that reads words[0] relies on no
        // empty line being stored.
        if (!line.words.empty())
            d.lines_.push_back(std::move(line));
    }
    return d;
}

DescriptionError Description::error(const Line& line, const std::string& message) const {
    return DescriptionError(path_ + ":" + std::to_string(line.number) + ": " + message);
}

DescriptionError Description::error(const std::string& message) const {
    return DescriptionError(path_ + ": " + message);
}

double Description::number(const Line& line, std::size_t index) const {
    if (index >= line.words.size())
        throw error(line, "'" + line.words[0] + "' needs more values");
    const std::string& w = line.words[index];
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success.
    errno = 0;
    const double v = std::strtod(w.c_str(), &end);
    // A character left at end refuses "12px"; v != v is true only for "nan", which strtod accepts.
    if (w.empty() || *end || errno == ERANGE || v != v)
        throw error(line, "expected a number, found '" + w + "'");
    return v;
}

long Description::integer(const Line& line, std::size_t index) const {
    if (index >= line.words.size())
        throw error(line, "'" + line.words[0] + "' needs more values");
    const std::string& w = line.words[index];
    char* end = nullptr;
    errno = 0;
    // Base 10 is fixed, so "010" is ten, and "0x10" stops at the x and is refused.
    const long v = std::strtol(w.c_str(), &end, 10);
    if (w.empty() || *end || errno == ERANGE)
        throw error(line, "expected a whole number, found '" + w + "'");
    return v;
}

void Description::expect_words(const Line& line, std::size_t min, std::size_t max) const {
    if (line.words.size() < min)
        throw error(line, "'" + line.words[0] + "' needs more values");
    if (line.words.size() > max)
        throw error(line, "'" + line.words[0] + "' has too many values");
}

} // namespace contentdesc
