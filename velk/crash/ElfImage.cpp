/*
 * Reduces a 64-bit little-endian ELF file to small tables that answer address queries: section
 * ranges in header order, function symbols sorted by address, and a load address. LoadFile maps a
 * file and passes the bytes to LoadBytes, which copies what it keeps, so queries work after the
 * mapping is gone. Queries take addresses in the file's own numbering: a caller with a run-time
 * address first subtracts the module's base and adds LoadBias(). Before a successful load both
 * lookups find nothing.
 */
#include "velk/crash/ElfImage.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <concepts>
#include <cstdio>
#include <cstring>

#include "t/ByteReader.h"

namespace Velk {
namespace {

struct Bytes {
    const uint8_t* p;
    std::size_t n;
    // Subtracts instead of adding, so values from a damaged file cannot wrap: with n = 100, off =
    // 90 and len = 2^64 - 1 the test is len <= 10 and fails, while off + len would wrap to 89 and
    // pass.
    bool Has(uint64_t off, uint64_t len) const { return off <= n && len <= n - off; }
    // Checks nothing itself: the range must have been established with Has first.
    template <std::unsigned_integral T> T Get(uint64_t off) const {
        return tavik::load_le<T>(p + off);
    }
};

constexpr uint32_t kShtSymtab = 2, kShtDynsym = 11, kShtNobits = 8;
constexpr uint64_t kShfAlloc = 2;
constexpr uint32_t kPtLoad = 1;
constexpr uint8_t kSttFunc = 2;

} // namespace

bool ElfImage::LoadFile(const std::string& path) {
    // The file is mapped, not read: a program with its debug information
    // runs to hundreds of MB, of which the headers, the section table and
    // the symbols are read (LoadBytes keeps copies of what it needs). The
    // helper's call-stack walk has a few seconds on a busy machine.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return false;
    }
    const std::size_t size = std::size_t(st.st_size);
    // A mapping outlives its descriptor, so the file is closed at once, whether or not mmap
    // succeeded.
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return false;
    const bool ok = LoadBytes(static_cast<const uint8_t*>(mapped), size);
    ::munmap(mapped, size);
    return ok;
}

