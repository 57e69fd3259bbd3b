/*
 * Turns the addresses of a crash dump into module images, source lines and a call stack. Find maps
 * an address to a module and to its address within that module's file; the code test, the line
 * lookup and the unwinder all build on that result. Images and debug data are opened on first use
 * and kept by path. WalkDumpStack goes from caller to caller, trying call-frame information first,
 * then the chain of saved rbp values, then a scan of the stack copy for return addresses.
 */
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

// Reads the memory of another process. A short read counts as a failure, so callers do not use a
// half-filled buffer.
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
    // An e8 call is five bytes long, so its opcode lies at ret - 5, which is b[3].
    if (b[3] == 0xE8)
        return true;
    // Tries each length an ff call can have here. The middle three bits of the byte after ff must
    // be 2: "call rax" is ff d0, and (0xd0 >> 3) & 7 is 2.
    for (int len = 2; len <= 7; ++len) {
        const uint8_t op = b[8 - len], modrm = b[8 - len + 1];
        if (op == 0xFF && ((modrm >> 3) & 7) == 2)
            return true;
    }
    return false;
}

} // namespace

// A module file's debug information and call-frame information, open while
// the modules live.
struct DumpModules::Debugged {
    int fd = -1;
    Elf* elf = nullptr;
    Dwarf* dwarf = nullptr;
    Dwarf_CFI* cfi = nullptr;
    // Closes in the reverse order of opening, since the call-frame and debug handles work on the
    // ELF handle, which in turn reads from the descriptor.
    ~Debugged() {
        if (cfi)
            dwarf_cfi_end(cfi);
        if (dwarf)
            dwarf_end(dwarf);
        if (elf)
            elf_end(elf);
        if (fd >= 0)
            ::close(fd);
    }
};

DumpModules::DumpModules(const tavik::CrashDump& dump) : dump_(dump) {}
DumpModules::~DumpModules() = default;

// The result has three levels: no module when no mapping holds the address, a module without image
// when its base or file is not available, and a full hit with `rva` set. Callers test `image`
// before they use `rva`.
DumpModules::Hit DumpModules::Find(uint64_t address) {
    Hit hit;
    for (const auto& m : dump_.modules) {
        if (address < m.start || address >= m.end)
            continue;
        hit.module = &m;
        uint64_t base = m.start;
        bool found = false;
        // The base is the lowest mapping of the same file that starts at file offset 0. The
        // mapping that holds the address is often a later part of the file, so its own start would
        // give a wrong result.
        for (const auto& other : dump_.modules)
            if (other.path == m.path && other.offset == 0 && (!found || other.start < base)) {
                base = other.start;
                found = true;
            }
        if (!found)
            return hit;
        hit.image = Image(m.path);
        // With address 0x401234 and base 0x400000, a load bias of 0 gives 0x1234 and a load bias
        // of 0x400000 gives 0x401234.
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

// An address in a module whose image could not be loaded counts as not code, so the stack walk
// does not accept it as a caller.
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
        // A failed load is stored as a null image, so the file is not tried again on later
        // lookups.
        if (!image->LoadFile(path))
            image.reset();
        it = images_.emplace(path, std::move(image)).first;
    }
    return it->second.get();
}

// Returns an entry even when the file cannot be opened; its handles are then null, so callers
// check the one they need. libelf requires the elf_version call before elf_begin.
DumpModules::Debugged& DumpModules::Open(const std::string& path) {
    auto it = debug_.find(path);
    if (it == debug_.end()) {
        auto d = std::make_unique<Debugged>();
        ::elf_version(EV_CURRENT);
        d->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (d->fd >= 0)
            d->elf = elf_begin(d->fd, ELF_C_READ_MMAP, nullptr);
        if (d->elf) {
            d->dwarf = dwarf_begin_elf(d->elf, DWARF_C_READ, nullptr);
            d->cfi = dwarf_getcfi_elf(d->elf);
        }
        it = debug_.emplace(path, std::move(d)).first;
    }
    return *it->second;
}

Dwarf* DumpModules::Debug(const std::string& path) {
    return Open(path).dwarf;
}

// Walks the stack once and drops the frames. What remains is the opened debug data of the modules
// on the stack, with address tables loaded, for later lookups to use.
void DumpModules::OpenForWalk(uint32_t pid) {
    bool broken = false;
    const std::vector<DumpFrame> frames = WalkDumpStack(dump_, *this, pid, broken);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // A return address can lie just past the end of a function whose last instruction is the
        // call. One byte less is still inside the call; the first frame's pc is the faulting
        // instruction itself and is used as it is.
        const Hit hit = Find(i == 0 ? frames[i].pc : frames[i].pc - 1);
        Dwarf* dw = hit.image ? Debug(hit.module->path) : nullptr;
        Dwarf_Aranges* aranges = nullptr;
        std::size_t count = 0;
        if (dw)
            dwarf_getaranges(dw, &aranges, &count);
    }
}

