/*
 * Checks how configuration text changes the thresholds of the log's channel filters. The in-memory
 * tests begin with all output off and parse a string, so any value above kMin comes from the text.
 * The last part uses a real file: it links the test binary under another name, puts a
 * configuration beside it and runs it as a child steered by an environment variable. The parent
 * judges the child by its exit status and its log.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "log_fixture.h"
#include "platform/files/folders.h"
#include "t/Exception.h"
#include "t/File.h"
#include "t/LogConfig.h"

using tavik::find_log_filter;
using tavik::LogFilter;

namespace {

constexpr int32_t kMax = 2147483647;
// A threshold is the highest level that passes. Closing a kind at -2147483647 leaves it one lower,
// at kMin.
constexpr int32_t kMin = -2147483647 - 1;

class LogConfigTest : public LogTest {
protected:
    void SetUp() override {
        // The base must run first, because it sets log_path_, which start() hands to the reset.
        LogTest::SetUp();
        start();
    }
    // Start-up with all output off; channel filters made earlier in the
    // process follow the default.
    void start() {
        tavik::reset_log_state_for_tests(log_path_);
        switch_all_output_off();
        tavik::copy_default_log_filter();
    }
    static void parse(const std::string& text) {
        std::stringbuf buffer(text, std::ios::in);
        tavik::parse_log_configuration(buffer);
    }
    // Thresholds of error, warning and information.
    static std::vector<int32_t> thresholds(const std::string& name) {
        const LogFilter* f = find_log_filter(name);
        // An unknown name gives an empty vector, which equals no three-value expectation, so a
        // missing filter shows as a failed comparison.
        if (!f)
            return {};
        return {f->threshold(0), f->threshold(1), f->threshold(2)};
    }
    using T = std::vector<int32_t>;
};

} // namespace

// No section names "exception", so it shows the 0 of [*]. The tavik.io section changes information
// alone, and -* lowers ScreenSystem to -1, where level 0 is refused.
TEST_F(LogConfigTest, ExampleFile) {
    parse("[!] *\n[*] = 0\n[tavik.io] info = 5\n[ScreenSystem] -*\n");
    EXPECT_EQ(thresholds("!"), (T{kMax, kMax, kMax}));
    EXPECT_EQ(thresholds("*"), (T{0, 0, 0}));
    EXPECT_EQ(thresholds("tavik.io"), (T{0, 0, 5}));
    EXPECT_EQ(thresholds("exception"), (T{0, 0, 0}));
    EXPECT_EQ(thresholds("ScreenSystem"), (T{-1, -1, -1}));
}

TEST_F(LogConfigTest, KindsValuesAndSections) {
    struct Case {
        const char* text;
        const char* channel;
        T expected;
    };
    // Kind names are case-sensitive: "error" narrows the value to one kind, "Error" does not. A
    // minus refuses the given level itself, so from 4, -2 gives 1. Text that is no number counts
    // as 0: = x gives 0 and =-x gives -1. In the last case // hides = 9 up to the line end, and +2
    // then raises b from kMin to 2.
    const Case cases[] = {
        {"[a] error = 3\n", "a", T{3, kMin, kMin}},
        {"[a] = 3\n", "a", T{3, 3, 3}},
        {"[a] warning\n; note\n= 3\n", "a", T{kMin, 3, kMin}},
        {"[a] warning\n# note\n= 3\n", "a", T{3, 3, 3}},
        {"[a] warning\n#x\n\n= 3\n", "a", T{kMin, kMin, kMin}},
        {"[a]\nlevel = 3\n", "a", T{3, kMin, kMin}},
        {"[a] Error = 3\n", "a", T{3, 3, 3}},
        {"[a]\ninfo\n=\n5", "a", T{kMin, kMin, 5}}, // digits at the very end still apply
        {"[a] = 99999999999\n", "a", T{kMax, kMax, kMax}},
        {"[a] = 4 [a] -99999999999\n", "a", T{-1, -1, -1}},
        {"[a] = 4 [a] -2\n", "a", T{1, 1, 1}},
        {"[a] = 4 [a] = x\n", "a", T{0, 0, 0}},
        {"[a] = 4 [a] =-x\n", "a", T{-1, -1, -1}},
        {"[ tavik.io ] = 3\n", "tavik.io ", T{3, 3, 3}},
        {"[\"q\\tr\"] = 2\n", "q\tr", T{2, 2, 2}},
        {"['x' ] = 2\n", "x", T{2, 2, 2}},
        {"= 2\n", "", T{2, 2, 2}},
        {"[b] 7\n", "b", T{kMin, kMin, kMin}},
        {"[a] = 3 [b] // = 9\n+2", "b", T{2, 2, 2}},
    };
    for (const Case& c : cases) {
        // The cases reuse channel "a", so without a fresh start the values of one would leak into
        // the next.
        start();
        parse(c.text);
        EXPECT_EQ(thresholds(c.channel), c.expected) << c.text;
    }
}

TEST_F(LogConfigTest, DirectiveSwallowsTheNextLine) {
    parse("#title\n[swallowed by title] = 3\n[y] = 2\n");
    EXPECT_EQ(find_log_filter("swallowed by title"), nullptr);
    EXPECT_EQ(thresholds("y"), (T{2, 2, 2}));
}

// Order counts: [*] comes last here and replaces the 5 already given to a.
TEST_F(LogConfigTest, DefaultSectionOverwritesChannels) {
    parse("[a] = 5\n[*] = 1\n");
    EXPECT_EQ(thresholds("a"), (T{1, 1, 1}));
}

TEST_F(LogConfigTest, UnfinishedTokensAtTheEndAreDropped) {
    parse("[a] = 3\n[unfinished");
    EXPECT_EQ(find_log_filter("unfinished"), nullptr);
    // No start() comes between the two texts, so a still holds 3. An equals sign with nothing
    // after it changes nothing, whereas = x sets 0.
    parse("[a] = ");
    EXPECT_EQ(thresholds("a"), (T{3, 3, 3}));
}

TEST_F(LogConfigTest, PlusOrMinusEqualsIsNotImplemented) {
    for (const char* text : {"[x] += 3\n", "[x] - = 3\n"}) {
        try {
            parse(text);
            FAIL() << text;
        } catch (const tavik::Exception& e) {
            EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
        }
    }
}

TEST_F(LogConfigTest, RandomBytesNeverStopTheReader) {
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        std::string text(200, '\0');
        for (char& c : text) {
            c = static_cast<char>(random() & 0xFF);
            // These two could form += or -=, which raise an exception, so they are replaced before
            // the no-throw check.
            if (c == '+' || c == '-')
                c = '=';
        }
        EXPECT_NO_THROW(parse(text));
    }
}

// ---- the file beside the program ---------------------------------------------

namespace {

namespace fs = std::filesystem;

std::string slurp_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

// Run as a program of its own (below): start-up with all output off, then
// the entries that the configuration beside the program lets through.
TEST(LogConfigChild, Run) {
    const char* mode = std::getenv("QV_LOG_CONFIG_CHILD");
    if (!mode)
        GTEST_SKIP();
    tavik::set_log_threshold(tavik::kLogAllKinds, -2147483647);
    if (std::string(mode) == "throws") {
        try {
            tavik::log_text_entry(tavik::info_log, "first") << std::endl;
            ADD_FAILURE() << "no raise";
        } catch (const tavik::Exception& e) {
            EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
        }
        // This entry stands outside the try block: the configuration must not raise a second time,
        // and the sections ahead of the bad line must already apply.
        tavik::log_text_entry(tavik::info_log, "after") << std::endl;
        return;
    }
    tavik::File file;
    ASSERT_TRUE(file.open_file(platform::executable_path(), tavik::kOpenRead));
    tavik::log_text_entry(tavik::info_log, "default entry") << std::endl;
    tavik::Logger screens("ScreenSystem", tavik::kLogInfo);
    tavik::log_text_entry(screens, "screen entry") << std::endl;
}

TEST(LogConfigFile, BesideTheProgram) {
    const fs::path dir =
        fs::path(platform::temp_folder()) / ("qv_log_config_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path program = dir / "configured";
    std::error_code ec;
    // The new name is what leads the child to configured.log.ini. Linking can fail, for example
    // across file systems, and a copy then does the same job.
    fs::create_hard_link(platform::executable_path(), program, ec);
    if (ec)
        fs::copy_file(platform::executable_path(), program);
    auto run = [&](const std::string& ini, const char* mode) {
        std::ofstream(dir / "configured.log.ini", std::ios::binary) << ini;
        fs::remove(dir / "configured.log");
        const std::string command = std::string("QV_LOG_CONFIG_CHILD=") + mode + " '" +
                                    program.string() +
                                    "' --gtest_filter=LogConfigChild.Run >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << ini;
        return slurp_file(dir / "configured.log");
    };
    const std::string opened = "[tavik.io] '" + program.string() + "' file opened.\n";
    const std::string full = "[!] *\n[*] = 0\n[tavik.io] info = 5\n[ScreenSystem] -*\n";
    std::string log = run(full, "entries");
    EXPECT_NE(log.find(opened), std::string::npos) << log;
    EXPECT_NE(log.find("[] default entry\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("screen entry"), std::string::npos) << log;

    log = run("[!] *\r\n[*] = 0\r\n[tavik.io] info = 5", "entries");
    EXPECT_NE(log.find(opened), std::string::npos) << log;

    log = run("[*] = 0\n[!] *\n[x] += 3\n", "throws");
    EXPECT_EQ(log, "[] after\n");
    fs::remove_all(dir);
}
