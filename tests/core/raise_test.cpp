/*
 * Checks how errors are raised, logged and shown to the user. A raise writes its type, site and
 * message to the log before it throws, and with the assertion dialog enabled it also asks for an
 * answer. The fixture collects the message boxes in boxes_ and answers them with answer_, so the
 * tests can compare text, caption and buttons without a real window. Other tests cover the chain
 * of allocators, failures inside the reporting itself, and the abort answer, which needs a child
 * process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "log_fixture.h"
#include "platform/files/folders.h"
#include "platform/window/window.h"
#include "t/Allocator.h"
#include "t/Exception.h"
#include "t/Raise.h"

namespace {

std::string blanks(std::size_t n) {
    return std::string(n, ' ');
}

const std::string kIndent = blanks(19 + 4); // "[exception] error: " and four blanks

// Constructing an allocator makes it the current one and destroying it brings back the one before,
// so declaring this in a block makes allocations there fail.
class NullAllocator : public tavik::Allocator {
public:
    void* allocate_block(std::size_t) override { return nullptr; }
};

// Counts the requests that reach this allocator and leaves the real work to the base class.
class CountingAllocator : public tavik::Allocator {
public:
    void* allocate_block(std::size_t size) override {
        ++count;
        return Allocator::allocate_block(size);
    }
    int count = 0;
};

} // namespace

TEST_F(LogTest, RaiseWritesThreeLinesThenThrows) {
    // The raise sits two lines below, and its line number is part of the expected log. Keep that
    // distance when editing here.
    const int line = __LINE__ + 2;
    try {
        TAVIK_RAISE("tavik::test::read", tavik::io::Failure("short read"));
    } catch (const tavik::io::Failure& e) {
        EXPECT_STREQ(e.what(), "short read");
    }
    EXPECT_EQ(log_text(), "[exception] error: class tavik::io::Failure\n" + kIndent +
                              "tests/core/raise_test.cpp(" + std::to_string(line) +
                              ") : tavik::test::read : \n" + kIndent + "short read\n");
}

TEST_F(LogTest, StandardRaisesCarryTheirTypeAndText) {
    EXPECT_THROW(tavik::throw_logic_error(TAVIK_SITE("f"), "l"), std::logic_error);
    EXPECT_THROW(tavik::throw_domain_error(TAVIK_SITE("f"), "d"), std::domain_error);
    try {
        // The site is left empty on purpose to show how the log looks without one.
        tavik::throw_runtime_error({nullptr, 0, nullptr}, std::string("Can't load resources"));
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Can't load resources");
    }
    const std::string text = log_text();
    EXPECT_NE(text.find("[exception] error: class std::logic_error\n"), std::string::npos);
    EXPECT_NE(text.find("[exception] error: class std::domain_error\n"), std::string::npos);
    // A site without file and function leaves only the indent.
    EXPECT_NE(text.find("[exception] error: class std::runtime_error\n" + kIndent + "\n" + kIndent +
                        "Can't load resources\n"),
              std::string::npos)
        << text;
}

TEST_F(LogTest, NonStandardRaiseIsOneLine) {
    // An exception outside the standard hierarchy offers no text, so "..." stands in for the
    // message and the entry fits on one line.
    EXPECT_FALSE(tavik::report_non_standard_raise({"src/x.cpp", 7, "tavik::x"}));
    EXPECT_EQ(log_text(),
              "[exception] error: Unknown Exception:     src/x.cpp(7) : tavik::x : ...\n");
}

TEST_F(LogTest, ThrowExceptionLogsNothing) {
    try {
        tavik::throw_exception("NOT IMPLEMENTED");
        // Reached only if nothing was thrown. FAIL returns from the test and does not throw, so
        // the handler below cannot swallow it.
        FAIL();
    } catch (const tavik::Exception& e) {
        EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
    }
    EXPECT_FALSE(log_exists());
}

TEST_F(LogTest, AllocatorFailureIsRaisedAtItsSite) {
    {
        NullAllocator none;
        EXPECT_EQ(&tavik::Allocator::current(), &none);
        try {
            tavik::Allocator::allocate(16);
            FAIL();
        } catch (const tavik::Exception& e) {
            EXPECT_STREQ(e.what(), "Allocator: Memory allocation failed.");
        }
    }
    const std::string text = log_text();
    // The line number inside src/Allocator.cpp is not compared. The check stops at the opening
    // bracket and the next one resumes after the number, so edits to that source do not break the
    // test.
    EXPECT_EQ(
        text.rfind("[exception] error: class tavik::Exception\n" + kIndent + "src/Allocator.cpp(",
                   0),
        0u)
        << text;
    EXPECT_NE(text.find(") : tavik::Allocator::allocate : \n" + kIndent +
                        "Allocator: Memory allocation failed.\n"),
              std::string::npos);
}

TEST(Allocator, NestedAllocatorsRestoreTheOneBefore) {
    tavik::Allocator& def = tavik::Allocator::current();
    // The default allocator ends the chain. This holds only while no other test leaves an
    // allocator alive.
    EXPECT_EQ(def.next(), nullptr);
    {
        CountingAllocator a;
        EXPECT_EQ(a.next(), &def);
        {
            CountingAllocator b;
            EXPECT_EQ(&tavik::Allocator::current(), &b);
            tavik::Allocator::free(tavik::Allocator::allocate(8));
            EXPECT_EQ(b.count, 1);
        }
        EXPECT_EQ(&tavik::Allocator::current(), &a);
        tavik::Allocator::free(tavik::Allocator::allocate(8));
        // A count of 1 also shows that b's allocation did not pass through a on its way.
        EXPECT_EQ(a.count, 1);
    }
    EXPECT_EQ(&tavik::Allocator::current(), &def);
}

TEST_F(LogTest, ReportErrorShowsTheLastNineLogLines) {
    struct Case {
        int lines;
        int long_line; // 0: none; else the line number that is 300 characters
        int first_shown, last_shown;
    };
    const Case cases[] = {
        {3, 0, 1, 3}, {20, 0, 12, 20}, {9, 0, 1, 9}, {8, 6, 1, 6}, {15, 12, 3, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // Lines are numbered from 1 in each case, so entries or boxes left from the case before
        // would spoil the comparison.
        tavik::reset_log_state_for_tests(log_path_);
        boxes_.clear();
        auto line_text = [&](int i) {
            // The log puts "[] " before the text, so 297 characters make a line of 300.
            return i == c.long_line ? std::string(297, 'x') : "line " + std::to_string(i);
        };
        for (int i = 1; i <= c.lines; ++i)
            tavik::log_text_entry(tavik::info_log, line_text(i)) << std::endl;
        EXPECT_EQ(t::report_error("Broken.", "Caption", 0, nullptr, "Extra"), 0);
        ASSERT_EQ(boxes_.size(), 1u);
        std::string expected = "Broken.\n\nRecent log entries (\"" + log_path_ + "\"):\n";
        for (int i = c.first_shown; i <= c.last_shown; ++i) {
            std::string shown = "[] " + line_text(i);
            // Only the long line is affected: 258 of its 300 characters are shown.
            expected += shown.substr(0, 258) + "\n";
        }
        expected += "\nExtra";
        EXPECT_EQ(boxes_[0].text, expected);
        EXPECT_EQ(boxes_[0].caption, "Caption");
    }
}

TEST_F(LogTest, ReportErrorReadsTheLogBesideTheExecutableFromAnyFolder) {
    // The process id keeps test programs that run at the same time from sharing one log.
    const std::string name = "qv_report_test_" + std::to_string(::getpid()) + ".log";
    const std::string beside = platform::executable_folder() + "/" + name;
    const std::string old_folder = platform::current_folder();
    tavik::reset_log_state_for_tests(name);
    tavik::log_text_entry(tavik::info_log, "written beside the program") << std::endl;
    // The log has a relative name, so moving to another folder between writing and reporting shows
    // that it is looked up beside the executable and not in the current folder.
    ASSERT_TRUE(platform::set_current_folder(dir_));
    t::report_error(nullptr, "c", 0, nullptr, nullptr);
    // The folder, the log state and the extra file are put back before the assertions, because a
    // failing ASSERT leaves the test at once.
    platform::set_current_folder(old_folder);
    tavik::reset_log_state_for_tests(log_path_);
    std::filesystem::remove(beside);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text,
              "Recent log entries (\"" + name + "\"):\n[] written beside the program\n\n");
}

TEST_F(LogTest, ReportErrorWithoutTextOrLogShowsOnlyTheExtra) {
    EXPECT_EQ(t::report_error(nullptr, "c", 0, nullptr, "only this"), 0);
    // With neither text, log nor extra, a box still appears, only empty.
    EXPECT_EQ(t::report_error(nullptr, "c", 0, nullptr, nullptr), 0);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].text, "only this");
    EXPECT_EQ(boxes_[1].text, "");
}

TEST_F(LogTest, ReportErrorButtonsAndAnswers) {
    using namespace platform;
    const uint32_t always = MB_ICONHAND | MB_SETFOREGROUND | MB_TOPMOST;
    struct Case {
        int32_t kind;
        uint32_t flags;
    };
    // The kind reads as a sum of the answers it offers, where 1 is cancel or abort, 2 is retry and
    // 4 is ignore. So 3 gives retry and cancel, and 7 gives the three buttons with the second as
    // default. The kinds 0, 1 and 4 show just OK.
    for (const Case& c : {Case{0, MB_OK}, Case{1, MB_OK}, Case{3, MB_RETRYCANCEL},
                          Case{7, MB_ABORTRETRYIGNORE | MB_DEFBUTTON2}, Case{4, MB_OK}}) {
        boxes_.clear();
        t::report_error("x", "c", c.kind, nullptr, nullptr);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].flags, c.flags | always) << c.kind;
    }
    // Buttons with the same meaning share a result. An id outside the known answers, such as
    // IDYES, counts as 0 like OK.
    const std::pair<int, int32_t> answers[] = {{IDOK, 0},       {IDCANCEL, 1},   {IDABORT, 1},
                                               {IDRETRY, 2},    {IDTRYAGAIN, 2}, {IDIGNORE, 4},
                                               {IDCONTINUE, 4}, {IDYES, 0}};
    for (const auto& [id, result] : answers) {
        answer_ = id;
        EXPECT_EQ(t::report_error("x", "c", 7, nullptr, nullptr), result) << id;
    }
}

TEST_F(LogTest, ReportErrorOfAnExceptionIsCaptionedWithItsTypeName) {
    // No caption is passed, so the box takes the name of the exception's type.
    t::report_error(tavik::io::Failure("bad file"), 0, nullptr, nullptr);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "class tavik::io::Failure");
    EXPECT_EQ(boxes_[0].text, "bad file\n\n");
}

TEST_F(LogTest, ReportErrorNeverThrows) {
    platform::set_message_box_hook([](HWND, const std::string&, const std::string&,
                                      uint32_t) -> int { throw std::runtime_error("no display"); });
    // If the box itself fails, the result is 1, the same as for cancel or abort, and the failure
    // goes to the log.
    EXPECT_EQ(t::report_error("x", "c", 0, nullptr, nullptr), 1);
    // An int carries no message, so its log line ends without a reason.
    platform::set_message_box_hook(
        [](HWND, const std::string&, const std::string&, uint32_t) -> int { throw 5; });
    EXPECT_EQ(t::report_error("x", "c", 0, nullptr, nullptr), 1);
    EXPECT_EQ(log_text(), "[] error: t::report_error() failed with std::exception: no display\n"
                          "[] error: t::report_error() failed\n");
}

TEST_F(LogTest, AssertionDialogShowsTheSiteAndDecides) {
    tavik::set_assertion_dialog_enabled(true);
    const tavik::SourceLocation site{"src/File.cpp", 12, "tavik::File::open"};
    answer_ = platform::IDIGNORE;
    EXPECT_FALSE(tavik::report_exception(site, std::runtime_error("gone")));
    answer_ = platform::IDRETRY;
    EXPECT_TRUE(tavik::report_exception(site, std::runtime_error("gone")));
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].caption, "Assertion failed!");
    // Recent log lines may stand between the message and the site, so only the start and the end
    // of the text are compared.
    EXPECT_EQ(boxes_[0].text.rfind("gone\n\n", 0), 0u);
    const std::string tail = "File:     src/File.cpp\nLine:     12\nFunction: tavik::File::open\n"
                             "\nPress 'Abort'  to stop program execution\n"
                             "Press 'Retry'  to debug program\n"
                             "Press 'Ignore' to continue program execution\n";
    EXPECT_EQ(boxes_[0].text.substr(boxes_[0].text.size() - tail.size()), tail);
    // The raise is logged whatever the answer.
    EXPECT_NE(log_text().find("[exception] error: class std::runtime_error\n"), std::string::npos);
}

TEST_F(LogTest, NestedFailureIsLoggedAndContinues) {
    tavik::set_assertion_dialog_enabled(true);
    // Starts as abort so that the later check for continue proves the nested call set it.
    t::RaiseAnswer nested = t::kRaiseAbort;
    platform::set_message_box_hook(
        [&](HWND, const std::string& text, const std::string& caption, uint32_t flags) {
            boxes_.push_back({text, caption, flags});
            // Only the first box raises a second failure while it is open. The later call named
            // "again" arrives with two boxes recorded and must not nest.
            if (boxes_.size() == 1)
                nested = t::show_assertion_message({"src/w.cpp", 3, "tavik::w"}, "inner");
            return platform::IDIGNORE;
        });
    EXPECT_EQ(t::show_assertion_message({"src/o.cpp", 1, "tavik::o"}, "outer"), t::kRaiseContinue);
    EXPECT_EQ(nested, t::kRaiseContinue);
    EXPECT_EQ(boxes_.size(), 1u); // the nested failure showed no box
    EXPECT_EQ(log_text(), "[assertion] error: Nested failed assertion: \n" + blanks(19) +
                              "    src/w.cpp(3) : tavik::w : inner\n");
    // The dialog is closed again: the next failure shows its box.
    t::show_assertion_message({"src/o.cpp", 2, "tavik::o"}, "again");
    EXPECT_EQ(boxes_.size(), 2u);
}

TEST_F(LogTest, PendingQuitMessageSurvivesTheDialog) {
    // Starts as true so that the later check for false also proves that the box was shown.
    bool quit_seen_by_box = true;
    platform::set_message_box_hook([&](HWND, const std::string&, const std::string&, uint32_t) {
        int code = 0;
        quit_seen_by_box = platform::take_quit_message(&code);
        return platform::IDIGNORE;
    });
    // A pending quit message makes a message box close at once on Windows. It must therefore be
    // taken from the queue before the box opens and posted again afterwards with its exit code,
    // here 3.
    platform::post_quit_message(3);
    t::show_assertion_message({nullptr, 0, nullptr}, "m");
    EXPECT_FALSE(quit_seen_by_box);
    int code = 0;
    EXPECT_TRUE(platform::take_quit_message(&code));
    EXPECT_EQ(code, 3);
}

using LogDeathTest = LogTest;

TEST_F(LogDeathTest, AbortAnswerEndsTheProcessWithSigabrt) {
    // This style starts the test program anew for the child, so the child does not inherit a copy
    // of a process with running threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::filesystem::remove_all(dir_); // the child never reaches TearDown
            tavik::set_assertion_dialog_enabled(true);
            answer_ = platform::IDABORT;
            try {
                tavik::throw_runtime_error(TAVIK_SITE("tavik::test::f"), "fatal");
            } catch (...) {
            }
            std::exit(0); // not reached
        },
        ::testing::KilledBySignal(SIGABRT), "");
}
