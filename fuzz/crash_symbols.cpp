// The symbol sources of a crash report: a module's ELF file (section
// headers, program headers, symbol tables) and a linker map file.
#include <string>

#include "fuzz_support.h"
#include "velk/crash/CrashReport.h"
#include "velk/crash/ElfImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Velk::ElfImage image;
    if (image.LoadBytes(data, size)) {
        uint32_t section = 0;
        uint64_t offset = 0;
        for (uint64_t rva : {uint64_t(0), uint64_t(0x1000), uint64_t(0x401000), ~uint64_t(0)}) {
            image.FindSection(rva, section, offset);
            image.FindSymbol(rva);
        }
    }
    std::string report = "Logical Address: 0001:00001010\r\n0002:0000000C 0001:FFFFFFFF";
    Velk::apply_map_text_symbols(std::string(reinterpret_cast<const char*>(data), size), report);
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    // A small program of the system (section headers, dynamic symbols) and a
    // map file.
    const std::string program = qv_fuzz::read_file("/usr/bin/true");
    if (!program.empty() && program.size() < (1u << 20))
        seeds.add("true.elf", program);
    seeds.add("x.map",
              " 0001:00001000       _first                     00402000 f   x.obj\n"
              "Line numbers for x.obj(x.cpp) segment .text\n"
              "    42 0001:00001008    43 0001:00001020    44 0001:00003000    45 0003:00000000\n");
}
