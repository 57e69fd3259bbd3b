/*
 * Writes call stacks and address locations as report text, for the running process and for a crash
 * dump. The live walk follows frame pointers, reading two words per frame through a kernel call
 * that reports a bad address instead of faulting. The dump functions take their frames from
 * WalkDumpStack and look addresses up through DumpModules. Overloads taking a CrashDump open the
 * modules for that one call, so a caller needing several texts should share one DumpModules.
 */
#include "velk/crash/StackText.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "t/Minidump.h"
#include "velk/common/Common.h"
#include "velk/crash/CrashReport.h"
#include "velk/crash/DumpModules.h"
#include "velk/crash/ElfImage.h"

namespace Velk {
namespace {

// Reads memory of this process without faulting on a bad address.
bool probe_read(uint64_t address, void* out, std::size_t size) {
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(address)), size};
    // The kernel does the copying, so an unmapped address gives an error or a short count and no
    // signal. Anything less than the full size counts as failure, though part of `out` may then be
    // filled.
    return ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

// The two words a frame keeps at its frame pointer: the caller's frame pointer at fp, the return
// address at fp + 8.
struct Frame {
    uint64_t nextFp = 0;
    uint64_t nextPc = 0;
};

// The saved frame pointer and return address at fp; false (with errno-like
// code) when the frame cannot be followed.
bool next_frame(uint64_t fp, Frame& frame, int& error) {
    error = 0;
    // Zero is the usual end of a chain, and a misaligned value cannot be a frame. Both fail with
    // error 0; only a failed read passes on errno.
    if (fp == 0 || fp % 8 != 0)
        return false;
    uint64_t words[2];
    if (!probe_read(fp, words, sizeof words)) {
        error = errno;
        return false;
    }
    frame.nextFp = words[0];
    frame.nextPc = words[1];
    return true;
}

std::string module_base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

// Must not be inlined: it needs a frame of its own, whose two saved words describe the caller.
// Inlined, frame address 0 would be the caller's frame and the result one level too far out.
__attribute__((noinline)) StackContext CurrentStackContext() {
    StackContext c;
    // If nothing can be read the context stays zero, for which both walks return an empty text.
    uint64_t words[2] = {};
    probe_read(reinterpret_cast<uint64_t>(__builtin_frame_address(0)), words, sizeof words);
    c.fp = words[0]; // the caller's frame
    c.pc = words[1]; // the return address into the caller
    return c;
}

// Asks the dynamic loader for the module, then reads that module's file for the section. `name` is
// filled before the file is opened, so when the file or section lookup fails a stack line can
// still show the module beside 0000:00000000.
bool LocateAddressInModule(const void* address, char* name, std::size_t size, uint32_t& section,
                           uint64_t& offset) {
    section = 0;
    offset = 0;
    if (name && size)
        name[0] = 0;
    Dl_info info;
    if (!::dladdr(address, &info) || !info.dli_fname || !info.dli_fbase)
        return false;
    if (name && size) {
        // strncpy leaves no closing zero when the path fills the buffer, so the next line sets it.
        std::strncpy(name, info.dli_fname, size - 1);
        name[size - 1] = 0;
    }
    ElfImage image;
    // The file is loaded anew on each call, so a walk pays for it once per frame.
    if (!image.LoadFile(info.dli_fname))
        return false;
    // For a position-independent module the bias is 0: 0x7f0000001234 with base 0x7f0000000000
    // gives 0x1234.
    const uint64_t rva = reinterpret_cast<uintptr_t>(address) -
                         reinterpret_cast<uintptr_t>(info.dli_fbase) + image.LoadBias();
    return image.FindSection(rva, section, offset);
}

std::string FormatStackByFrames(const StackContext& context) {
    std::string out;
    uint64_t pc = context.pc, fp = context.fp;
    for (int n = 0; n < 1024 && pc != 0; ++n) {
        char module[1024];
        uint32_t section = 0;
        uint64_t offset = 0;
        LocateAddressInModule(reinterpret_cast<const void*>(pc), module, sizeof module, section,
                              offset);
        out += FormatString("%016" PRIX64 "  %016" PRIX64 "  %04X:%08" PRIX64 " %s\r\n", pc, fp,
                            section, offset, module_base_name(module).c_str());
        Frame next;
        int error;
        // Callers' frames lie at higher addresses, so insisting on a rise keeps a damaged chain
        // from going in circles. A saved frame pointer of 0 also ends the walk here.
        if (!next_frame(fp, next, error) || next.nextFp <= fp || next.nextFp % 8 != 0)
            break;
        // The next frame is tested before it is taken up, so a frame whose own words cannot be
        // read gets no line.
        uint64_t probe[2];
        if (!probe_read(next.nextFp, probe, sizeof probe))
            break;
        pc = next.nextPc;
        fp = next.nextFp;
    }
    return out;
}

std::string FormatStackWithSymbols(const StackContext& context, int skip) {
    std::string out;
    uint64_t pc = context.pc, fp = context.fp;
    for (int n = 0; n < 1024; ++n) {
        // A zero here is the regular end of the chain and returns without the failure line. The
        // test at the loop's end lets nextFp == 0 through so that it arrives here.
        if (pc == 0 || fp == 0)
            return out;
        if (n >= skip) {
            Dl_info info;
            // dladdr knows the dynamic symbols only, so a static function usually ends up in the
            // section form below.
            if (::dladdr(reinterpret_cast<const void*>(pc), &info) && info.dli_sname) {
                int status = 0;
                char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
                // A plain C name does not demangle and is shown as it is.
                std::string symbol = status == 0 && demangled ? demangled : info.dli_sname;
                std::free(demangled);
                if (symbol.size() > 256)
                    symbol.resize(256);
                out +=
                    FormatString("%016" PRIX64 " %016" PRIX64 " %s+%" PRIX64 "\r\n", fp, pc,
                                 symbol.c_str(), pc - reinterpret_cast<uintptr_t>(info.dli_saddr));
            } else {
                char module[1024];
                uint32_t section = 0;
                uint64_t offset = 0;
                LocateAddressInModule(reinterpret_cast<const void*>(pc), module, sizeof module,
                                      section, offset);
                out += FormatString("%016" PRIX64 " %016" PRIX64 " %04X:%08" PRIX64 " %s\r\n", fp,
                                    pc, section, offset, module_base_name(module).c_str());
            }
            uint64_t params[4] = {};
            // fp + 16 steps over the saved frame pointer and the return address, 8 bytes each.
            // Words that cannot be read are printed as 0.
            probe_read(fp + 16, params, sizeof params);
            out += FormatString("Params: %016" PRIX64 " %016" PRIX64 " %016" PRIX64 " %016" PRIX64
                                "\r\n\r\n",
                                params[0], params[1], params[2], params[3]);
        }
        Frame next;
        int error = 0;
        // The error shown is errno for a failed read, and 0 when the chain was misaligned or did
        // not rise.
        if (!next_frame(fp, next, error) || (next.nextFp != 0 && next.nextFp <= fp)) {
            out += FormatString("StackWalk failed (error %d)\r\n", error);
            return out;
        }
        pc = next.nextPc;
        fp = next.nextFp;
    }
    return out;
}

// Takes the first three groups of digits from the kernel release: "5.15.0-91-generic" gives 5, 15
// and 0, so the text reads "NT 5.15 5.15.0-91-generic Build 0". Groups that are absent stay 0.
std::string GetWindowsVersionText() {
    utsname u;
    if (::uname(&u) != 0)
        return "Windows Ver: NT 0.0  Build 0\r\n";
    int numbers[3] = {0, 0, 0};
    const char* p = u.release;
    for (int i = 0; i < 3 && *p; ++i) {
        while (*p && (*p < '0' || *p > '9'))
            ++p;
        numbers[i] = std::atoi(p);
        while (*p >= '0' && *p <= '9')
            ++p;
    }
    return FormatString("Windows Ver: NT %d.%d %s Build %d\r\n", numbers[0], numbers[1], u.release,
                        numbers[2]);
}

} // namespace Velk

