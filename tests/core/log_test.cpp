/*
 * Exercises the log from the arithmetic of a filter to the text in the file. A Logger asks the
 * filter shared under its channel name whether a level passes, and hands out a LogEntry whose
 * stream adds the prefix, indents further lines and passes the text to a file buffer. Lines are
 * ended with std::endl before the file is read back, because unflushed text waits in that buffer.
 * The last tests check which platform messages end up in the same log.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "log_fixture.h"
#include "platform/files/file.h"
#include "platform/system/diagnostic.h"
#include "t/Log.h"
#include "t/SafeWrite.h"

using tavik::LogEntry;
using tavik::LogFilter;
using tavik::Logger;

namespace {

std::string blanks(std::size_t n) {
    return std::string(n, ' ');
}

} // namespace

TEST(LogFilterOps, RaiseLowerAndSuppression) {
    LogFilter f;
    EXPECT_TRUE(f.passes(2, 2147483647));
    f.lower(tavik::kLogAllKinds, -2147483647);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(f.threshold(k), -2147483647 - 1);
    // A raise names the highest level that is to pass, here 3, while a lower names the first one
    // refused: lowering to 2 leaves the threshold at 1.
    f.raise(tavik::kLogError, 3);
    EXPECT_TRUE(f.passes(0, 3));
    EXPECT_FALSE(f.passes(0, 4));
    EXPECT_FALSE(f.passes(1, -5)); // warnings stay off
    f.lower(tavik::kLogError, 2);  // level 2 no longer passes
    EXPECT_TRUE(f.passes(0, 1));
    EXPECT_FALSE(f.passes(0, 2));
    f.raise(tavik::kLogError, 0); // raise never lowers
    EXPECT_EQ(f.threshold(0), 1);
    // Suppression is counted apart from the thresholds: at a count of 1 even level 0 is refused,
    // and taking it back brings the threshold of 1 into force again.
    f.add_suppression(1);
    EXPECT_FALSE(f.passes(0, 0));
    f.add_suppression(-1);
    EXPECT_TRUE(f.passes(0, 0));
}

TEST_F(LogTest, AllOutputOffAtStartUpWritesNoFile) {
    switch_all_output_off();
    for (Logger* l : {&tavik::error_log, &tavik::warning_log, &tavik::info_log,
                      &tavik::exception_log, &tavik::io::io_info_log, &tavik::io::io_error_log}) {
        EXPECT_FALSE(tavik::log_channel_entry(*l)) << l->channel();
        tavik::log_text_entry(*l, "nothing") << std::endl;
    }
    EXPECT_THROW(tavik::throw_runtime_error(TAVIK_SITE("f"), "x"), std::runtime_error);
    // The default stream is made on first need, so finding none shows that no entry, not even one
    // for the raised exception, got past its filter.
    EXPECT_EQ(tavik::existing_default_log_stream(), nullptr);
    EXPECT_FALSE(log_exists());
}

TEST_F(LogTest, EntriesCarryPrefixAndIndentContinuationLines) {
    struct Case {
        Logger* log;
        std::string prefix;
    };
    const Case cases[] = {{&tavik::error_log, "[] error: "},
                          {&tavik::warning_log, "[] warning: "},
                          {&tavik::info_log, "[] "},
                          {&tavik::exception_log, "[exception] error: "},
                          {&tavik::io::io_warning_log, "[tavik.io] warning: "}};
    std::string expected;
    for (const Case& c : cases) {
        LogEntry e = tavik::log_channel_entry(*c.log);
        ASSERT_TRUE(e);
        *e.stream() << "a\nb" << std::endl;
        *e.stream() << "c" << std::endl; // a later write of the same entry is indented too
        // Further lines are indented by the width of the prefix: "[tavik.io] warning: " has 20
        // characters, so b and c each follow 20 blanks.
        expected +=
            c.prefix + "a\n" + blanks(c.prefix.size()) + "b\n" + blanks(c.prefix.size()) + "c\n";
    }
    EXPECT_EQ(log_text(), expected);
}

TEST_F(LogTest, TextOfAnotherChannelStillBufferedIsWrittenFirstUnderItsPrefix) {
    Logger a("chan.a", tavik::kLogInfo);
    Logger b("chan.b", tavik::kLogInfo);
    tavik::log_text_entry(a, "abc"); // no line end: the text waits in the buffer
    // Opening the entry of b has to push out the waiting text of a first; otherwise abc would come
    // out under the prefix of chan.b.
    tavik::log_text_entry(b, "def") << std::endl;
    EXPECT_EQ(log_text(), "[chan.a] abc[chan.b] def\n");
}

TEST_F(LogTest, ChannelsOfOneNameShareTheirFilter) {
    switch_all_output_off();
    Logger first("shared.name", tavik::kLogInfo);
    Logger second("shared.name", tavik::kLogWarning);
    EXPECT_FALSE(first.is_enabled(2, 0));
    tavik::find_log_filter("!")->raise(tavik::kLogAllKinds, 0);
    // The filter is reached by name alone, yet both loggers follow it: level 0 now passes for
    // each, and level 1 is still refused.
    tavik::find_or_create_log_filter("shared.name")->raise(tavik::kLogAllKinds, 0);
    EXPECT_TRUE(first.is_enabled(2, 0));
    EXPECT_TRUE(second.is_enabled(1, 0));
    EXPECT_FALSE(second.is_enabled(1, 1));
    // Channels without their own configuration stay off.
    EXPECT_FALSE(tavik::info_log.is_enabled(2, 0));

    // A channel built after the configuration uses the configured filter.
    Logger later("shared.name", tavik::kLogInfo);
    tavik::log_text_entry(later, "late") << std::endl;
    EXPECT_EQ(log_text(), "[shared.name] late\n");
}

TEST_F(LogTest, DefaultFilterCopyReachesEveryChannelFilter) {
    Logger c("copy.me", tavik::kLogInfo);
    // Lowering information to 0 sets the default's threshold to -1, but c keeps its own copy until
    // copy_default_log_filter() spreads the change.
    tavik::find_log_filter("*")->lower(tavik::kLogInfo, 0);
    EXPECT_TRUE(c.is_enabled(2, 0)); // made as a copy of the old default
    tavik::copy_default_log_filter();
    EXPECT_FALSE(c.is_enabled(2, 0));
    EXPECT_EQ(tavik::find_log_filter("no.such.channel"), nullptr);
}

TEST_F(LogTest, OpenEntryAsUsesTheNamedFilterWithoutCreatingIt) {
    tavik::find_or_create_log_filter("named.off")->lower(tavik::kLogAllKinds, 0);
    // The filter of the given name decides, not that of info_log, which is open here. A name
    // without a filter passes, and the entry bears that name in its prefix.
    EXPECT_FALSE(tavik::info_log.open_entry_as("named.off", 0));
    {
        LogEntry e = tavik::info_log.open_entry_as("never.made", 0);
        ASSERT_TRUE(e);
        *e.stream() << "as other" << std::endl;
    }
    EXPECT_EQ(tavik::find_log_filter("never.made"), nullptr);
    EXPECT_EQ(log_text(), "[never.made] as other\n");
}

TEST_F(LogTest, SuppressionStopsEveryChannel) {
    {
        // The suppression lasts as long as this object, so the end of the block reopens the
        // channels.
        tavik::LogSuppression quiet;
        EXPECT_FALSE(tavik::log_channel_entry(tavik::error_log));
    }
    EXPECT_TRUE(tavik::log_channel_entry(tavik::error_log));
}

TEST_F(LogTest, PreviousLogIsKeptAsPrevBackup) {
    // Both files are written before the first entry, which is what opens the log. The old log then
    // replaces the backup, so only one earlier run is kept.
    std::ofstream(log_path_) << "old run\n";
    std::ofstream(dir_ + "/test.prev.log") << "older run\n";
    tavik::log_text_entry(tavik::info_log, "new run") << std::endl;
    EXPECT_EQ(log_text(), "[] new run\n");
    EXPECT_EQ(read_file(dir_ + "/test.prev.log"), "old run\n");
}

TEST_F(LogTest, UnopenableLogFileIsNotRetriedAndNothingStops) {
    const std::string bad = dir_ + "/missing/folder/x.log";
    // Every fallback folder fails as well.
    ::setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    ::setenv("TMPDIR", (dir_ + "/tmp").c_str(), 1);
    platform::set_failing_open_folders(
        {platform::executable_folder(), dir_ + "/data/x", dir_ + "/tmp", "."});
    tavik::reset_log_state_for_tests(bad);
    tavik::log_text_entry(tavik::error_log, "lost") << std::endl;
    tavik::log_text_entry(tavik::error_log, "lost too") << std::endl;
    // This setting belongs to the process, not to the fixture, and left in place it would keep
    // later tests from opening files in these folders.
    platform::set_failing_open_folders({});
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("TMPDIR");
    EXPECT_FALSE(std::filesystem::exists(bad));
    tavik::LogStream* stream = tavik::existing_default_log_stream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->buffer()->file_name(), ""); // cleared: never tried again
    EXPECT_THROW(tavik::throw_runtime_error(TAVIK_SITE("f"), "still raised"), std::runtime_error);
}

TEST_F(LogTest, BufferWithEmptyNameRefusesAllOutput) {
    tavik::LogFileBuf buffer;
    tavik::LogStream stream(&buffer, "", 18);
    Logger own(&stream, "own", tavik::kLogError);
    // The filter accepts this entry; the refusal comes from the buffer and shows only as the bad
    // state of the stream after the write.
    LogEntry e = own.open_entry(0);
    ASSERT_TRUE(e);
    *e.stream() << "refused" << std::endl;
    EXPECT_TRUE(stream.bad());
}

TEST_F(LogTest, ChannelWithItsOwnStreamWritesItsOwnFile) {
    const std::string path = dir_ + "/own.log";
    // Buffer, stream and logger are declared in this order because each is given the address of
    // the one before; destruction runs backwards, so none outlives what it points to.
    tavik::LogFileBuf buffer;
    tavik::LogStream stream(&buffer, path, 18);
    Logger own(&stream, "d3d_texture", tavik::kLogInfo);
    tavik::log_text_entry(own, "texture ") << 7 << std::endl;
    EXPECT_EQ(read_file(path), "[d3d_texture] texture 7\n");
    EXPECT_FALSE(log_exists());
}

TEST_F(LogTest, LongTextGoesOutWhenTheBufferFills) {
    const std::string text(5000, 'x');
    tavik::log_text_entry(tavik::info_log, text) << std::endl;
    EXPECT_EQ(log_text(), "[] " + text + "\n");
}

TEST_F(LogTest, EntriesOfThreadsNeverInterleave) {
    Logger a("thread.a", tavik::kLogInfo);
    Logger b("thread.b", tavik::kLogError);
    auto work = [](Logger& l) {
        for (int i = 0; i < 200; ++i) {
            // One entry covers both writes and lives until the end of the loop body, so no line of
            // the other thread may come between them.
            LogEntry e = l.open_entry(0);
            *e.stream() << "one " << i << "\n";
            *e.stream() << "two " << i << std::endl;
        }
    };
    std::thread t1(work, std::ref(a));
    std::thread t2(work, std::ref(b));
    t1.join();
    t2.join();
    std::istringstream in(log_text());
    std::string first, second;
    int entries = 0;
    while (std::getline(in, first)) {
        ASSERT_TRUE(std::getline(in, second));
        const bool is_a = first.rfind("[thread.a] one ", 0) == 0;
        const bool is_b = first.rfind("[thread.b] error: one ", 0) == 0;
        ASSERT_TRUE(is_a || is_b) << first;
        // The widths are those of "[thread.a] ", 11, and "[thread.b] error: ", 18. Four more skip
        // "one " or "two " and leave the loop number, which has to be the same on both lines.
        const std::size_t width = is_a ? 11 : 18;
        EXPECT_EQ(second.substr(0, width + 4), blanks(width) + "two ") << second;
        EXPECT_EQ(first.substr(width + 4), second.substr(width + 4));
        ++entries;
    }
    EXPECT_EQ(entries, 400);
}

TEST(LogFileName, IsTheExecutableBaseName) {
    // These names hold only while the test program itself is called tests_core.
    EXPECT_EQ(tavik::log_file_name(".log"), "tests_core.log");
    EXPECT_EQ(tavik::log_file_name(".log.ini"), "tests_core.log.ini");
}

TEST_F(LogTest, HeadlessMessageBoxesAreLogged) {
    // With the fixture's hook in place the box would be recorded in boxes_ instead of taking the
    // headless path.
    platform::set_message_box_hook(nullptr);
    platform::set_headless(true);
    tavik::log_text_entry(tavik::info_log, "first") << std::endl;
    platform::message_box(nullptr, "disk full", "Note", platform::MB_OK);
    EXPECT_NE(log_text().find("[] warning: message box \"Note\": disk full (answered OK)\n"),
              std::string::npos)
        << log_text();
}

TEST_F(LogTest, LinesPromisedToThePlayerPassTheStartsClosedChannels) {
    // The game's start closes every channel; a box nobody saw, a damaged
    // file set aside and an error of the display are still written, the
    // information lines of the platform are not.
    platform::set_message_box_hook(nullptr);
    platform::set_headless(true);
    switch_all_output_off();
    const std::string damaged = dir_ + "/user.dat";
    std::ofstream(damaged) << "damaged";
    std::string kept;
    ASSERT_TRUE(tavik::set_aside_bad_file(damaged, &kept));
    platform::message_box(nullptr, "disk full", "Note", platform::MB_OK);
    platform::report_diagnostic("X error BadMatch", platform::DiagnosticLevel::warning);
    // No level is given here and the line counts as information, so the closed channels drop it,
    // unlike the warning above.
    platform::report_diagnostic("dialog \"Pick\": cancelled");
    const std::string text = log_text();
    for (const std::string& line :
         {"[] warning: Damaged file set aside as " + damaged + ".bad\n",
          std::string("[] warning: message box \"Note\": disk full (answered OK)\n"),
          std::string("[] warning: X error BadMatch\n")})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
    EXPECT_EQ(text.find("Pick"), std::string::npos) << text;
}