bool ElfImage::LoadBytes(const uint8_t* data, std::size_t size) {
    // Emptied before the checks, so rejected bytes leave an empty image and not the previous
    // file's tables.
    sections_.clear();
    symbols_.clear();
    loadBias_ = 0;
    Bytes b{data, size};
    // 64 bytes is the whole ELF64 header, which covers the fixed offsets read below. Byte 4 = 2
    // means 64-bit, byte 5 = 1 little-endian.
    if (!b.Has(0, 64) || std::memcmp(data, "\x7f" "ELF", 4) != 0 || data[4] != 2 || data[5] != 1)
        return false;
    uint64_t phoff = b.Get<uint64_t>(32), shoff = b.Get<uint64_t>(40);
    uint16_t phentsize = b.Get<uint16_t>(54), phnum = b.Get<uint16_t>(56);
    uint16_t shentsize = b.Get<uint16_t>(58), shnum = b.Get<uint16_t>(60);
    if (shentsize < 64 || !b.Has(shoff, uint64_t(shentsize) * shnum))
        return false;
    // A bad program header table is not fatal: the bias stays 0 and the sections are still read.
    if (phentsize >= 56 && b.Has(phoff, uint64_t(phentsize) * phnum)) {
        bool any = false;
        for (uint16_t i = 0; i < phnum; ++i) {
            uint64_t at = phoff + uint64_t(i) * phentsize;
            if (b.Get<uint32_t>(at) != kPtLoad)
                continue;
            uint64_t vaddr = b.Get<uint64_t>(at + 16), offset = b.Get<uint64_t>(at + 8);
            // `any` keeps the initial 0 from winning as the minimum. A program linked at 0x400000
            // gets that as its bias, so 0x401136 with base 0x400000 maps back to 0x401136.
            if (offset == 0 && (!any || vaddr < loadBias_)) {
                loadBias_ = vaddr;
                any = true;
            }
        }
    }
    struct Raw {
        uint32_t type;
        uint64_t flags, addr, offset, size, link, entsize;
    };
    std::vector<Raw> raw(shnum);
    for (uint16_t i = 0; i < shnum; ++i) {
        uint64_t at = shoff + uint64_t(i) * shentsize;
        Raw& r = raw[i];
        r.type = b.Get<uint32_t>(at + 4);
        r.flags = b.Get<uint64_t>(at + 8);
        r.addr = b.Get<uint64_t>(at + 16);
        r.offset = b.Get<uint64_t>(at + 24);
        r.size = b.Get<uint64_t>(at + 32);
        r.link = b.Get<uint32_t>(at + 40);
        r.entsize = b.Get<uint64_t>(at + 56);
        // Pushed for each header, also the null and unallocated ones, because the position in the
        // vector is the section number.
        sections_.push_back({r.addr, r.size, r.flags});
    }
    // Function symbols: the full table when there is one, else the dynamic one.
    for (uint32_t wanted : {kShtSymtab, kShtDynsym}) {
        for (const Raw& r : raw) {
            if (r.type != wanted || r.entsize < 24 || r.link >= raw.size() || !b.Has(r.offset, r.size))
                continue;
            const Raw& strtab = raw[r.link];
            // A NOBITS section occupies no bytes in the file, so its offset and size say nothing
            // about readable data.
            if (strtab.type == kShtNobits || !b.Has(strtab.offset, strtab.size))
                continue;
            // The table's end cannot overflow (checked above); a step past it
            // ends the walk before `at` could wrap.
            const uint64_t end = r.offset + r.size;
            for (uint64_t at = r.offset; end - at >= 24; at = r.entsize <= end - at ? at + r.entsize : end) {
                uint32_t name = b.Get<uint32_t>(at);
                uint8_t info = data[at + 4];
                uint16_t shndx = b.Get<uint16_t>(at + 6);
                uint64_t value = b.Get<uint64_t>(at + 8), sz = b.Get<uint64_t>(at + 16);
                // Section index 0 marks a symbol defined elsewhere. The low four bits of `info`
                // are the type: 0x12, a global function, gives 2.
                if ((info & 0xf) != kSttFunc || shndx == 0 || value == 0 || name >= strtab.size)
                    continue;
                const char* s = reinterpret_cast<const char*>(data + strtab.offset + name);
                // Bounded by the rest of the string table, so a name without its closing zero
                // cannot run past it.
                std::size_t len = strnlen(s, std::size_t(strtab.size - name));
                symbols_.push_back({value, sz, std::string(s, len)});
            }
        }
        if (!symbols_.empty())
            break;
    }
    // FindSymbol's binary search needs this order.
    std::stable_sort(symbols_.begin(), symbols_.end(),
                     [](const Symbol& a, const Symbol& b) { return a.addr < b.addr; });
    return true;
}

bool ElfImage::FindSection(uint64_t rva, uint32_t& index, uint64_t& offset) const {
    for (std::size_t k = 1; k < sections_.size(); ++k) {
        const Section& s = sections_[k];
        // Unallocated sections usually have address 0 and would otherwise match low addresses.
        // Testing s.addr <= rva first keeps the subtraction from wrapping.
        if ((s.flags & kShfAlloc) && s.addr <= rva && rva - s.addr <= s.size) {
            index = uint32_t(k);
            offset = rva - s.addr;
            return true;
        }
    }
    return false;
}

const ElfImage::Symbol* ElfImage::FindSymbol(uint64_t rva) const {
    // This is the first symbol starting above `rva`, so the one before it is the last starting at
    // or below. The pointer returned goes into symbols_ and is valid until the next load.
    auto it = std::upper_bound(symbols_.begin(), symbols_.end(), rva,
                               [](uint64_t a, const Symbol& s) { return a < s.addr; });
    if (it == symbols_.begin())
        return nullptr;
    --it;
    // Prefer a sized symbol that covers the address among those at the same start.
    if (it->size != 0 && rva - it->addr >= it->size)
        return nullptr;
    return &*it;
}

} // namespace Velk