// ------------------------------------------------------------------ over a crash dump

namespace Velk {
namespace {

// Has three outcomes: no module gives zeros and an empty name, a module without a matching section
// gives zeros and its file name, and a full hit gives all. FindSection never returns index 0, so
// section 0 can stand for "none".
std::string section_form(DumpModules& modules, uint64_t address, uint32_t& section, uint64_t& offset,
                         std::string& name) {
    section = 0;
    offset = 0;
    name.clear();
    DumpModules::Hit hit = modules.Find(address);
    if (hit.module) {
        name = module_base_name(hit.module->path.c_str());
        if (!hit.image || !hit.image->FindSection(hit.rva, section, offset)) {
            section = 0;
            offset = 0;
        }
    }
    return FormatString("%04X:%08" PRIX64, section, offset);
}

// "ssss:oooooooo module" of an address.
std::string section_and_module(DumpModules& modules, uint64_t address) {
    uint32_t section;
    uint64_t offset;
    std::string name;
    // `name` is passed by reference and read only by the last +, after section_form has filled it.
    return section_form(modules, address, section, offset, name) + " " + name;
}

} // namespace

bool LocateAddressInModule(const tavik::CrashDump& dump, uint64_t address, std::string& name,
                           uint32_t& section, uint64_t& offset) {
    DumpModules modules(dump);
    return LocateAddressInModule(modules, address, name, section, offset);
}

bool LocateAddressInModule(DumpModules& modules, uint64_t address, std::string& name, uint32_t& section,
                           uint64_t& offset) {
    section_form(modules, address, section, offset, name);
    if (section == 0) {
        name.clear();
        return false;
    }
    // Replaces the base name with the module's whole path. A nonzero section can only come from a
    // hit with a module, so the pointer is not tested again.
    name = modules.Find(address).module->path;
    return true;
}

std::string FormatStackByFrames(const tavik::CrashDump& dump, uint32_t pid) {
    DumpModules modules(dump);
    return FormatStackByFrames(modules, pid);
}

std::string FormatStackByFrames(DumpModules& modules, uint32_t pid) {
    // Needed for the call only: this form does not tell how the walk ended.
    bool broken = false;
    std::string out;
    for (const DumpFrame& f : WalkDumpStack(modules.dump(), modules, pid, broken))
        out += FormatString("%016" PRIX64 "  %016" PRIX64 "  %s\r\n", f.pc, f.fp,
                            section_and_module(modules, f.pc).c_str());
    return out;
}

std::string FormatStackWithSymbols(const tavik::CrashDump& dump, int skip, uint32_t pid) {
    DumpModules modules(dump);
    return FormatStackWithSymbols(modules, skip, pid);
}

std::string FormatStackWithSymbols(DumpModules& modules, int skip, uint32_t pid) {
    const tavik::CrashDump& dump = modules.dump();
    if (!modules.AnyImage())
        return {};
    bool broken = false;
    std::vector<DumpFrame> frames = WalkDumpStack(dump, modules, pid, broken);
    std::string out;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Skipped frames still count in `i`, so index 0 remains the crashed frame, whose pc is
        // exact.
        if (int(i) < skip)
            continue;
        const DumpFrame& f = frames[i];
        // A return address points behind its call: look the call itself up.
        const uint64_t lookup = i == 0 ? f.pc : f.pc - 1;
        DumpModules::Hit hit = modules.Find(lookup);
        const ElfImage::Symbol* symbol = hit.image ? hit.image->FindSymbol(hit.rva) : nullptr;
        if (symbol) {
            std::string name = UndecorateName(symbol->name);
            if (name.size() > 256)
                name.resize(256);
            // hit.rva belongs to `lookup`, so the 1 taken off a return address is added back:
            // 0x1139 is looked up as 0x1138, and with a symbol at 0x1120 the line shows +19 (hex).
            out += FormatString("%016" PRIX64 " %016" PRIX64 " %s+%" PRIX64 "\r\n", f.fp, f.pc,
                                name.c_str(), hit.rva + (f.pc - lookup) - symbol->addr);
            std::string file;
            int line = 0;
            uint64_t lineAddress = 0;
            // Uses the same hit, so for a caller this is the line of the call and not of the code
            // after it.
            if (modules.SourceLine(hit, file, line, lineAddress))
                out += FormatString("    %s line %d +0x%X\r\n", file.c_str(), line,
                                    unsigned(hit.rva + (f.pc - lookup) - lineAddress));
        } else {
            out += FormatString("%016" PRIX64 " %016" PRIX64 " %s\r\n", f.fp, f.pc,
                                section_and_module(modules, f.pc).c_str());
        }
        uint64_t params[4] = {};
        // Read one by one, so a word that cannot be read does not cost the others.
        for (int k = 0; k < 4; ++k)
            ReadCrashedMemory(dump, pid, f.fp + 16 + 8 * uint64_t(k), &params[k], 8);
        out += FormatString("Params: %016" PRIX64 " %016" PRIX64 " %016" PRIX64 " %016" PRIX64 "\r\n\r\n",
                            params[0], params[1], params[2], params[3]);
    }
    // The dump walk reports no error code, so the number is fixed at 0 and the line keeps the form
    // of the live walk.
    if (broken)
        out += FormatString("StackWalk failed (error %d)\r\n", 0);
    return out;
}

} // namespace Velk
