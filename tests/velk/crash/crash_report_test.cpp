// The pieces of a crash report that need no crashing process: the dump
// layout, the application's message, the exception codes and the map-file
// symbols.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "t/Minidump.h"
#include "velk/crash/CrashReport.h"

namespace {

using namespace Velk;

// Feeds the crash report's parsers and formatters with hand-made input and compares the exact
// result. The dump and the application's message are each encoded, decoded and compared, then
// decoded again from each shorter prefix, which must be refused. Signal codes are checked against
// a table, and a small map file made by map_fixture is applied to report texts that are edited in
// place. read_all returns a file's raw bytes, so that the written dump can be cut and altered in
// memory.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A capture with a little of everything, written and read back.
TEST(CrashDump, WrittenAndReadBack) {
    auto c = std::make_unique<tavik::CrashCapture>();
    c->signal = SIGSEGV;
    // Negative on purpose: the value must come back with its sign.
    c->siCode = -6;
    c->code = 0xC0000005;
    c->siAddr = 0x10;
    c->pid = 77;
    c->tid = 78;
    // Each register gets a value that shows its index, so one stored in the wrong slot is noticed:
    // index 22 must come back as 0x1016.
    for (int i = 0; i < tavik::kCrashRegisterCount; ++i)
        c->regs[i] = 0x1000 + uint64_t(i);
    c->stackStart = 0x7000;
    c->stackSize = 5;
    std::memcpy(c->stack, "abcde", 5);
    c->moduleCount = 1;
    c->modules[0].start = 0x400000;
    c->modules[0].end = 0x401000;
    c->modules[0].offset = 0;
    std::strcpy(c->modules[0].path, "/bin/x");
    // Lengths leave out the closing NUL: "/bin/x" is 6 and the exception text below is 17.
    c->modules[0].pathLength = 6;
    std::strcpy(c->exception, "std::bad_alloc: x");
    c->exceptionLength = 17;
    // The process id keeps test processes running at the same time from sharing a file.
    const std::string path = ::testing::TempDir() + "crash_dump_test_" + std::to_string(::getpid()) + ".dmp";
    ASSERT_TRUE(tavik::write_minidump(path, c.get()));
    const std::string bytes = read_all(path);
    // Deleted before the checks, so that a failing one leaves no file behind.
    std::remove(path.c_str());
    ASSERT_EQ(bytes.substr(0, 12), std::string("QVCRASH\0\1\0\0\0", 12));

    tavik::CrashDump d;
    std::string error;
    ASSERT_TRUE(tavik::read_crash_dump(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), d, error))
        << error;
    EXPECT_EQ(d.signal, uint32_t(SIGSEGV));
    EXPECT_EQ(d.siCode, -6);
    EXPECT_EQ(d.rip, 0x1000u + tavik::kRegRip);
    EXPECT_EQ(d.tid, 78u);
    // 22 is the last of the 23 registers, so this also shows that the whole array was written.
    EXPECT_EQ(d.regs[tavik::kRegCr2], 0x1000u + 22);
    EXPECT_EQ(std::string(d.stack.begin(), d.stack.end()), "abcde");
    ASSERT_EQ(d.modules.size(), 1u);
    EXPECT_EQ(d.modules[0].path, "/bin/x");
    EXPECT_EQ(d.exception, "std::bad_alloc: x");
    uint8_t word[2];
    // The stack covers 0x7000 up to, but not including, 0x7005. Two bytes at 0x7003 just fit, two
    // at 0x7004 pass the end by one, and 0x6FFF lies below the start.
    EXPECT_TRUE(d.ReadStack(0x7003, word, 2));
    EXPECT_FALSE(d.ReadStack(0x7004, word, 2));
    EXPECT_FALSE(d.ReadStack(0x6FFF, word, 1));