namespace {

// DWARF numbers for x86-64, which differ from the instruction encoding: 6 is rbp, 7 is rsp and 16
// is the return address column.
constexpr int kDwarfRbp = 6, kDwarfRsp = 7, kDwarfReturn = 16;

// A call-frame rule's expression, as libdw gives it: the CFA, a register plus
// an offset, constants and sums; `value` is set when the result is the
// register's value (DW_OP_stack_value) rather than the place it was saved.
bool evaluate_rule(const Dwarf_Op* ops, std::size_t n, uint64_t cfa, uint64_t sp, uint64_t fp,
                   uint64_t& result, bool& value) {
    // Eight entries are the limit; an expression that needs more fails instead of writing past the
    // array.
    uint64_t stack[8];
    std::size_t depth = 0;
    value = false;
    for (std::size_t i = 0; i < n; ++i) {
        const Dwarf_Op& op = ops[i];
        uint64_t push = 0;
        if (op.atom == DW_OP_call_frame_cfa) {
            push = cfa;
        } else if (op.atom == DW_OP_breg0 + kDwarfRsp || (op.atom == DW_OP_bregx && op.number == kDwarfRsp)) {
            // The numbered form has its offset in `number`. The bregx form has the register there
            // and the offset in `number2`.
            push = sp + (op.atom == DW_OP_bregx ? op.number2 : op.number);
        } else if (op.atom == DW_OP_breg0 + kDwarfRbp || (op.atom == DW_OP_bregx && op.number == kDwarfRbp)) {
            push = fp + (op.atom == DW_OP_bregx ? op.number2 : op.number);
        } else if (op.atom == DW_OP_consts || op.atom == DW_OP_constu ||
                   (op.atom >= DW_OP_const1u && op.atom <= DW_OP_const8s)) {
            push = op.number;
        } else if (op.atom >= DW_OP_lit0 && op.atom <= DW_OP_lit31) {
            push = uint64_t(op.atom - DW_OP_lit0);
        } else if (op.atom == DW_OP_plus_uconst) {
            if (depth == 0)
                return false;
            // Negative offsets work through unsigned wrap-around: 0x1010 plus -16 held as uint64_t
            // gives 0x1000.
            stack[depth - 1] += op.number;
            continue;
        } else if (op.atom == DW_OP_plus || op.atom == DW_OP_minus) {
            if (depth < 2)
                return false;
            --depth;
            stack[depth - 1] = op.atom == DW_OP_plus ? stack[depth - 1] + stack[depth]
                                                     : stack[depth - 1] - stack[depth];
            continue;
        } else if (op.atom == DW_OP_stack_value) {
            value = true;
            continue;
        } else {
            return false; // a register the dump cannot follow, or a form not handled
        }
        if (depth == std::size(stack))
            return false;
        stack[depth++] = push;
    }
    if (depth == 0)
        return false;
    result = stack[depth - 1];
    return true;
}

} // namespace

// Computes the caller's registers from the module's call-frame information. The caller values may
// be used only when this returns true and `outermost` is false; for the outermost frame callerSp
// and callerFp are not set.
bool DumpModules::UnwindByCfi(uint64_t pc, bool exact, uint64_t sp, uint64_t fp, uint32_t pid,
                              uint64_t& callerPc, uint64_t& callerSp, uint64_t& callerFp, bool& outermost) {
    outermost = false;
    const Hit hit = Find(exact ? pc : pc - 1);
    if (!hit.image)
        return false;
    Dwarf_CFI* cfi = Open(hit.module->path).cfi;
    Dwarf_Frame* frame = nullptr;
    if (!cfi || dwarf_cfi_addrframe(cfi, hit.rva, &frame) != 0)
        return false;
    // libdw allocates the frame with malloc and leaves it to the caller to free.
    std::unique_ptr<Dwarf_Frame, void (*)(void*)> hold(frame, std::free);
    Dwarf_Op* ops = nullptr;
    std::size_t n = 0;
    uint64_t cfa = 0;
    bool value = false;
    // The frame address is what this expression computes, so 0 is passed in its place. The
    // register rules below then start from the result.
    if (dwarf_frame_cfa(frame, &ops, &n) != 0 || !evaluate_rule(ops, n, 0, sp, fp, cfa, value))
        return false;
    // A saved register: undefined (no ops, in `mem`), the same value (no ops,
    // none given), or an expression giving its place or its value.
    auto restore = [&](int reg, uint64_t same, uint64_t& out, bool& undefined) {
        Dwarf_Op mem[3];
        Dwarf_Op* rule = nullptr;
        std::size_t count = 0;
        undefined = false;
        if (dwarf_frame_register(frame, reg, mem, &rule, &count) != 0)
            return false;
        if (count == 0) {
            // With no operations, a non-null rule pointer means the register is undefined and a
            // null one means it kept its value.
            undefined = rule != nullptr;
            out = same;
            return true;
        }
        uint64_t at = 0;
        if (!evaluate_rule(rule, count, cfa, sp, fp, at, value))
            return false;
        // The expression gave the register's value itself; otherwise it gave the address where the
        // value was saved, which is read below.
        if (value) {
            out = at;
            return true;
        }
        return ReadCrashedMemory(dump_, pid, at, &out, sizeof out);
    };
    bool undefined = false;
    if (!restore(kDwarfReturn, 0, callerPc, undefined))
        return false;
    // An undefined return address is how call-frame information marks a frame without a caller.
    if (undefined) {
        outermost = true;
        return true;
    }
    if (!restore(kDwarfRbp, fp, callerFp, undefined))
        return false;
    // On x86-64 the canonical frame address is the value rsp had before the call, so it serves as
    // the caller's stack pointer.
    callerSp = cfa;
    return true;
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
    // The outputs are written only after all checks have passed, so a failed lookup leaves them as
    // they were. A line number of 0 means that no source line belongs to the code.
    if (!source || dwarf_lineno(row, &number) != 0 || dwarf_lineaddr(row, &at) != 0 || number <= 0 ||
        at > hit.rva)
        return false;
    file = source;
    line = number;
    lineAddress = at;
    return true;
}

