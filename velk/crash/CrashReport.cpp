/*
 * Produces the readable crash report from a dump and the application's message, and holds the
 * pieces both sides of the crash share. In the crashing process CrashExceptionCode turns the
 * signal into a code and EncodeCrashAppMessage packs the application's part; the helper reads
 * those bytes with ReadPipeUntilClosed, unpacks them and passes them to BuildCrashReport. Encoder
 * and decoder must keep the same field order, as the bytes carry no names or version. The report
 * exists in two forms: `raw`, taken before map-file symbols are applied, and `text`, the final
 * one.
 */
#include "velk/crash/CrashReport.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "t/ByteReader.h"
#include "t/ByteWriter.h"
#include "t/Minidump.h"
#include "velk/common/Common.h"
#include "velk/crash/DumpModules.h"
#include "velk/crash/StackText.h"

namespace Velk {
namespace {

struct NamedCode {
    uint32_t code;
    const char* name;
};

// Every code that CrashExceptionCode picks for a recognised cause needs an entry here; its
// 0xE0000000 codes have none and are reported as unknown exceptions.
constexpr NamedCode kExceptionNames[] = {
    {0x40000005, "Segment Notification"}, {0x80000003, "Breakpoint"},
    {0x80000004, "Single step"},          {0x00000000, "Wait 0"},
    {0x00000080, "Abandoned Wait 0"},     {0x000000C0, "User APC"},
    {0x00000102, "Timeout"},              {0x00000103, "Pending"},
    {0x80000001, "Guard Page Violation"}, {0x80000002, "Data Type Misalignment"},
    {0xC0000005, "Access Violation"},     {0xC0000006, "In Page Error"},
    {0xC0000017, "No Memory"},            {0xC000001D, "Illegal Instruction"},
    {0xC0000025, "Noncontinuable Exception"}, {0xC0000026, "Invalid Disposition"},
    {0xC000008C, "Array Bounds Exceeded"}, {0xC000008D, "Float Denormal Operand"},
    {0xC000008E, "Divide by Zero"},       {0xC000008F, "Float Inexact Result"},
    {0xC0000090, "Float Invalid Operation"}, {0xC0000091, "Float Overflow"},
    {0xC0000092, "Float Stack Check"},    {0xC0000093, "Float Underflow"},
    {0xC0000094, "Integer Divide by Zero"}, {0xC0000095, "Integer Overflow"},
    {0xC0000096, "Privileged Instruction"}, {0xC00000FD, "Stack Overflow"},
    {0xC000013A, "Ctrl+C Exit"},
};

// A text: its length in four bytes, then its bytes.
void put_text(tavik::ByteWriter<std::string>& out, const std::string& text) {
    // Lengths are little-endian, so "ok" becomes 02 00 00 00 6F 6B. An empty text is four zero
    // bytes.
    out.le(uint32_t(text.size()));
    out.bytes(text.data(), text.size());
}

bool read_text(tavik::ByteReader& in, std::string& text) {
    uint32_t n = 0;
    return in.le(n) && in.text(text, n);
}

} // namespace

std::string EncodeCrashAppMessage(const CrashAppMessage& m) {
    std::string bytes;
    tavik::ByteWriter out(bytes);
    out.le(uint8_t(m.application ? 1 : 0));
    put_text(out, m.productName);
    put_text(out, m.productVersion);
    put_text(out, m.info);
    out.le(uint32_t(m.fields.size()));
    for (const auto& [name, value] : m.fields) {
        put_text(out, name);
        put_text(out, value);
    }
    out.le(uint8_t(m.playing ? 1 : 0));
    put_text(out, m.recordingPath);
    put_text(out, m.minidumpPath);
    return bytes;
}

bool DecodeCrashAppMessage(const std::string& bytes, CrashAppMessage& m) {
    // The result is cleared first and replaced only after the last field has been read, so a
    // truncated message leaves an empty one, not a half-filled one.
    m = CrashAppMessage{};
    CrashAppMessage read;
    tavik::ByteReader r(bytes);
    uint8_t app = 0, playing = 0;
    // A damaged count must fail before the loop: 1000 fields, for instance, need at least 8000
    // more bytes.
    uint32_t count = 0;
    // Each field takes at least its two lengths.
    if (!r.le(app) || !read_text(r, read.productName) || !read_text(r, read.productVersion) ||
        !read_text(r, read.info) || !r.le(count) || !r.fits(count, 8))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name, value;
        if (!read_text(r, name) || !read_text(r, value))
            return false;
        read.fields.emplace_back(std::move(name), std::move(value));
    }
    if (!r.le(playing) || !read_text(r, read.recordingPath) || !read_text(r, read.minidumpPath))
        return false;
    read.application = app != 0;
    read.playing = playing != 0;
    m = std::move(read);
    return true;
}