    // Damage: every cut, a wrong tag and version, counts past the end, NUL in a path.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
        EXPECT_FALSE(tavik::read_crash_dump(part.data(), part.size(), d, error)) << cut;
        EXPECT_EQ(error.rfind("damaged dump", 0), 0u);
    }
    // Overwrites bytes without changing the length and returns true when the reader refuses the
    // result.
    auto damaged = [&](std::size_t at, const std::string& with) {
        std::string b = bytes;
        b.replace(at, with.size(), with);
        return !tavik::read_crash_dump(reinterpret_cast<const uint8_t*>(b.data()), b.size(), d, error);
    };
    // Offsets of the fields to damage, summed from the sizes before them: the stack's byte count
    // is at 240. These sums must follow any change of the dump layout, or the cases below hit
    // other fields.
    const std::size_t stackCount = 8 + 4 + 12 + 16 + 8 + 23 * 8 + 8;
    // Past the 4-byte count and the 5 stack bytes "abcde": 249.
    const std::size_t moduleCount = stackCount + 4 + 5;
    // Past the module count, three 8-byte numbers and the 2-byte path length: 279, the first
    // character of "/bin/x".
    const std::size_t pathAt = moduleCount + 4 + 24 + 2;
    EXPECT_TRUE(damaged(0, "QVCRASX"));
    EXPECT_TRUE(damaged(8, std::string("\2", 1)));
    // Lowest byte first this is 65535, far more stack bytes than the file holds.
    EXPECT_TRUE(damaged(stackCount, std::string("\xff\xff\x00\x00", 4)));
    // Claims two modules where only one follows.
    EXPECT_TRUE(damaged(moduleCount, std::string("\x02\x00\x00\x00", 4)));
    EXPECT_TRUE(damaged(pathAt + 2, std::string("\0", 1)));
    // The counterpart of the line above: the same byte changed to a letter gives "/byn/x" and is
    // accepted, so the refusal was due to the NUL and not to the position.
    EXPECT_FALSE(damaged(pathAt + 2, "y"));
}

TEST(CrashAppMessage, RoundTripAndLengthsPastTheEnd) {
    CrashAppMessage m;
    m.application = true;
    m.productName = "Quorvanel";
    m.productVersion = "1.030";
    m.info = "Product: Quorvanel\r\n";
    // The second field has an empty value, which must survive as a field and not be dropped.
    m.fields = {{"a", "1"}, {"b", ""}};
    m.playing = true;
    m.recordingPath = "/x/velkapp.dmo";
    const std::string bytes = EncodeCrashAppMessage(m);
    CrashAppMessage back;
    ASSERT_TRUE(DecodeCrashAppMessage(bytes, back));
    EXPECT_TRUE(back.application);
    EXPECT_EQ(back.productVersion, "1.030");
    EXPECT_EQ(back.fields, m.fields);
    EXPECT_TRUE(back.playing);
    EXPECT_EQ(back.recordingPath, "/x/velkapp.dmo");
    EXPECT_EQ(back.minidumpPath, "");
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        EXPECT_FALSE(DecodeCrashAppMessage(bytes.substr(0, cut), back));
        // back still held true from the successful decoding, so a refused message must clear the
        // flag.
        EXPECT_FALSE(back.application);
    }
    std::string huge = bytes;
    huge[1] = '\xff'; // the product name's length passes the end
    EXPECT_FALSE(DecodeCrashAppMessage(huge, back));
}

TEST(CrashExceptionCode, SignalsToCodesAndNames) {
    struct Case {
        int signal, code;
        // The fault address and stack pointer separate two kinds of SIGSEGV: 0x7fffeff8 is 8 bytes
        // below 0x7ffff000 and counts as a stack overflow, while address 0 is far from it and is
        // an access violation.
        uint64_t address, sp;
        uint32_t expected;
        // Null where the code has no name; the comparison below treats null as an empty text on
        // both sides.
        const char* name;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0, 0x7ffff000, 0xC0000005, "Access Violation"},
        {SIGSEGV, SEGV_MAPERR, 0x7fffeff8, 0x7ffff000, 0xC00000FD, "Stack Overflow"},
        {SIGBUS, BUS_ADRALN, 0, 0, 0x80000002, "Data Type Misalignment"},
        {SIGBUS, BUS_ADRERR, 0, 0, 0xC0000006, "In Page Error"},
        {SIGFPE, FPE_INTDIV, 0, 0, 0xC0000094, "Integer Divide by Zero"},
        {SIGFPE, FPE_FLTINV, 0, 0, 0xC0000090, "Float Invalid Operation"},
        {SIGFPE, FPE_FLTSUB, 0, 0, 0xC000008C, "Array Bounds Exceeded"},
        {SIGILL, ILL_PRVOPC, 0, 0, 0xC0000096, "Privileged Instruction"},
        {SIGILL, ILL_ILLOPC, 0, 0, 0xC000001D, "Illegal Instruction"},
        {SIGABRT, 0, 0, 0, 0xE0000006, nullptr},
    };
    for (const Case& c : cases) {
        const uint32_t code = CrashExceptionCode(c.signal, c.code, c.address, c.sp);
        EXPECT_EQ(code, c.expected) << c.signal << "/" << c.code;
        const char* name = CrashExceptionName(code);
        EXPECT_EQ(name ? std::string(name) : "", c.name ? c.name : "");
    }
}

