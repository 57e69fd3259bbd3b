// The parameter dumper over this very process: a function's frame captured as
// a dump, its parameters described from the test program's own debug
// information and their values read back through checked reads.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "platform/window/clipboard.h"
#include "self_dump.h"
#include "support/wait.h"
#include "t/math/Vector3.h"
#include "t/Minidump.h"
#include "velk/crash/CallStack.h"
#include "velk/crash/CrashHelper.h"

// Passed to posix_spawnp below, so that the child gets the environment of this process.
extern char** environ;

namespace {

using qv_crash::dump_of_caller;

struct Probe {
    std::string lines; // the walk's frame lines
};

// Without the address sanitizer's frame: it keeps aggregates at places
// relative to another register, which give the declaration alone. Not
// optimised in any build type, so that the parameters live in the frame
// where the walk reads values (optimised code keeps them in registers, whose
// values at an outer frame are gone).
__attribute__((noinline, optimize("O0"), no_sanitize("address"))) void probe_params(Probe& out, int* p, const char* s, const char* none, const char* cut,
                                            int** pp, int* null, tavik::math::Vector3<float> v,
                                            const std::string& str, bool flag, char c, double d, unsigned u,
                                            long long ll) {
    // Taken while the parameters are still live in this frame. The stack is given the address of
    // the dump, so the dump has to outlive the walk.
    const tavik::CrashDump dump = dump_of_caller();
    tavik::CallStack stack;
    stack.set_context(&dump, dump.pid);
    std::ostringstream text;
    stack.walk(text);
    out.lines = text.str();
    // Keeps the parameters in use after the walk.
    // (Their addresses are not taken: the sanitizer would move them.)
    asm volatile("" ::"r"(p), "r"(s), "r"(none), "r"(cut), "r"(pp), "r"(null), "x"(v.x), "r"(&str), "r"(flag),
                 "r"(c), "x"(d), "r"(u), "r"(ll)
                 : "memory");
}

// Kept out of line so that it has a frame of its own, which the test expects as the second line.
// Its locals must not appear there, just its one parameter.
__attribute__((noinline, optimize("O0"))) void probe_caller_without_parameters(Probe& out) {
    int value = 42;
    int* pointer = &value;
    const std::string str = "text";
    // A text that runs into a page that cannot be read.
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // Two neighbouring pages: the first is filled with 'a' and the second is made unreadable. The
    // text passed as cut starts 4 bytes before the border and has no terminator, so reading it
    // must run into the second page and be reported as a bad string instead of crashing.
    auto* pages = static_cast<char*>(
        ::mmap(nullptr, std::size_t(pageSize) * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    // On failure this leaves the helper but not the test, which then fails on the empty walk text.
    ASSERT_NE(pages, MAP_FAILED);
    std::memset(pages, 'a', std::size_t(pageSize));
    ::mprotect(pages + pageSize, std::size_t(pageSize), PROT_NONE);
    probe_params(out, &value, "hi", nullptr, pages + pageSize - 4, &pointer, nullptr,
                 tavik::math::Vector3<float>(1, 2, 3), str, true, 'x', 2.5, 7u, -5);
    ::munmap(pages, std::size_t(pageSize) * 2);
}

TEST(CallStack, ParametersAreDeclaredAndTheirValuesReadThroughCheckedReads) {
    Probe probe;
    probe_caller_without_parameters(probe);
    const std::string& t = probe.lines;
    ASSERT_EQ(t.rfind("\nCallStack:\n\n", 0), 0u) << t;
    EXPECT_EQ(t.substr(t.size() - 3), ";\n\n") << "the walk ends with an empty line";
    // Skips the 13 characters of the heading: a line break, the 10 characters of "CallStack:" and
    // two more line breaks.
    std::istringstream lines(t.substr(13));
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    const std::string hex = "[0-9A-F]{16}";
    // Types appear under the names the dumper uses, not those of the source: double shows as
    // float, unsigned as UINT and long long as long. The first member labels a failure and the
    // second is a regular expression.
    const struct {
        const char* what;
        std::string pattern;
    } parameters[] = {
        {"pointer: the address, then the value", "int\\* p = " + hex + "\\(42\\)"},
        {"text: in quotes, without the pointer", "char\\* s = \"hi\""},
        {"null text", "char\\* none = <bad ptr>"},
        {"text running into an unreadable page", "char\\* cut = <bad string>"},
        {"two levels: two values only", "int\\*\\* pp = " + hex + "\\(" + hex + "\\)"},
        {"null pointer", "int\\* null = 0x0000000000000000\\(<bad ptr>\\)"},
        {"registered vector", "Vector3F v = \\{1, 2, 3\\}"},
        {"the string type by its display name, read through its data", "string\\* str = " + hex + "\\(\"text\"\\)"},
        {"bool", "bool flag = true"},
        {"char", "char c = 'x'"},
        {"double", "float d = 2.5"},
        {"unsigned", "UINT u = 7"},
        {"8-byte signed", "long ll = -5"},
    };
    const std::string ns = "\\(anonymous namespace\\)::";
    std::string all = ns + "probe_params\\(" + ns + "Probe\\* out = " + hex + ", ";
    // Searching for each parameter separately makes a failure name the one that is wrong. The loop
    // also joins the patterns in order, and the full match after it proves that nothing is
    // missing, added or swapped.
    for (std::size_t i = 0; i < std::size(parameters); ++i) {
        SCOPED_TRACE(parameters[i].what);
        // The characters around the pattern stop it from matching in the middle of another
        // parameter.
        EXPECT_TRUE(std::regex_search(first, std::regex("[(,] " + parameters[i].pattern + "[,)]"))) << first;
        all += parameters[i].pattern + (i + 1 < std::size(parameters) ? ", " : "");
    }
    EXPECT_TRUE(std::regex_match(first, std::regex(all + "\\);"))) << first;
    EXPECT_TRUE(std::regex_match(second, std::regex(ns + "probe_caller_without_parameters\\(" + ns + "Probe\\* out = " + hex + "\\);")))
        << second;
}

TEST(CallStack, BaseTypeNames) {
    const struct {
        unsigned number;
        const char* name;
    } cases[] = {{0, "no_type"}, {2, "char"}, {3, "WCHAR"}, {6, "int"}, {7, "UINT"}, {8, "float"},
                 {10, "bool"}, {13, "long"}, {14, "ULONG"}, {31, "HRESULT"}, {4, "unknown_type"},
                 {32, "unknown_type"}};
    // Numbers without a name, such as 4 and 32, give "unknown_type" and not a null pointer.
    for (const auto& c : cases)
        EXPECT_STREQ(tavik::base_type_name(c.number), c.name) << c.number;
}

// Walks that write a little and then end, or never end.
class ScriptedStack : public tavik::CallStack {
public:
    explicit ScriptedStack(bool hang) : hang_(hang) {}
    void walk(std::ostream& out) override {
        out << "\nCallStack:\n\nfirst();\n";
        // Pushes the first line out before the hang, as text still in a buffer would be lost when
        // the walk is killed.
        out.flush();
        // The pause is in a loop because it returns once a signal has been handled.
        if (hang_)
            for (;;)
                ::pause();
        out << "second();\n\n";
    }

private:
    bool hang_;
};

TEST(CallStack, AWalkThatOutlastsItsTimeIsKilledAndWhatItWroteIsKept) {
    ScriptedStack quick(false), stuck(true);
    // The quick walk gets the generous limit so that a slow machine does not fail it. The stuck
    // one gets 200 ms, since the test has to wait that long.
    quick.set_timeout_ms(int(qv_test::kHangLimit.count()));
    stuck.set_timeout_ms(200);
    std::ostringstream a, b;
    quick.log_with_timeout(a);
    stuck.log_with_timeout(b);
    EXPECT_EQ(a.str(), "\nCallStack:\n\nfirst();\nsecond();\n\n");
    // The finished line is kept and the timeout note follows after an empty line. "second();" is
    // missing because the walk never got that far.
    EXPECT_EQ(b.str(), "\nCallStack:\n\nfirst();\n\nCallStack - log timeout error ( 200 ms )\n");
}

TEST(CrashHelper, TheClipboardGetsTheRawReportOnlyFromALiveApplication) {
    Velk::CrashReport report;
    report.raw = "raw report\r\n0001:00001010";
    report.text = "report with symbols";
    const struct {
        bool application, playing;
        const char* expected;
    } cases[] = {
        {false, false, "before"},
        {true, true, "before"},
        {true, false, "raw report\r\n0001:00001010"},
    };
    for (const auto& c : cases) {
        // Put back for each case, so that a clipboard left alone reads "before" and cannot show
        // the text of an earlier case.
        ASSERT_TRUE(platform::set_clipboard_text(nullptr, "before"));
        Velk::CrashAppMessage app;
        app.application = c.application;
        app.playing = c.playing;
        Velk::CopyCrashReportToClipboard(report, app);
        ASSERT_TRUE(platform::OpenClipboard(nullptr));
        HGLOBAL h = platform::GetClipboardData(CF_TEXT);
        // Copied into a string before the clipboard is closed, because the memory behind the
        // handle belongs to the clipboard. A missing handle gives empty text, which matches no
        // case.
        const std::string got = h ? static_cast<const char*>(platform::GlobalLock(h)) : "";
        platform::CloseClipboard();
        EXPECT_EQ(got, c.expected) << c.application << c.playing;
    }
}

pid_t spawn_sleep(const char* seconds) {
    char program[] = "sleep";
    std::string arg = seconds;
    char* argv[] = {program, arg.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns 0 on success and an error number otherwise. Failure is turned into -1,
    // which the callers' checks for a positive id catch.
    return ::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

TEST(CrashHelper, TheCrashedProcessIsKilledWhenItOutlivesTheGraceTime) {
    // One child sleeps far beyond its grace time of 200 ms, while the other ends by itself after
    // 50 ms, well within its own.
    const pid_t lingering = spawn_sleep("300");
    const pid_t ending = spawn_sleep("0.05");
    ASSERT_GT(lingering, 0);
    ASSERT_GT(ending, 0);
    Velk::KillCrashedProcessLater(uint32_t(lingering), 200);
    Velk::KillCrashedProcessLater(uint32_t(ending), int(qv_test::kHangLimit.count()));
    int status = 0;
    // Both are children of this process, so their exit state is kept until it is collected here.
    // It tells a kill from a normal end: the first must have died from SIGKILL, the second must
    // have exited with 0.
    ASSERT_EQ(::waitpid(lingering, &status, 0), lingering);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_EQ(::waitpid(ending, &status, 0), ending);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
