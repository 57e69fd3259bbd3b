// Every test program runs headless unless its caller says otherwise: SDL's
// dummy video and audio drivers, and message boxes answered by their
// default button. Set before main, so no test sees a real display.
//
// A test that starts a thread must say so in its name ("Thread" in the suite
// or the test name): only such tests carry the CTest label tsan and run in
// the ThreadSanitizer build. Every thread the program starts passes through
// pthread_create below, which counts it; a listener fails a test whose name
// does not hold "Thread" and that started one.
//
// A test also ends in the working folder it began in: the tests after it in
// the same program read their fixtures relative to it. A listener fails a
// test that leaves it changed.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const bool headless = [] {
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::setenv("QV_HEADLESS", "1", 0);
    return true;
}();

std::atomic<unsigned long> threads_started{0};

using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

class ThreadMarkCheck : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        before_ = threads_started.load();
    }
    void OnTestEnd(const ::testing::TestInfo& info) override {
        const unsigned long started = threads_started.load() - before_;
        const std::string name = std::string(info.test_suite_name()) + "." + info.name();
        if (started != 0 && name.find("Thread") == std::string::npos) {
            ADD_FAILURE() << "this test started " << started
                          << " thread(s) but its name does not hold \"Thread\": rename it so "
                             "that it carries the label tsan and runs under ThreadSanitizer";
        }
    }

private:
    unsigned long before_ = 0;
};

class FolderCheck : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { before_ = folder(); }
    void OnTestEnd(const ::testing::TestInfo&) override {
        const std::string after = folder();
        if (after != before_) {
            ADD_FAILURE() << "this test began in the working folder \"" << before_
                          << "\" and left it at \"" << after
                          << "\": the tests after it read their files from there";
        }
    }

private:
    static std::string folder() {
        std::error_code ec;
        return std::filesystem::current_path(ec).string();
    }
    std::string before_;
};

// CTest runs a program's tests in shards (GTEST_TOTAL_SHARDS and
// GTEST_SHARD_INDEX): gtest has chosen this shard's tests by the time the
// program starts them, and a child process a test starts (a copy of this
// program with one test's filter) must run that test, not a shard of it.
class ShardsOfThisProcessOnly : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        ::unsetenv("GTEST_TOTAL_SHARDS");
        ::unsetenv("GTEST_SHARD_INDEX");
    }
};

const bool thread_check = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ShardsOfThisProcessOnly);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ThreadMarkCheck);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FolderCheck);
    return true;
}();

} // namespace

// The program's own definition comes first in the dynamic lookup, before
// the sanitizer runtime's and the C library's: every thread started by the
// program, its static libraries, the C++ library or SDL passes here and goes
// on to the next definition, so the sanitizers still see it.
extern "C" __attribute__((visibility("default"))) int pthread_create(
    pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    static const CreateFn next = reinterpret_cast<CreateFn>(::dlsym(RTLD_NEXT, "pthread_create"));
    threads_started.fetch_add(1);
    return next(thread, attr, start, arg);
}
