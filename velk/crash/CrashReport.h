// The crash report: the text built from a crash dump and what the
// application told the crash helper, the exception table, the application's
// message on the pipe, "crash.txt", and the map-file symbol step.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tavik {
struct CrashDump;
}

namespace Velk {

class DumpModules;

// What the application adds to a report, sent to the helper on its pipe.
struct CrashAppMessage {
    bool application = false;
    std::string productName;
    std::string productVersion;
    std::string info;
    std::vector<std::pair<std::string, std::string>> fields;
    bool playing = false;
    std::string recordingPath;
    std::string minidumpPath;
};

// Little-endian: application byte; product, version, information texts; field
// count and name/value pairs; playing byte; recording path, minidump path.
// Each text is a u32 length and its bytes.
std::string EncodeCrashAppMessage(const CrashAppMessage& message);
// False (and `message` with no application) when a length passes the end.
bool DecodeCrashAppMessage(const std::string& bytes, CrashAppMessage& message);

// The name of an exception code; null when the table has none.
const char* CrashExceptionName(uint32_t code);
// The exception code of a fault signal: a SIGSEGV within 64 KiB of the stack
// pointer is a stack overflow; SIGABRT (abort, assertion, uncaught exception)
// is E0000000 + the signal.
uint32_t CrashExceptionCode(int signal, int siCode, uint64_t faultAddress, uint64_t stackPointer);

struct CrashReport {
    std::string text;  // the report, after the map-file symbols
    std::string raw;   // the report before them (the clipboard's copy)
    std::string title; // "Exception at ssss:oooooooo"
};

// Builds the report of a dump: exception line (and the uncaught exception),
// module and logical address, call stack, registers, system version and the
// application's information. `pid` is the crashed process, read for code
// bytes while it lives (0: not read).
CrashReport BuildCrashReport(const tavik::CrashDump& dump, const CrashAppMessage& app, uint32_t pid);
// The same over the dump's modules opened by the caller.
CrashReport BuildCrashReport(DumpModules& modules, const CrashAppMessage& app, uint32_t pid);

// Writes the report and one more line end in binary: every line ends in one
// CR LF. False when the file cannot be written.
bool WriteCrashText(const std::string& path, const std::string& report);

// Reads a whole disk file (never through the paks), at most `limit` bytes;
// false when it cannot be opened or read, or is larger.
bool ReadDiskFile(const std::string& path, std::string& out, std::size_t limit = std::size_t(1) << 30);

// Reads descriptor `fd` until its writer closes it, at most `limit` bytes and
// `timeoutMs`; false when the time ran out first.
bool ReadPipeUntilClosed(int fd, int timeoutMs, std::string& out, std::size_t limit);

// A linker symbol's readable name: demangled when it is a C++ name ("_Z..."),
// else as it is.
std::string UndecorateName(const std::string& name);

// Rewrites the logical addresses ("ssss:oooooooo") of a report with the
// function names, offsets and source lines of the first "*.map" file in the
// current folder; no such file leaves the text unchanged.
void apply_map_file_symbols(std::string& report);
// The same with the map file's text given.
void apply_map_text_symbols(const std::string& mapText, std::string& report);

} // namespace Velk
