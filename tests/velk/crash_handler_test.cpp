// The crash path end to end: a child faults, the handler writes the dump and
// starts the helper, the helper writes crash.txt, the child dies by its own
// signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <regex>
#include <string>

#include "crash_support.h"

namespace {

using qv_crash::CrashFolder;
using qv_crash::CrashRun;

// Runs the crash child with the mode as its one argument and collects its signal, output, dump and
// crash.txt. Entries in env have the form NAME=value, as the test without a helper uses them.
CrashRun crash_child(const CrashFolder& folder, const std::string& mode,
                     const std::vector<std::string>& env = {}) {
    return qv_crash::run_crashing(folder, QV_CRASH_CHILD, {mode}, env, "crash_child.dmp");
}

// The index `readelf -S` gives a section of a file.
int readelf_section(const std::string& file, const std::string& section) {
    // The W option keeps each section on one line, which the pattern below relies on to find index
    // and name together.
    std::FILE* p = ::popen(("readelf -SW '" + file + "' 2>/dev/null").c_str(), "r");
    // A failed start and a missing section both give -1. A caller comparing with an index parsed
    // from the report then fails, since four hexadecimal digits are never negative.
    if (!p)
        return -1;
    char line[512];
    int index = -1;
    // Takes rows such as "[ 1] .interp" and "[14] .text", with or without padding before the
    // number. The heading row has letters in its brackets and does not match.
    const std::regex row("\\[ *([0-9]+)\\] (\\S+)");
    while (std::fgets(line, sizeof line, p)) {
        std::cmatch m;
        if (std::regex_search(line, m, row) && m[2].str() == section)
            index = std::stoi(m[1].str());
    }
    ::pclose(p);
    return index;
}

// One way to crash and what must come of it: the signal the child dies by, the start of crash.txt,
// and a function name that must appear somewhere in it.
struct ModeCase {
    const char* mode;
    int signal;
    const char* begins;
    const char* function;
};

TEST(CrashHandler, EachFaultEndsInAReportAndItsOwnSignal) {
    // The expected beginnings stop before an address, which can change from run to run. A null
    // write and endless recursion both end in SIGSEGV, yet must be reported as different
    // exceptions. Abort and throw share signal and code, so the function name and the second line
    // tell them apart.
    const ModeCase cases[] = {
        {"null", SIGSEGV, "Exception: Access Violation (code 0xc0000005) at address ", "crash_null_write()"},
        {"abort", SIGABRT, "Unknown exception: (code 0xe0000006) at address ", "crash_abort()"},
        {"recurse", SIGSEGV, "Exception: Stack Overflow (code 0xc00000fd) ", "crash_recurse(int)"},
        {"throw", SIGABRT, "Unknown exception: (code 0xe0000006) at address ", "crash_throw()"},
        {"fpe", SIGFPE, "Exception: Integer Divide by Zero (code 0xc0000094) ", "crash_divide(int, int)"},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        CrashFolder folder(c.mode);
        const CrashRun run = crash_child(folder, c.mode);
        EXPECT_EQ(run.signal, c.signal) << run.output;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(run.crashText.rfind(c.begins, 0), 0u) << run.crashText << run.output;
        EXPECT_NE(run.crashText.find(c.function), std::string::npos) << run.crashText;
        // Guards the reads below: substr(8, 4) throws when the dump is shorter than 8 bytes.
        ASSERT_GE(run.dump.size(), 12u);
        // The length is given because the literal holds a zero byte, at which a string built from
        // the pointer alone would stop. The same goes for the four bytes after it.
        EXPECT_EQ(run.dump.substr(0, 8), std::string("QVCRASH\0", 8));
        EXPECT_EQ(run.dump.substr(8, 4), std::string("\1\0\0\0", 4));
        EXPECT_EQ(run.crashText.find("Product:"), std::string::npos) << "no application";
        if (std::string(c.mode) == "throw") {
            // Picks out the second line. In "Ab\r\nCd\r\n" the first CR LF is at 2, so the line
            // starts at 4, the next CR LF is at 6, and two characters are taken.
            const std::size_t second = run.crashText.find("\r\n") + 2;
            EXPECT_EQ(run.crashText.substr(second, run.crashText.find("\r\n", second) - second),
                      "Uncaught exception: std::runtime_error: boom");
        }
    }
}

TEST(CrashHandler, ReportBytesAndLogicalAddress) {
    CrashFolder folder("bytes");
    const CrashRun run = crash_child(folder, "null");
    const std::string& t = run.crashText;
    // The check of the last two characters would throw on an empty text, so the test stops here
    // and shows the child's output.
    ASSERT_FALSE(t.empty()) << run.output;
    // Every line ends in one CR LF, and so does the file.
    EXPECT_EQ(t.substr(t.size() - 2), "\r\n");
    for (std::size_t i = 0; i < t.size(); ++i) {
        // This check wants a CR before each LF, and the one below an LF after each CR. Together
        // they rule out bare, doubled and reversed line ends.
        if (t[i] == '\n') {
            EXPECT_TRUE(i > 0 && t[i - 1] == '\r') << "bare LF at " << i;
        }
        if (t[i] == '\r') {
            EXPECT_TRUE(i + 1 < t.size() && t[i + 1] == '\n') << "lone CR at " << i;
        }
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_search(t, m, std::regex("at address ([0-9A-F]{16}) in thread ([0-9A-F]+)")));
    // Copied out, because the next search reuses the match object.
    const std::string address = m[1];
    ASSERT_TRUE(std::regex_search(t, m, std::regex("RIP:([0-9A-F]{16}) RSP:[0-9A-F]{16}  RBP:")));
    // The address in the first line and the RIP in the register list must name the same
    // instruction.
    EXPECT_EQ(m[1].str(), address);
    EXPECT_NE(t.find("Module: crash_child\r\n"), std::string::npos) << t;
    ASSERT_TRUE(std::regex_search(t, m, std::regex("Logical Address: ([0-9A-F]{4}):([0-9A-F]{8})\r\n")));
    // The report writes the section in hexadecimal and readelf in decimal, hence base 16: 000E is
    // section 14. The faulting function is compiled into the child, so its section is .text.
    EXPECT_EQ(std::stoi(m[1].str(), nullptr, 16), readelf_section(QV_CRASH_CHILD, ".text"));
    // The title repeats section and offset; the headless helper prints it.
    EXPECT_NE(run.output.find("Exception at " + m[1].str() + ":" + m[2].str()), std::string::npos)
        << run.output;
    EXPECT_NE(t.find("\r\nCS:"), std::string::npos);
    EXPECT_NE(t.find("\r\nFlags:"), std::string::npos);
    EXPECT_NE(t.find("Windows Ver: NT "), std::string::npos);
}

TEST(CrashHandler, TwoFaultingThreadsGiveOneReport) {
    CrashFolder folder("two");
    // Both threads fault, but only one may take the process through the handler. The checks count
    // reports in crash.txt and on the helper's output.
    const CrashRun run = crash_child(folder, "threads");
    EXPECT_EQ(run.signal, SIGSEGV) << run.output;
    std::size_t lines = 0;
    // Counts each occurrence by searching again one character past the last. The capital E
    // matters: "Unknown exception:" would not be counted.
    for (std::size_t at = run.crashText.find("Exception: "); at != std::string::npos;
         at = run.crashText.find("Exception: ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << run.crashText;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.crashText, m, std::regex("in thread ([0-9A-F]+)\r\n")));
    EXPECT_NE(std::stoul(m[1].str(), nullptr, 16), 0u);
    EXPECT_EQ(run.dump.substr(0, 8), std::string("QVCRASH\0", 8));
    // One helper: one report on its stderr.
    std::size_t titles = 0;
    // Two helpers could write the same crash.txt and still leave a single report in it, so the
    // titles they print are counted as well.
    for (std::size_t at = run.output.find("Exception at "); at != std::string::npos;
         at = run.output.find("Exception at ", at + 1))
        ++titles;
    EXPECT_EQ(titles, 1u) << run.output;
}

TEST(CrashHandler, WithoutItsHelperTheProcessStillEndsByItsSignal) {
    CrashFolder folder("nohelper");
    // The path leads nowhere, so the start of the helper must fail. The helper writes crash.txt,
    // which therefore stays empty, and the child has to report the fault itself.
    const CrashRun run = crash_child(folder, "null", {"QV_CRASH_HELPER=/nonexistent/quorvanel-crash"});
    EXPECT_EQ(run.signal, SIGSEGV);
    EXPECT_TRUE(run.crashText.empty());
    // The message is checked in two parts because the address between them varies. Signal 11 is
    // SIGSEGV.
    EXPECT_NE(run.output.find("Fatal signal 11 at 0x"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("; crash helper not started\n"), std::string::npos);
}

} // namespace
