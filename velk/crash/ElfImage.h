// The few parts of an ELF64 file a crash report needs: the section headers
// (numbered as `readelf -S` numbers them, 0 being the null section), the
// lowest load address and the function symbols. Every field is checked
// against the file's size, so a damaged file gives false, never a bad read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Velk {

class ElfImage {
public:
    struct Section {
        uint64_t addr = 0, size = 0;
        uint64_t flags = 0;
    };
    struct Symbol {
        uint64_t addr = 0, size = 0;
        std::string name;
    };

    bool LoadFile(const std::string& path);
    bool LoadBytes(const uint8_t* data, std::size_t size);

    // The index (k >= 1) and offset of the first allocated section holding
    // the address `rva` (relative to the file's own addresses): false when
    // none does.
    bool FindSection(uint64_t rva, uint32_t& index, uint64_t& offset) const;
    // The function symbol holding `rva`, else the nearest one below it
    // within the same section; null when none.
    const Symbol* FindSymbol(uint64_t rva) const;

    // The lowest address of a loaded segment (0 for position-independent
    // files); address - base + LoadBias() gives the file's own address.
    uint64_t LoadBias() const { return loadBias_; }
    const std::vector<Section>& Sections() const { return sections_; }

private:
    std::vector<Section> sections_;
    std::vector<Symbol> symbols_; // sorted by address
    uint64_t loadBias_ = 0;
};

} // namespace Velk