// Null for a code outside the table, which the caller must check. Code 0 is a real entry, "Wait
// 0".
const char* CrashExceptionName(uint32_t code) {
    for (const NamedCode& e : kExceptionNames)
        if (e.code == code)
            return e.name;
    return nullptr;
}

uint32_t CrashExceptionCode(int signal, int siCode, uint64_t faultAddress, uint64_t stackPointer) {
    switch (signal) {
    case SIGSEGV: {
        // A fault within 64 KiB of the stack pointer, on either side, is taken for a stack
        // overflow. With RSP at 7FFC00001000 a fault at 7FFC00000FF8 is 8 bytes away and gives
        // 0xC00000FD; a null pointer is far off and gives 0xC0000005. Subtracting the smaller from
        // the larger keeps the unsigned distance from wrapping.
        const uint64_t near = 64 * 1024;
        const uint64_t distance =
            faultAddress > stackPointer ? faultAddress - stackPointer : stackPointer - faultAddress;
        return distance <= near ? 0xC00000FD : 0xC0000005;
    }
    case SIGBUS:
        return siCode == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGFPE:
        switch (siCode) {
        case FPE_INTDIV: return 0xC0000094;
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        case FPE_FLTINV: return 0xC0000090;
        case FPE_FLTSUB: return 0xC000008C;
        default: return 0xE0000000u + uint32_t(signal);
        }
    case SIGILL:
        return siCode == ILL_PRVOPC || siCode == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    default:
        // Keeps the signal number readable in the code: SIGABRT, 6, becomes 0xE0000006.
        return 0xE0000000u + uint32_t(signal);
    }
}

CrashReport BuildCrashReport(const tavik::CrashDump& dump, const CrashAppMessage& app, uint32_t pid) {
    // Modules opened here last for this one report; the other overload lets the caller share them
    // with the call-stack walk.
    DumpModules modules(dump);
    return BuildCrashReport(modules, app, pid);
}

