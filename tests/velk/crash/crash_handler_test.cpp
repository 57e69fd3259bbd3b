// The crash path end to end: a child faults, the handler writes the dump and
// starts the helper, the helper writes crash.txt, the child dies by its own
// signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <regex>
#include <string>

#include "crash_support.h"
#include "tests/support/build_paths.h"

namespace {

using qv_crash::CrashFolder;
using qv_crash::CrashRun;

// Runs a crashing program in a folder of its own and checks what the crash leaves behind. Most
// tests pass a mode to crash_child, which has run_crashing spawn the child and return a CrashRun
// holding the ending signal, crash.txt, the dump and the captured stderr. The last test spawns the
// real program itself, because it needs its own data, config and runtime folders, and then loads
// the saved recording. The CrashFolder must outlive each read of a file in it, since its
// destructor normally deletes the folder.
CrashRun crash_child(const CrashFolder& folder, const std::string& mode,
                     const std::vector<std::string>& env = {}) {
    // A missing dump or crash.txt raises no error here: read_file gives an empty string, and the
    // caller's expectations have to catch it.
    return qv_crash::run_crashing(folder, QV_CRASH_CHILD, {mode}, env, "crash_child.dmp");
}

// The index `readelf -S` gives a section of a file.
int readelf_section(const std::string& file, const std::string& section) {
    // -W keeps each section on a single row, which the row-by-row match below relies on.
    std::FILE* p = ::popen(("readelf -SW '" + file + "' 2>/dev/null").c_str(), "r");
    if (!p)
        return -1;
    char line[512];
    int index = -1;
    // readelf pads short indexes, as in "[ 1]" beside "[16]", hence the optional blanks after the
    // bracket.
    const std::regex row("\\[ *([0-9]+)\\] (\\S+)");
    while (std::fgets(line, sizeof line, p)) {
        std::cmatch m;
        // The whole name is compared, so a section such as ".text.hot" is not taken for ".text".
        if (std::regex_search(line, m, row) && m[2].str() == section)
            index = std::stoi(m[1].str());
    }
    ::pclose(p);
    // Still -1 when no row matched, which includes readelf failing to run, as its output is then
    // empty.
    return index;
}

// One way to crash and what must come of it; the mode is passed to the child as its only argument.
struct ModeCase {
    const char* mode;
    int signal;
    // Prefix of crash.txt, cut off before the parts that change from run to run, such as the
    // address.
    const char* begins;
    // Symbol text that must occur somewhere in the report, which shows that the faulting function
    // was named.
    const char* function;
};

TEST(CrashHandler, EachFaultEndsInAReportAndItsOwnSignal) {
    // The signal alone does not tell the cases apart. "null" and "recurse" both end by SIGSEGV but
    // need different codes, while "abort" and "throw" share signal and code and differ only in the
    // function named.
    const ModeCase cases[] = {
        {"null", SIGSEGV, "Exception: Access Violation (code 0xc0000005) at address ", "crash_null_write()"},
        {"abort", SIGABRT, "Unknown exception: (code 0xe0000006) at address ", "crash_abort()"},
        {"recurse", SIGSEGV, "Exception: Stack Overflow (code 0xc00000fd) ", "crash_recurse(int)"},
        {"throw", SIGABRT, "Unknown exception: (code 0xe0000006) at address ", "crash_throw()"},
        {"fpe", SIGFPE, "Exception: Integer Divide by Zero (code 0xc0000094) ", "crash_divide(int, int)"},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        // A new folder for each case, removed at the end of the pass, so no case can read the
        // crash.txt or dump of the one before.
        CrashFolder folder(c.mode);
        const CrashRun run = crash_child(folder, c.mode);
        EXPECT_EQ(run.signal, c.signal) << run.output;
        // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
        EXPECT_EQ(run.crashText.rfind(c.begins, 0), 0u) << run.crashText << run.output;
        const std::size_t at = run.crashText.find(c.function);
        // Must stop the test here, because the position is used to find the following line.
        ASSERT_NE(at, std::string::npos) << run.crashText;
        // The function's source line follows its symbol line.
        const std::size_t next = run.crashText.find("\r\n", at) + 2;
        // Only the one line up to the next CR LF is cut out, so ^ and $ bind the whole of it: four
        // blanks, the file, the line number and a hexadecimal offset.
        EXPECT_TRUE(std::regex_search(run.crashText.substr(next, run.crashText.find("\r\n", next) - next),
                                      std::regex("^    \\S*crash_child\\.cpp line [0-9]+ \\+0x[0-9A-F]+$")))
            << run.crashText;
        // A dump shorter than 8 bytes would make substr(8, 4) below throw instead of failing the
        // test.
        ASSERT_GE(run.dump.size(), 12u);
        // The length is given because the tag includes its NUL: seven letters and the zero byte
        // make 8. Without it the string would end at the NUL.
        EXPECT_EQ(run.dump.substr(0, 8), std::string("QVCRASH\0", 8));
        // The four bytes after the tag are the number 1, lowest byte first.
        EXPECT_EQ(run.dump.substr(8, 4), std::string("\1\0\0\0", 4));
        EXPECT_EQ(run.crashText.find("Product:"), std::string::npos) << "no application";
        if (std::string(c.mode) == "throw") {
            // Start of the report's second line, just past the first CR LF. In this mode it must
            // hold the type and text of the exception that nobody caught.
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
    // With an empty text, size() - 2 would wrap round and substr would throw.
    ASSERT_FALSE(t.empty()) << run.output;
    // Every line ends in one CR LF, and so does the file.
    EXPECT_EQ(t.substr(t.size() - 2), "\r\n");
    // Checked in both directions: each LF needs a CR before it and each CR an LF after it, with
    // the bounds tested first so that neither end of the text is overrun.
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\n') {
            EXPECT_TRUE(i > 0 && t[i - 1] == '\r') << "bare LF at " << i;
        }
        if (t[i] == '\r') {
            EXPECT_TRUE(i + 1 < t.size() && t[i + 1] == '\n') << "lone CR at " << i;
        }
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_search(t, m, std::regex("at address ([0-9A-F]{16}) in thread ([0-9A-F]+)")));
    // Copied out, because the next search overwrites m.
    const std::string address = m[1];
    ASSERT_TRUE(std::regex_search(t, m, std::regex("RIP:([0-9A-F]{16}) RSP:[0-9A-F]{16}  RBP:")));
    // The address in the first line is that of the faulting instruction, not of the memory it
    // tried to reach, so it must equal RIP.
    EXPECT_EQ(m[1].str(), address);
    EXPECT_NE(t.find("Module: crash_child\r\n"), std::string::npos) << t;
    ASSERT_TRUE(std::regex_search(t, m, std::regex("Logical Address: ([0-9A-F]{4}):([0-9A-F]{8})\r\n")));
    // The report writes the section in hexadecimal and readelf in decimal: "0010" is parsed as 16
    // and matches "[16]".
    EXPECT_EQ(std::stoi(m[1].str(), nullptr, 16), readelf_section(QV_CRASH_CHILD, ".text"));
    // The title repeats section and offset; the headless helper prints it.
    EXPECT_NE(run.output.find("Exception at " + m[1].str() + ":" + m[2].str()), std::string::npos)
        << run.output;
    // The leading CR LF demands that the register group starts a line of its own.
    EXPECT_NE(t.find("\r\nCS:"), std::string::npos);
    EXPECT_NE(t.find("\r\nFlags:"), std::string::npos);
    EXPECT_NE(t.find("Windows Ver: NT "), std::string::npos);
}

TEST(CrashHandler, TwoFaultingWorkersGiveOneReport) {
    CrashFolder folder("two");
    const CrashRun run = crash_child(folder, "threads");
    EXPECT_EQ(run.signal, SIGSEGV) << run.output;
    std::size_t lines = 0;
    // Counts the fault lines by searching again from one past each hit. Two reports written one
    // after the other into the same file would give 2.
    for (std::size_t at = run.crashText.find("Exception: "); at != std::string::npos;
         at = run.crashText.find("Exception: ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << run.crashText;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.crashText, m, std::regex("in thread ([0-9A-F]+)\r\n")));
    // The thread id is written in hexadecimal; zero would mean that no faulting thread was
    // recorded.
    EXPECT_NE(std::stoul(m[1].str(), nullptr, 16), 0u);
    EXPECT_EQ(run.dump.substr(0, 8), std::string("QVCRASH\0", 8));
    // One helper: one report on its stderr.
    std::size_t titles = 0;
    for (std::size_t at = run.output.find("Exception at "); at != std::string::npos;
         at = run.output.find("Exception at ", at + 1))
        ++titles;
    EXPECT_EQ(titles, 1u) << run.output;
}

// The helper placed beside the child, so that its log lands in the folder;
// the environment entry that names it.
std::string helper_in(const CrashFolder& folder) {
    const auto helper = folder.path() / "quorvanel-crash";
    std::error_code ec;
    // A hard link cannot cross file systems, so a copy is made when linking fails.
    qv_crash::fs::create_hard_link(QV_CRASH_HELPER_EXE, helper, ec);
    if (ec)
        qv_crash::fs::copy_file(QV_CRASH_HELPER_EXE, helper, ec);
    // run_crashing places the caller's entries before its own QV_CRASH_HELPER, and the first entry
    // of a name is the one getenv finds.
    return "QV_CRASH_HELPER=" + helper.string();
}

TEST(CrashHandler, TheHelpersLogHoldsTheCallStackWithParameterValues) {
    CrashFolder folder("params");
    const CrashRun run = crash_child(folder, "params", {helper_in(folder)});
    EXPECT_EQ(run.signal, SIGSEGV) << run.output;
    const std::string log = qv_crash::read_file((folder.path() / "quorvanel-crash.log").string());
    EXPECT_NE(log.find("CallStack:"), std::string::npos) << log;
    // The pointer must appear as 16 hexadecimal digits with the value it points to in brackets,
    // here 42, and the struct as its three members in braces.
    EXPECT_TRUE(std::regex_search(
        log, std::regex("crash_params\\(int\\* p = [0-9A-F]{16}\\(42\\), Vector3F v = \\{1, 2, 3\\}\\);")))
        << log;
    // run_crashing's long wait is in force here, so the walk must end by itself.
    EXPECT_EQ(log.find("log timeout error"), std::string::npos);
}

TEST(CrashHandler, AWalkThatOutlastsTheHelpersLimitEndsInTheTimeoutLine) {
    CrashFolder folder("walk_limit");
    // No walk of a real stack ends within a millisecond.
    const CrashRun run = crash_child(folder, "params", {helper_in(folder), "QV_CRASH_HELPER_WAIT_MS=1"});
    const std::string log = qv_crash::read_file((folder.path() / "quorvanel-crash.log").string());
    // The 1 in the line is the limit set through the environment above; it takes effect because it
    // precedes run_crashing's own long wait.
    EXPECT_NE(log.find("CallStack - log timeout error ( 1 ms )"), std::string::npos) << log << run.output;
    // The report is written all the same.
    EXPECT_EQ(run.crashText.rfind("Exception: Access Violation (code 0xc0000005)", 0), 0u) << run.output;
}

TEST(CrashHandler, AFaultInTheApplicationsPartAbandonsItAndTheFirstSignalEnds) {
    CrashFolder folder("appfault");
    const CrashRun run = crash_child(folder, "appfault");
    // The second fault must not replace the first one's signal: the process ends by SIGABRT, not
    // by the signal of the fault in the application's part.
    EXPECT_EQ(run.signal, SIGABRT) << run.output;
    // One report, of the first fault, as without an application.
    EXPECT_EQ(run.crashText.rfind("Unknown exception: (code 0xe0000006) at address ", 0), 0u) << run.crashText;
    // The search is case-sensitive, so "Unknown exception: " at the start does not count. A hit
    // would be a report of a second, named fault.
    EXPECT_EQ(run.crashText.find("Exception: "), std::string::npos) << run.crashText;
    EXPECT_EQ(run.crashText.find("Product:"), std::string::npos) << run.crashText;
    EXPECT_EQ(run.crashText.find("never"), std::string::npos) << "the faulting part never returned";
    // The first and last hit being the same place means that the title occurs at most once.
    EXPECT_EQ(run.output.find("Exception at "), run.output.rfind("Exception at ")) << run.output;
    EXPECT_EQ(run.dump.substr(0, 8), std::string("QVCRASH\0", 8));
}

TEST(CrashHandler, WithoutItsHelperTheProcessStillEndsByItsSignal) {
    CrashFolder folder("nohelper");
    // The path does not exist, so starting the helper fails, while the handler itself runs as
    // usual.
    const CrashRun run = crash_child(folder, "null", {"QV_CRASH_HELPER=/nonexistent/quorvanel-crash"});
    EXPECT_EQ(run.signal, SIGSEGV);
    // The helper writes crash.txt, so without it there is none, and reading the absent file gives
    // an empty string.
    EXPECT_TRUE(run.crashText.empty());
    // 11 is SIGSEGV on Linux; with no helper, the line on stderr is the only report.
    EXPECT_NE(run.output.find("Fatal signal 11 at 0x"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("; crash helper not started\n"), std::string::npos);
}

} // namespace

#include "velk/app/SessionRecording.h"

namespace {

// The program itself: "-crash" faults during start-up, with its application.
TEST(CrashHandler, ProgramCrashCarriesTheApplicationAndItsRecording) {
    CrashFolder folder("program");
    const auto data = folder.path() / "data";
    const auto config = folder.path() / "config";
    // Its own runtime folder: the program's single-instance lock must not
    // meet another test's program.
    const auto runtime = folder.path() / "run";
    qv_crash::fs::create_directories(data);
    qv_crash::fs::create_directories(config);
    qv_crash::fs::create_directories(runtime);
    // The XDG rules want the runtime folder open to its owner alone.
    qv_crash::fs::permissions(runtime, qv_crash::fs::perms::owner_all);
    // A program folder of its own: the program linked, its data beside it,
    // so that the dump and crash.txt meet no other test's.
    const qv_crash::fs::path programFolder = qv_crash::fs::path(QV_PROGRAM_EXE).parent_path();
    const qv_crash::fs::path own = folder.path() / "program";
    qv_crash::fs::create_directories(own);
    for (const auto& entry : qv_crash::fs::directory_iterator(programFolder)) {
        const std::string name = entry.path().filename().string();
        std::error_code ec;
        if (name == "quorvanel") {
            // A hard link is a file of this folder in its own right, whereas a symbolic link would
            // resolve back to the build folder.
            qv_crash::fs::create_hard_link(entry.path(), own / name, ec);
            if (ec)
                qv_crash::fs::copy_file(entry.path(), own / name, ec);
        } else if (name != "crash.txt" && name.find(".dmp") == std::string::npos && name != "tests") {
            // An old crash.txt or dump is left out: linked here, it could be read as this run's
            // result, or the new one would be written through the link into the build folder.
            qv_crash::fs::create_symlink(entry.path(), own / name, ec);
        }
    }
    const std::string program = (own / "quorvanel").string();
    const std::string crashPath = (own / "crash.txt").string();
    std::string output;
    {
        std::vector<std::string> env{"XDG_DATA_HOME=" + data.string(), "XDG_CONFIG_HOME=" + config.string(),
                                     "XDG_RUNTIME_DIR=" + runtime.string(),
                                     "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                     std::string("QV_CRASH_HELPER=") + QV_CRASH_HELPER_EXE,
                                     qv_crash::helper_wait_entry()};
        std::vector<std::string> envTexts;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            // rfind gives 0 when the entry starts with the prefix, so an entry stays only if all
            // three results are nonzero. "XDG_DATA_HOME=..." is dropped and "PATH=..." kept, which
            // leaves the values added below without a rival.
            if (entry.rfind("ASAN_OPTIONS=", 0) && entry.rfind("XDG_", 0) && entry.rfind("QV_CRASH_", 0))
                envTexts.push_back(entry);
        }
        envTexts.insert(envTexts.end(), env.begin(), env.end());
        // Lets the program install its own SIGSEGV handler under AddressSanitizer, which could
        // otherwise keep the signal for itself.
        envTexts.push_back("ASAN_OPTIONS=allow_user_segv_handler=1:detect_leaks=0");
        envTexts.push_back("QV_HEADLESS=1");
        std::vector<char*> envp;
        // envp points into the strings of envTexts, so nothing may be added to envTexts or changed
        // in it from here until the spawn.
        for (std::string& t : envTexts)
            envp.push_back(t.data());
        envp.push_back(nullptr);
        std::string exe = program, arg = "-crash";
        char* argv[] = {exe.data(), arg.data(), nullptr};
        const std::string outPath = (folder.path() / "output.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The program starts in its own folder. The paths of the program and the output file are
        // absolute, so the change of folder does not affect them.
        posix_spawn_file_actions_addchdir_np(&actions, own.c_str());
        posix_spawn_file_actions_addopen(&actions, 2, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        ::waitpid(pid, &status, 0);
        output = qv_crash::read_file(outPath);
        // WTERMSIG has a meaning only for a process that was ended by a signal, so a normal exit
        // must stop the test first.
        ASSERT_TRUE(WIFSIGNALED(status)) << output;
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    }
    EXPECT_EQ(qv_crash::read_file((own / "quorvanel.dmp").string()).substr(0, 8), std::string("QVCRASH\0", 8));
    const std::string text = qv_crash::read_file(crashPath);
    EXPECT_EQ(text.rfind("Exception: Access Violation (code 0xc0000005)", 0), 0u) << output;
    // With an application present the report carries its product lines, which the plain child's
    // reports must lack.
    EXPECT_NE(text.find("Product: Quorvanel\r\nVersion: 1.030\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Fullscreen: No"), std::string::npos);
    // The program carries its debug information in every build type: its own
    // frames name their source lines.
    EXPECT_TRUE(std::regex_search(text, std::regex("\r\n    \\S*program/Main\\.cpp line [0-9]+ \\+0x[0-9A-F]+\r\n")))
        << text;

    // The recording was saved with the crash's filler as its last record:
    // kind bit 0, then type 31 in five bits, then at most 7 bits of padding.
    const std::string file = qv_crash::read_file((data / "Tavishkorn/Quorvanel/velkapp.dmo").string());
    ASSERT_FALSE(file.empty());
    Velk::SessionRecording recording;
    std::string error;
    recording.playing = true;
    ASSERT_TRUE(recording.LoadBytes(reinterpret_cast<const uint8_t*>(file.data()), file.size(), "1.030",
                                    "velkapp.dmo", &error))
        << error;
    Velk::Buffer& b = recording.buffer;
    // Walks back from the end to the last set bit and leaves end just past it. Type 31 is five set
    // bits, so that bit closes the record and the zeros after it are padding. With maxBitPos 48
    // and the last set bit at 42, end is 43, the padding is 5 bits and the record starts at 37.
    int end = b.maxBitPos;
    for (; end > 0; --end) {
        b.readBitPos = end - 1;
        if (b.ReadBits(1))
            break;
    }
    // The record takes 1 + 5 bits; with fewer, end - 6 would be negative.
    ASSERT_GE(end, 6);
    // Eight or more zero bits would be more than filling up the last byte, so something else would
    // follow the record.
    EXPECT_LT(b.maxBitPos - end, 8);
    b.readBitPos = end - 6;
    EXPECT_EQ(b.ReadBits(1), 0u);
    EXPECT_EQ(b.ReadBits(5), 31u);
}

} // namespace
