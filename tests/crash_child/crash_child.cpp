// A small program that installs the crash handler without an application and
// faults as its argument asks: null, abort, recurse, throw, params, threads,
// fpe; appfault makes an application whose crash information faults again.
#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "t/math/Vector3.h"
#include "velk/app/VelkAppBase.h"
#include "velk/crash/CrashHandler.h"

__attribute__((noinline, no_sanitize("undefined", "address"))) void crash_null_write() {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 0;
}

__attribute__((noinline)) void crash_abort() { std::abort(); }

volatile int g_depth = 0;
volatile bool g_forever = true;
__attribute__((noinline)) int crash_recurse(int n) {
    volatile char pad[256];
    pad[0] = char(n);
    g_depth = n;
    if (!g_forever)
        return pad[0];
    return crash_recurse(n + 1) + pad[0];
}

__attribute__((noinline)) void crash_throw() { throw std::runtime_error("boom"); }

// Not optimised in any build type: its parameters stay in its frame, where
// the helper reads their values.
__attribute__((noinline, optimize("O0"), no_sanitize("undefined", "address"))) void crash_params(
    int* p, tavik::math::Vector3<float> v) {
    volatile int* volatile nowhere = nullptr;
    *nowhere = *p + int(v.x);
}

__attribute__((noinline, no_sanitize("undefined"))) int crash_divide(int a, int b) { return a / b; }

namespace {

pthread_barrier_t g_barrier;

void faulting_thread() {
    Velk::PrepareThreadForCrashes();
    pthread_barrier_wait(&g_barrier);
    crash_null_write();
}

// Its part of a crash report faults in turn.
class FaultingApp : public Velk::VelkAppBase {
public:
    FaultingApp() {
        mProductName = "Faulting";
        mNoCommandLine = true;
    }
    std::string AppendCrashInformation(std::string&) override {
        crash_null_write();
        return "never";
    }
};

} // namespace

int main(int argc, char** argv) {
    Velk::install_crash_handler();
    const char* mode = argc > 1 ? argv[1] : "null";
    if (!std::strcmp(mode, "null")) {
        crash_null_write();
    } else if (!std::strcmp(mode, "abort")) {
        crash_abort();
    } else if (!std::strcmp(mode, "recurse")) {
        return crash_recurse(0);
    } else if (!std::strcmp(mode, "throw")) {
        crash_throw();
    } else if (!std::strcmp(mode, "params")) {
        int value = 42;
        crash_params(&value, tavik::math::Vector3<float>(1, 2, 3));
    } else if (!std::strcmp(mode, "fpe")) {
        volatile int zero = 0;
        return crash_divide(1, zero);
    } else if (!std::strcmp(mode, "appfault")) {
        FaultingApp app;
        crash_abort();
    } else if (!std::strcmp(mode, "threads")) {
        pthread_barrier_init(&g_barrier, nullptr, 2);
        std::thread a(faulting_thread), b(faulting_thread);
        a.join();
        b.join();
    }
    return 0;
}