// The dump's stack copy comes first, so stack reads still work after the process has gone; other
// memory needs the live process.
bool ReadCrashedMemory(const tavik::CrashDump& dump, uint32_t pid, uint64_t address, void* out,
                       std::size_t size) {
    return dump.ReadStack(address, out, size) || read_other(pid, address, out, size);
}

// Each turn records a frame and then looks for its caller in three ways, from the most to the
// least exact. `broken` is set only when all three fail; reaching the 512-frame limit leaves it
// false.
std::vector<DumpFrame> WalkDumpStack(const tavik::CrashDump& dump, DumpModules& modules, uint32_t pid,
                                     bool& broken) {
    std::vector<DumpFrame> frames;
    broken = false;
    const uint64_t lo = dump.stackStart, hi = dump.stackStart + dump.stack.size();
    auto fp_ok = [&](uint64_t fp, uint64_t above) {
        // Two words must fit at fp: with a stack end of 0x2000 the highest accepted value is
        // 0x1ff0. Requiring fp >= above keeps the chain from turning back down the stack, and hi
        // >= 16 keeps the subtraction from wrapping.
        return fp % 8 == 0 && fp >= lo && fp >= above && hi >= 16 && fp <= hi - 16;
    };
    uint64_t pc = dump.rip, fp = dump.regs[tavik::kRegRbp], scan = dump.regs[tavik::kRegRsp];
    // The frame's stack pointer: the dump's, then each caller's as unwound.
    uint64_t sp = scan;
    if (scan < lo)
        scan = lo;
    while (frames.size() < 512) {
        frames.push_back({pc, fp});
        uint64_t callerPc = 0, callerSp = 0, callerFp = 0;
        bool outermost = false;
        if (modules.UnwindByCfi(pc, frames.size() == 1, sp, fp, pid, callerPc, callerSp, callerFp, outermost)) {
            if (outermost)
                return frames;
            // The stack pointer must rise with each step, so bad unwind data cannot make the walk
            // circle. A rejected result falls through to the rbp chain.
            if (callerSp > sp && callerSp <= hi && modules.IsCode(callerPc)) {
                pc = callerPc;
                sp = scan = callerSp;
                fp = callerFp;
                continue;
            }
        }
        uint64_t words[2];
        // With a frame pointer, fp points at the saved rbp and the return address is in the word
        // above it.
        if (fp_ok(fp, scan) && dump.ReadStack(fp, words, sizeof words) && modules.IsCode(words[1])) {
            // The frame's canonical frame address is the caller's stack pointer.
            sp = scan = fp + 16;
            pc = words[1];
            fp = words[0];
            continue;
        }
        if (fp_ok(fp, scan) && dump.ReadStack(fp, words, sizeof words) && words[1] == 0)
            return frames; // the outermost frame
        // Broken chain: the next return address on the stack copy.
        bool found = false;
        // Return addresses lie on 8-byte boundaries, so the start is rounded up: 0x1003 becomes
        // 0x1008.
        for (uint64_t a = (scan + 7) & ~uint64_t(7); a + 8 <= hi; a += 8) {
            uint64_t w = 0;
            dump.ReadStack(a, &w, 8);
            // Data on the stack can look like a code address, so the bytes before it must also end
            // in a call when they can be read.
            if (w != pc && modules.IsCode(w) && follows_call(pid, w)) {
                uint64_t saved = 0;
                pc = w;
                // A function that keeps a frame pointer saves rbp just below the return address.
                // That word is taken only if it passes the range test; otherwise 0 stands for an
                // unknown frame pointer.
                fp = (a >= lo + 8 && dump.ReadStack(a - 8, &saved, 8) && fp_ok(saved, a + 8)) ? saved : 0;
                scan = a + 8;
                // The return address sits just below the caller's stack.
                sp = scan;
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
