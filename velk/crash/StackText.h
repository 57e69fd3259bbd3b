// Texts of a crash report: the call stack walked by frame pointers, with or
// without symbol names, the module and offset of an address, and the system
// version.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace tavik {
struct CrashDump;
}

namespace Velk {

class DumpModules;

// Program counter and frame pointer of a thread at the point of interest.
struct StackContext {
    uint64_t pc = 0;
    uint64_t fp = 0;
};

// The context of the caller of this function.
StackContext CurrentStackContext();

// The module holding an address of this process: its file name into `name`
// (cut to `size`), the index of its ELF section (as `readelf -S` numbers
// them) and the offset inside that section. False, with an empty name and
// 0000:00000000, when the address lies in no section of a loaded module.
bool LocateAddressInModule(const void* address, char* name, std::size_t size, uint32_t& section,
                           uint64_t& offset);

// One line per frame: program counter, frame pointer, section:offset and
// module file name. Stops at a frame pointer that is not 8-byte aligned, not
// above the previous one or not readable.
std::string FormatStackByFrames(const StackContext& context);
// Per frame the frame pointer, program counter and demangled symbol+offset
// (or section:offset and module), a "Params:" line with the four words above
// the return address and an empty line. The first `skip` frames are walked
// without a line.
std::string FormatStackWithSymbols(const StackContext& context, int skip);
// The same over a crash dump's module list: a module's base is the start of
// its mapping at file offset 0.
bool LocateAddressInModule(const tavik::CrashDump& dump, uint64_t address, std::string& name,
                           uint32_t& section, uint64_t& offset);
// The crashed thread's stack from a dump: frames walked by frame pointers over
// the dump's stack copy; where the chain is broken (code built without frame
// pointers) the copy is scanned for the next return address. Code bytes are
// read from process `pid` when it still lives (0: not at all).
// By frames: "pc  fp  section:offset module" per frame.
std::string FormatStackByFrames(const tavik::CrashDump& dump, uint32_t pid = 0);
// With symbols: per frame "fp pc name+displacement" (the section form for a
// frame without a symbol), then "Params:" with the four words above the frame
// pointer and an empty line; at most 512 frames. Empty when no module of the
// dump could be read. A walk that stops at a broken frame ends with
// "StackWalk failed (error n)".
std::string FormatStackWithSymbols(const tavik::CrashDump& dump, int skip, uint32_t pid = 0);
// The same three over modules the caller opened (and shares with the
// call-stack walk).
bool LocateAddressInModule(DumpModules& modules, uint64_t address, std::string& name, uint32_t& section,
                           uint64_t& offset);
std::string FormatStackByFrames(DumpModules& modules, uint32_t pid);
std::string FormatStackWithSymbols(DumpModules& modules, int skip, uint32_t pid);

// "Windows Ver: NT major.minor release Build n\r\n" from the kernel release.
std::string GetWindowsVersionText();

} // namespace Velk
