// Texts of a crash report: the call stack walked by frame pointers, with or
// without symbol names, the module and offset of an address, and the system
// version.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace Velk {

// Program counter and frame pointer of a thread at the point of interest.
struct StackContext {
    uint64_t pc = 0;
    uint64_t fp = 0;
};

// The context of the caller of this function.
StackContext CurrentStackContext();

// The module holding an address: its file name into `name` (cut to `size`),
// section 1 and the offset from the module's load address. False when the
// address lies in no loaded module.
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
// "Windows Ver: NT major.minor release Build n\r\n" from the kernel release.
std::string GetWindowsVersionText();

} // namespace Velk
