// A pak archive as the program adds it: mapped, its directory read, then
// every entry opened and read by whole blocks, characters and lines, with
// seeks, as the C-style readers do; the folder search walks the directory.
#include <paklib/PakInterface.h>
#include <paklib/PakWriter.h>

#include <memory>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    const std::string path = qv_fuzz::write_file("input.pak", data, size);
    // The start's look at a shipped pak, which demands its check value.
    paklib::CheckPakFile(path, paklib::PakCheck::kDemanded);
    paklib::PakInterface pak;
    if (!pak.AddPakFile(path))
        return 0;
    char line[64];
    char buffer[256];
    for (const paklib::PakEntry& e : pak.Entries()) {
        paklib::PakFileHandle* f = pak.Open(e.name, "rb");
        if (!f)
            continue;
        while (pak.Read(buffer, 1, sizeof buffer, f) > 0) {
        }
        pak.Seek(f, -3, SEEK_END);
        pak.GetChar(f);
        pak.UngetChar('x', f);
        pak.GetWideChar(f);
        pak.Seek(f, 0, SEEK_SET);
        while (pak.GetLine(line, sizeof line, f)) {
        }
        pak.GetLine(line, 1, f);
        pak.Tell(f);
        pak.AtEnd(f);
        pak.Close(f);
    }
    WIN32_FIND_DATAA found;
    HANDLE search = pak.FindFirst("*", &found);
    if (search != INVALID_HANDLE_VALUE) {
        while (pak.FindNext(search, &found)) {
        }
        pak.FindEnd(search);
    }
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    const std::string path = qv_fuzz::folder() + "/seed.pak";
    paklib::WritePak(path, {{"a.txt", "one\r\ntwo\nthree"},
                            {"folder\\b.bin", std::string("\x00\x01\xFF\xFE", 4)},
                            {"folder\\sub\\empty", ""}});
    seeds.add("three_entries.pak", qv_fuzz::read_file(path));
    paklib::WritePak(path, {});
    seeds.add("empty.pak", qv_fuzz::read_file(path));
    // A patch pak made elsewhere: its terminator states no check value and
    // the file ends with its data.
    std::string patch = qv_fuzz::le32(int32_t(paklib::kPakMagic)) +
                        qv_fuzz::le32(int32_t(paklib::kPakVersion)) + std::string(1, '\0') +
                        std::string(1, '\5') + "p.txt" + qv_fuzz::le32(5) + qv_fuzz::le32(0) +
                        qv_fuzz::le32(0) + std::string(1, char(paklib::kPakEndOfDirectory)) +
                        "patch";
    for (char& c : patch)
        c = char(uint8_t(c) ^ paklib::kPakKey);
    seeds.add("unchecked_patch.pak", patch);
}