CrashReport BuildCrashReport(DumpModules& modules, const CrashAppMessage& app, uint32_t pid) {
    using namespace tavik;
    const CrashDump& dump = modules.dump();
    CrashReport report;
    std::string& text = report.text;
    if (const char* name = CrashExceptionName(dump.code))
        text += FormatString("Exception: %s (code 0x%x) at address %016" PRIX64 " in thread %X\r\n", name,
                             dump.code, dump.rip, dump.tid);
    else
        text += FormatString("Unknown exception: (code 0x%x) at address %016" PRIX64 " in thread %X\r\n",
                             dump.code, dump.rip, dump.tid);
    if (!dump.exception.empty())
        text += "Uncaught exception: " + dump.exception + "\r\n";

    std::string module;
    uint32_t section = 0;
    uint64_t offset = 0;
    LocateAddressInModule(modules, dump.rip, module, section, offset);
    // Either separator ends the folder part, so "/usr/lib/libx.so" is shown as "libx.so"; a name
    // without one is kept whole.
    const std::size_t slash = module.find_last_of("/\\");
    text += "Module: " + (slash == std::string::npos ? module : module.substr(slash + 1)) + "\r\n";
    // Section 1 with offset 2A40 prints as "0001:00002A40", and the title repeats the same pair.
    text += FormatString("Logical Address: %04X:%08" PRIX64 "\r\n\r\n", section, offset);
    report.title = FormatString("Exception at %04X:%08" PRIX64, section, offset);

    // The symbol engine: the modules' own files.
    std::string stack = FormatStackWithSymbols(modules, 0, pid);
    // Remembered before the fallback fills `stack`, because map-file symbols are applied later
    // only to text that came from the symbol engine.
    const bool engine = !stack.empty();
    if (stack.empty())
        stack = FormatStackByFrames(modules, pid);
    text += stack + "\r\n";

    const uint64_t* r = dump.regs;
    text += FormatString("RAX:%016" PRIX64 " RBX:%016" PRIX64 " RCX:%016" PRIX64 " RDX:%016" PRIX64
                         " RSI:%016" PRIX64 " RDI:%016" PRIX64 "\r\n",
                         r[kRegRax], r[kRegRbx], r[kRegRcx], r[kRegRdx], r[kRegRsi], r[kRegRdi]);
    text += FormatString("R8:%016" PRIX64 " R9:%016" PRIX64 " R10:%016" PRIX64 " R11:%016" PRIX64
                         " R12:%016" PRIX64 " R13:%016" PRIX64 " R14:%016" PRIX64 " R15:%016" PRIX64 "\r\n",
                         r[kRegR8], r[kRegR9], r[kRegR10], r[kRegR11], r[kRegR12], r[kRegR13], r[kRegR14],
                         r[kRegR15]);
    text += FormatString("RIP:%016" PRIX64 " RSP:%016" PRIX64 "  RBP:%016" PRIX64 "\r\n", r[kRegRip],
                         r[kRegRsp], r[kRegRbp]);
    // One register slot packs four 16-bit selectors, from the lowest: CS, GS, FS, SS. The value
    // 002B000000000033 gives CS 0033 and SS 002B. DS and ES are not part of the saved context and
    // are printed as 0.
    const uint64_t seg = r[kRegCsgsfs];
    text += FormatString("CS:%04X SS:%04X DS:%04X ES:%04X FS:%04X GS:%04X\r\n", unsigned(seg & 0xFFFF),
                         unsigned((seg >> 48) & 0xFFFF), 0u, 0u, unsigned((seg >> 32) & 0xFFFF),
                         unsigned((seg >> 16) & 0xFFFF));
    text += FormatString("Flags:%08X\r\n\r\n", unsigned(r[kRegEfl]));
    text += GetWindowsVersionText();
    if (app.application && !app.info.empty())
        text += "\r\n" + app.info;
    // Must be copied before the symbols are applied, since that step changes `text` in place; the
    // clipboard receives this copy.
    report.raw = text;
    if (engine)
        apply_map_file_symbols(text);
    return report;
}

bool ReadDiskFile(const std::string& path, std::string& out, std::size_t limit) {
    out.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char chunk[65536];
    std::size_t got;
    bool ok = true;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        // Checked before appending, so `out` does not grow past the limit; a file of exactly
        // `limit` bytes still passes. Failure of either kind leaves `out` empty.
        if (out.size() + got > limit) {
            ok = false;
            break;
        }
        out.append(chunk, got);
    }
    ok = ok && !std::ferror(f);
    std::fclose(f);
    if (!ok)
        out.clear();
    return ok;
}

bool ReadPipeUntilClosed(int fd, int timeoutMs, std::string& out, std::size_t limit) {
    // One fixed deadline covers all the waits, so a writer that sends a byte now and then, or
    // repeated interruptions, cannot stretch the total time. The steady clock keeps changes of the
    // system time out of it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // False means that the time ran out; whatever arrived before stays in `out`.
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0)
            return false;
        char chunk[4096];
        const ssize_t got = r > 0 ? ::read(fd, chunk, sizeof chunk) : -1;
        if (got < 0 && errno == EINTR)
            continue;
        // A closed writer wakes poll and then reads as 0 bytes, the normal end. An error also ends
        // the reading with true, so the caller has to judge the bytes by decoding them.
        if (got <= 0)
            return true;
        out.append(chunk, std::size_t(got));
        // Tested after appending, so `out` can exceed the limit by up to one chunk of 4096 bytes.
        if (out.size() > limit)
            return true;
    }
}

bool WriteCrashText(const std::string& path, const std::string& report) {
    // Binary mode, because the report already contains its "\r\n" line ends.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(report.data(), 1, report.size(), f) == report.size() &&
              std::fwrite("\r\n", 1, 2, f) == 2;
    // fclose stands first so that the file is closed even after a failed write, and its result
    // counts because buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

} // namespace Velk