// A map file in the linker's layout: two symbols in section 1, line numbers
// of x.cpp, and a line-number line of only three groups.
std::string map_fixture(const char* eol) {
    std::string m;
    // Each line gets the caller's line end, so the same table can be tested with LF and with CR
    // LF.
    auto line = [&](const std::string& l) { m += l + eol; };
    line(" Address         Publics by Value              Rva+Base     Lib:Object");
    line("");
    line(" 0001:00001000       _first_symbol              00402000 f   x.obj");
    line(" 0001:00002000       _ZN3app4loopEv             00403000 f   x.obj");
    line(" 0002:00000010       _data_only                 00404010     x.obj");
    line("");
    line("Line numbers for x.obj(x.cpp) segment .text");
    line("");
    // Four pairs of a decimal line number and an address. They are not bound to one section: the
    // last pair lies in section 3.
    line("    42 0001:00001008    43 0001:00001020    44 0001:00003000    45 0003:00000000");
    // Must be passed over: were it used, 0001:00001000 would gain a source line, and the test
    // below expects the bare name.
    line("    99 0001:00001000    98 0001:00001000    97 0001:00001000");
    return m;
}

TEST(MapFileSymbols, LogicalAddressesBecomeNamesAndLines) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"at 0001:00001010 x", "at _first_symbol+0x10\r\n    x.cpp line 42 +0x8 x"},
        {"0001:00001000", "_first_symbol"},                  // exact: no "+0x", no line (below 0x1008)
        {"0001:00002004", "app::loop()+0x4\r\n    x.cpp line 43 +0xFE4"},
        {"0001:00000FFF", "0001:00000FFF"},                  // below the first symbol
        {"0003:00000010", "0003:00000010"},                  // a section without symbols
        {"0002:00000008", "0002:00000008"},                  // below the section's only symbol
        {"zz01:0000100", "zz01:0000100"},                    // not hexadecimal
    };
    // The map's line ends must not show in the result: the inserted break is CR LF in both passes.
    for (const char* eol : {"\n", "\r\n"}) {
        for (const Case& c : cases) {
            std::string report = c.in;
            apply_map_text_symbols(map_fixture(eol), report);
            EXPECT_EQ(report, c.out) << c.in;
        }
    }
    // A name that looks like an address is written once, not rewritten in turn.
    std::string twice = "0001:00001000 0001:00001000";
    // The symbol's own name contains the address being replaced. The search has to go on after the
    // inserted text, or it would find the address again inside the name.
    apply_map_text_symbols(" 0001:00001000       _a0001:00001000            00402000 f   x.obj\n", twice);
    EXPECT_EQ(twice, "_a0001:00001000 _a0001:00001000");
    // Past the table's last symbol: the address stays.
    std::string last = "0002:00000020";
    // A lower symbol exists at 0x10, but no symbol follows to bound it, so the address is not
    // resolved.
    apply_map_text_symbols(map_fixture("\n"), last);
    EXPECT_EQ(last, "0002:00000020");
}

TEST(MapFileSymbols, BadMapFilesLeaveTheReportAlone) {
    // The good map would resolve this address, so an unchanged report proves that its table was
    // not used after the over-long line.
    const std::string report = "Logical Address: 0001:00001010\r\n";
    const std::string good = map_fixture("\n");
    // The binary case needs its length of 14 given, because a NUL inside would otherwise end the
    // string early.
    const std::string cases[] = {
        std::string(5000, 'x') + "\n" + good,                       // an over-long first line ends reading
        " 0001:0000G000       _bad                       00402000 f\n", // non-hex field
        std::string("\x7f\x45\x4c\x46\0\1\2\xff 0001:", 14),         // binary bytes
        " 0001:00001000       _no_line_end",                         // no blank after the name, no line end
    };
    for (const std::string& map : cases) {
        // A fresh copy for each map, since the call edits the report in place.
        std::string r = report;
        apply_map_text_symbols(map, r);
        EXPECT_EQ(r, report);
    }
}

} // namespace
