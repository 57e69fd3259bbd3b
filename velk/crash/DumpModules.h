// The modules of a crash dump with their files opened once: which module and
// file address an address of the crashed process falls in, its ELF sections
// and symbols, and its debug information (source lines, functions and their
// parameters) where the file carries any. Also the crashed thread's frames
// and a guarded reader of the crashed process's memory. Nothing here ever
// reads memory without a check: a bad address gives false.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "t/Minidump.h"
#include "velk/crash/ElfImage.h"

struct Dwarf;

namespace Velk {

class DumpModules {
public:
    explicit DumpModules(const tavik::CrashDump& dump);
    ~DumpModules();
    DumpModules(const DumpModules&) = delete;
    DumpModules& operator=(const DumpModules&) = delete;

    struct Hit {
        const tavik::CrashDump::Module* module = nullptr;
        const ElfImage* image = nullptr;
        uint64_t rva = 0; // the address as the file's own address
    };
    // The module holding `address`; `image` is null when its file cannot be
    // read or the module has no mapping at file offset 0.
    Hit Find(uint64_t address);
    // True when some module's file could be read.
    bool AnyImage();
    // True when `address` lies in an executable section.
    bool IsCode(uint64_t address);
    // The debug information of a module's file; null when it has none.
    Dwarf* Debug(const std::string& path);
    // Opens what a walk of the crashed thread needs: the files of the
    // modules its frames lie in, their call-frame information, and their
    // debug information with its address index. Opening is most of a walk's
    // time (an optimised program's debug information is compressed and
    // inflated whole on opening): done once, the call-stack walker (a child
    // forked afterwards, which inherits it) and the report share it.
    void OpenForWalk(uint32_t pid);

    // The caller's registers of the frame at `pc` from the call-frame
    // information of its module (.eh_frame, which every module carries, also
    // code built without frame pointers, as the C library is): its return
    // address, stack pointer and frame pointer. `pc` is exact for the
    // crashed frame (`exact`), a return address for the others. False where
    // the module has no rule for `pc` or a rule needs what the dump lacks;
    // `outermost` is set when the rule says the frame has no caller.
    bool UnwindByCfi(uint64_t pc, bool exact, uint64_t sp, uint64_t fp, uint32_t pid, uint64_t& callerPc,
                     uint64_t& callerSp, uint64_t& callerFp, bool& outermost);

    // The source file and line of a file address, with the address where the
    // line's code starts; false without debug information for it.
    bool SourceLine(const Hit& hit, std::string& file, int& line, uint64_t& lineAddress);

    const tavik::CrashDump& dump() const { return dump_; }

private:
    const ElfImage* Image(const std::string& path);
    struct Debugged;
    Debugged& Open(const std::string& path);
    const tavik::CrashDump& dump_;
    std::map<std::string, std::unique_ptr<ElfImage>> images_;
    std::map<std::string, std::unique_ptr<Debugged>> debug_;
};

// Reads the crashed process's memory: the dump's stack copy first, then the
// process `pid` while it lives (0: not at all).
bool ReadCrashedMemory(const tavik::CrashDump& dump, uint32_t pid, uint64_t address, void* out,
                       std::size_t size);

struct DumpFrame {
    uint64_t pc = 0, fp = 0;
};

// The crashed thread's frames (at most 512), walked by the modules' call-frame
// information over the dump's stack copy, else by frame pointers; where both
// fail the copy is scanned for the next return address. `broken` is set
// when the walk stopped at a frame it could not follow.
std::vector<DumpFrame> WalkDumpStack(const tavik::CrashDump& dump, DumpModules& modules, uint32_t pid,
                                     bool& broken);

} // namespace Velk
