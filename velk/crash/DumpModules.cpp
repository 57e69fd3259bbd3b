#include "velk/crash/DumpModules.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <libelf.h>
#include <sys/uio.h>
#include <unistd.h>

namespace Velk {
namespace {

constexpr uint64_t kShfExecInstr = 4;

bool read_other(uint32_t pid, uint64_t address, void* out, std::size_t size) {
    if (pid == 0)
        return false;
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(address)), size};
    return ::process_vm_readv(pid_t(pid), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

// A return address follows a call: e8 rel32, or ff /2 in its common forms.
bool follows_call(uint32_t pid, uint64_t ret) {
    uint8_t b[8];
    if (ret < 8 || !read_other(pid, ret - 8, b, sizeof b))
        return true; // cannot tell: trust the code address
    if (b[3] == 0xE8)
        return true;
    for (int len = 2; len <= 7; ++len) {
        const uint8_t op = b[8 - len], modrm = b[8 - len + 1];
        if (op == 0xFF && ((modrm >> 3) & 7) == 2)
            return true;
    }
    return false;
}

} // namespace

// A module file's debug information, open while the modules live.
struct DumpModules::Debugged {
    int fd = -1;
    Dwarf* dwarf = nullptr;
    ~Debugged() {
        if (dwarf)
            dwarf_end(dwarf);
        if (fd >= 0)
            ::close(fd);
    }
};

DumpModules::DumpModules(const tavik::CrashDump& dump) : dump_(dump) {}
DumpModules::~DumpModules() = default;

DumpModules::Hit DumpModules::Find(uint64_t address) {
    Hit hit;
    for (const auto& m : dump_.modules) {
        if (address < m.start || address >= m.end)
            continue;
        hit.module = &m;
        uint64_t base = m.start;
        bool found = false;
        for (const auto& other : dump_.modules)
            if (other.path == m.path && other.offset == 0 && (!found || other.start < base)) {
                base = other.start;
                found = true;
            }
        if (!found)
            return hit;
        hit.image = Image(m.path);
        if (hit.image)
            hit.rva = address - base + hit.image->LoadBias();
        return hit;
    }
    return hit;
}

bool DumpModules::AnyImage() {
    for (const auto& m : dump_.modules)
        if (Image(m.path))
            return true;
    return false;
}

bool DumpModules::IsCode(uint64_t address) {
    Hit hit = Find(address);
    uint32_t k = 0;
    uint64_t off = 0;
    return hit.image && hit.image->FindSection(hit.rva, k, off) &&
           (hit.image->Sections()[k].flags & kShfExecInstr);
}

const ElfImage* DumpModules::Image(const std::string& path) {
    auto it = images_.find(path);
    if (it == images_.end()) {
        auto image = std::make_unique<ElfImage>();
        if (!image->LoadFile(path))
            image.reset();
        it = images_.emplace(path, std::move(image)).first;
    }
    return it->second.get();
}

Dwarf* DumpModules::Debug(const std::string& path) {
    auto it = debug_.find(path);
    if (it == debug_.end()) {
        auto d = std::make_unique<Debugged>();
        ::elf_version(EV_CURRENT);
        d->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (d->fd >= 0)
            d->dwarf = dwarf_begin(d->fd, DWARF_C_READ);
        it = debug_.emplace(path, std::move(d)).first;
    }
    return it->second->dwarf;
}

bool DumpModules::SourceLine(const Hit& hit, std::string& file, int& line, uint64_t& lineAddress) {
    if (!hit.image)
        return false;
    Dwarf* dw = Debug(hit.module->path);
    Dwarf_Die cu;
    if (!dw || !dwarf_addrdie(dw, hit.rva, &cu))
        return false;
    Dwarf_Line* row = dwarf_getsrc_die(&cu, hit.rva);
    int number = 0;
    Dwarf_Addr at = 0;
    const char* source = row ? dwarf_linesrc(row, nullptr, nullptr) : nullptr;
    if (!source || dwarf_lineno(row, &number) != 0 || dwarf_lineaddr(row, &at) != 0 || number <= 0 ||
        at > hit.rva)
        return false;
    file = source;
    line = number;
    lineAddress = at;
    return true;
}

bool ReadCrashedMemory(const tavik::CrashDump& dump, uint32_t pid, uint64_t address, void* out,
                       std::size_t size) {
    return dump.ReadStack(address, out, size) || read_other(pid, address, out, size);
}

std::vector<DumpFrame> WalkDumpStack(const tavik::CrashDump& dump, DumpModules& modules, uint32_t pid,
                                     bool& broken) {
    std::vector<DumpFrame> frames;
    broken = false;
    const uint64_t lo = dump.stackStart, hi = dump.stackStart + dump.stack.size();
    auto fp_ok = [&](uint64_t fp, uint64_t above) {
        return fp % 8 == 0 && fp >= lo && fp >= above && hi >= 16 && fp <= hi - 16;
    };
    uint64_t pc = dump.rip, fp = dump.regs[tavik::kRegRbp], scan = dump.regs[tavik::kRegRsp];
    if (scan < lo)
        scan = lo;
    while (frames.size() < 512) {
        frames.push_back({pc, fp});
        uint64_t words[2];
        if (fp_ok(fp, scan) && dump.ReadStack(fp, words, sizeof words) && modules.IsCode(words[1])) {
            scan = fp + 16;
            pc = words[1];
            fp = words[0];
            continue;
        }
        if (fp_ok(fp, scan) && dump.ReadStack(fp, words, sizeof words) && words[1] == 0)
            return frames; // the outermost frame
        // Broken chain: the next return address on the stack copy.
        bool found = false;
        for (uint64_t a = (scan + 7) & ~uint64_t(7); a + 8 <= hi; a += 8) {
            uint64_t w = 0;
            dump.ReadStack(a, &w, 8);
            if (w != pc && modules.IsCode(w) && follows_call(pid, w)) {
                uint64_t saved = 0;
                pc = w;
                fp = (a >= lo + 8 && dump.ReadStack(a - 8, &saved, 8) && fp_ok(saved, a + 8)) ? saved : 0;
                scan = a + 8;
                found = true;
                break;
            }
        }
        if (!found) {
            broken = true;
            return frames;
        }
    }
    return frames;
}

} // namespace Velk
