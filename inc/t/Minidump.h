// The crash handler's minidump: its file name, the writer the fault handler
// calls (async-signal-safe: open and write only) and the reader the crash
// helper uses. The layout is our own, little-endian:
//   "QVCRASH\0", u32 version 1,
//   u32 signal, i32 si_code, u32 exception code, u64 si_addr, u64 RIP,
//   u32 pid, u32 tid, 23 x u64 registers in ucontext order,
//   stack: u64 start, u32 n, n bytes,
//   modules: u32 count, each u64 start, u64 end, u64 file offset,
//            u16 path length, path,
//   u16 uncaught-exception text length, the text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavik {

// The configured name, or the program's base name (the module path without
// its folder and without an extension after the last separator) with the
// configured suffix and ".dmp"; "minidump" stands for an unknown program.
std::string minidump_name(const std::string& module_path);
void set_minidump_name(const std::string& name);
void set_minidump_suffix(const std::string& suffix);

inline constexpr int kCrashRegisterCount = 23;
// Register slots in ucontext order.
enum CrashRegister {
    kRegR8, kRegR9, kRegR10, kRegR11, kRegR12, kRegR13, kRegR14, kRegR15, kRegRdi, kRegRsi,
    kRegRbp, kRegRbx, kRegRdx, kRegRax, kRegRcx, kRegRsp, kRegRip, kRegEfl, kRegCsgsfs,
    kRegErr, kRegTrapno, kRegOldmask, kRegCr2
};
inline constexpr uint32_t kCrashDumpVersion = 1;
inline constexpr std::size_t kCrashStackMax = 256 * 1024;
inline constexpr std::size_t kCrashModulesMax = 512;
inline constexpr std::size_t kCrashPathMax = 512;
inline constexpr std::size_t kCrashExceptionTextMax = 1024;

struct CrashModule {
    uint64_t start = 0, end = 0, offset = 0;
    uint16_t pathLength = 0;
    char path[kCrashPathMax];
};

// What the fault handler captured; it lives in static storage.
struct CrashCapture {
    uint32_t signal = 0;
    int32_t siCode = 0;
    uint32_t code = 0;
    uint64_t siAddr = 0;
    uint32_t pid = 0, tid = 0;
    uint64_t regs[kCrashRegisterCount] = {};
    uint64_t stackStart = 0;
    uint32_t stackSize = 0;
    uint8_t stack[kCrashStackMax];
    uint32_t moduleCount = 0;
    CrashModule modules[kCrashModulesMax];
    uint16_t exceptionLength = 0;
    char exception[kCrashExceptionTextMax];
};

// Writes the dump of `capture` (a CrashCapture) to `file`; false when the file
// cannot be created or written. Safe to call from a signal handler.
bool write_minidump(const std::string& file, const void* capture);
bool write_minidump_to(const char* file, const CrashCapture& capture);

// A dump read back.
struct CrashDump {
    uint32_t signal = 0;
    int32_t siCode = 0;
    uint32_t code = 0;
    uint64_t siAddr = 0, rip = 0;
    uint32_t pid = 0, tid = 0;
    uint64_t regs[kCrashRegisterCount] = {};
    uint64_t stackStart = 0;
    std::vector<uint8_t> stack;
    struct Module {
        uint64_t start = 0, end = 0, offset = 0;
        std::string path;
    };
    std::vector<Module> modules;
    std::string exception;

    // Reads `size` bytes at `address` from the stack copy; false outside it.
    bool ReadStack(uint64_t address, void* out, std::size_t size) const;
};

// Reads a dump; on damage false with `error` naming what is wrong. `dump`
// then holds the fields read before the damage.
bool read_crash_dump(const uint8_t* data, std::size_t size, CrashDump& dump, std::string& error);

} // namespace tavik
