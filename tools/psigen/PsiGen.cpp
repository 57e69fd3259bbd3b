/*
 * Turns a text description into the bytes of a particle settings file. Run loads the description
 * and passes it to build, which looks up the first word of a line in a table of names and offsets
 * and writes the values into a zeroed buffer. A bad line is thrown as an error, which Run turns
 * into a message and status 1.
 */
#include "PsiGen.h"

#include <cstdint>
#include <cstring>
#include <set>

namespace psigen {

using contentdesc::Description;
using contentdesc::Line;

namespace {

struct Field {
    const char* name;
    std::size_t offset;
    std::size_t count; // floats (or 1 for the whole-number and flag fields)
};

// Offsets are in bytes and entries must not overlap: color_start holds 4 floats from 88, so
// color_end begins at 88 + 16 = 104.
constexpr Field kFields[] = {
    {"emission", 4, 1},        {"lifetime", 8, 1},        {"life_min", 12, 1},     {"life_max", 16, 1},
    {"direction", 20, 1},      {"spread", 24, 1},         {"relative", 28, 1},     {"speed_min", 32, 1},
    {"speed_max", 36, 1},      {"gravity_min", 40, 1},    {"gravity_max", 44, 1},  {"radial_min", 48, 1},
    {"radial_max", 52, 1},     {"tangential_min", 56, 1}, {"tangential_max", 60, 1}, {"size_start", 64, 1},
    {"size_end", 68, 1},       {"size_var", 72, 1},       {"spin_start", 76, 1},   {"spin_end", 80, 1},
    {"spin_var", 84, 1},       {"color_start", 88, 4},    {"color_end", 104, 4},   {"color_var", 120, 1},
    {"alpha_var", 124, 1},
};

// Shifting puts the low byte first on any host: 0x12345678 is stored as 78 56 34 12.
void put32(std::string& out, std::size_t offset, uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        out[offset + i] = static_cast<char>(v >> (8 * i));
}

} // namespace

std::string build(const Description& d) {
    std::string out(kFileSize, '\0');
    std::set<std::string> seen;
    for (const Line& line : d.lines()) {
        const std::string& key = line.words[0];
        const Field* field = nullptr;
        for (const Field& f : kFields)
            if (key == f.name)
                field = &f;
        if (!field)
            throw d.error(line, "unknown field '" + key + "'");
        if (!seen.insert(key).second)
            throw d.error(line, "'" + key + "' is given twice");
        // The name counts as a word, so color_start needs exactly 5.
        d.expect_words(line, field->count + 1, field->count + 1);
        if (key == "emission") {
            put32(out, field->offset, static_cast<uint32_t>(static_cast<int32_t>(d.integer(line, 1))));
        } else if (key == "relative") {
            const long v = d.integer(line, 1);
            if (v != 0 && v != 1)
                throw d.error(line, "'relative' is 0 or 1");
            // Only the low byte is written; the other three stay zero from the initial fill.
            out[field->offset] = static_cast<char>(v);
        } else {
            for (std::size_t i = 0; i < field->count; ++i) {
                const float f = static_cast<float>(d.number(line, i + 1));
                uint32_t bits = 0;
                // Copies the float's bit pattern, not its rounded value: 1.0 becomes 0x3F800000.
                std::memcpy(&bits, &f, 4);
                put32(out, field->offset + 4 * i, bits);
            }
        }
    }
    return out;
}

int Run(const std::vector<std::string>& args, std::string& message) {
    if (args.size() != 2) {
        message = "usage: psigen DESCRIPTION OUT.psi";
        return 1;
    }
    try {
        // build finishes before write_file is called, so a bad description leaves the output file
        // untouched.
        contentdesc::write_file(args[1], build(Description::load(args[0])));
        return 0;
    } catch (const contentdesc::DescriptionError& e) {
        message = e.what();
    }
    return 1;
}

} // namespace psigen
