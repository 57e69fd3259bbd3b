// The test programs' own rule (tests/support/test_environment.cpp): a test
// that starts a thread and whose name does not hold the mark fails, so that
// it cannot escape the ThreadSanitizer build. The offending tests below are
// disabled; the checks run them in a child of this program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

int counter = 0;

struct ChildRun {
    int status = -1;
    std::string output;
};

ChildRun run_self(const std::string& filter) {
    const std::string command = "/proc/" + std::to_string(::getpid()) +
                                "/exe --gtest_also_run_disabled_tests --gtest_filter='" + filter +
                                "' 2>&1";
    ChildRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        run.output += buffer;
    }
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

TEST(TestNames, DISABLED_StartsAWorker) {
    std::thread worker([] { counter = 1; });
    worker.join();
    EXPECT_EQ(counter, 1);
}

TEST(TestNames, DISABLED_StartsAMarkedThreadWorker) {
    std::thread worker([] { counter = 2; });
    worker.join();
    EXPECT_EQ(counter, 2);
}

TEST(TestNames, DISABLED_StartsNoWorker) {
    counter = 3;
    EXPECT_EQ(counter, 3);
}

TEST(TestNames, AThreadOutsideTheMarkFailsTheTest) {
    const ChildRun run = run_self("TestNames.DISABLED_StartsAWorker");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("this test started 1 thread(s) but its name does not hold \"Thread\""),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("[  FAILED  ] TestNames.DISABLED_StartsAWorker"), std::string::npos)
        << run.output;
}

TEST(TestNames, MarkedOrThreadlessTestsPass) {
    const ChildRun run =
        run_self("TestNames.DISABLED_StartsAMarkedThreadWorker:TestNames.DISABLED_StartsNoWorker");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 2 tests"), std::string::npos) << run.output;
}
