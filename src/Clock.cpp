#include "t/Clock.h"

#include <atomic>

#include "platform/system/clock.h"
#include "platform/system/system.h"

namespace tavik {
namespace {

std::atomic<ClockSource*> g_source{nullptr};

bool counter_now(int64_t& value) {
    if (ClockSource* source = g_source.load(std::memory_order_acquire))
        return source->counter(value);
    value = platform::performance_counter();
    return true;
}

bool counter_frequency(int64_t& value) {
    if (ClockSource* source = g_source.load(std::memory_order_acquire))
        return source->frequency(value);
    value = platform::performance_frequency();
    return value > 0;
}

uint32_t tick_now() {
    if (ClockSource* source = g_source.load(std::memory_order_acquire))
        return source->tick_count();
    return platform::tick_count();
}

// The system's counter frequency, read once; 0 when there is none. A test
// source is asked every time, since it can change between tests.
int64_t frequency_or_zero() {
    if (g_source.load(std::memory_order_acquire)) {
        int64_t f = 0;
        return counter_frequency(f) && f > 0 ? f : 0;
    }
    static const int64_t cached = [] {
        int64_t f = 0;
        return counter_frequency(f) && f > 0 ? f : int64_t{0};
    }();
    return cached;
}

// What the calibration found, for the clock source it measured.
struct Calibration {
    uint64_t frequency = 0;
    bool usable = false;
    ClockSource* source = nullptr;
};

Calibration& calibration() {
    static Calibration record;
    return record;
}

// The calibration runs once, on the first use of the profiling clock.
const Calibration& calibrated() {
    static const bool done = [] {
        calibrate_clock(0, 3);
        return true;
    }();
    (void)done;
    return calibration();
}

// One reading of the source's time-stamp counter (the system's when null,
// which the probe found usable).
bool read_time_stamp(ClockSource* source, uint64_t& value) {
    if (source)
        return source->time_stamp(value);
    value = platform::time_stamp();
    return true;
}

// The probe, and with flag 2 the frequency: 20 passes of 1000 counter
// readings between two time-stamp readings. A reading that fails, or a pass
// in which the counter did not move, makes the frequency 100000000.
void measure(Calibration& c, ClockSource* source, uint32_t flags) {
    uint64_t probe = 0;
    c.usable = source ? source->time_stamp(probe) : platform::time_stamp_usable();
    if (!(flags & 2))
        return;
    int64_t counts = 0;
    if (!c.usable || !counter_frequency(counts) || counts <= 0) {
        c.frequency = 100000000;
        return;
    }
    constexpr int kPasses = 20, kReads = 1000;
    unsigned __int128 sum = 0;
    for (int pass = 0; pass < kPasses; ++pass) {
        int64_t t0 = 0, t1 = 0;
        uint64_t s0 = 0, s1 = 0;
        bool read = counter_now(t0) && read_time_stamp(source, s0);
        for (int i = 0; read && i < kReads; ++i)
            read = counter_now(t1);
        if (!read || !read_time_stamp(source, s1) || t1 <= t0) {
            c.frequency = 100000000;
            return;
        }
        sum += static_cast<unsigned __int128>(s1 - s0) * static_cast<uint64_t>(counts) /
               static_cast<uint64_t>(t1 - t0);
    }
    c.frequency = static_cast<uint64_t>(sum / kPasses);
}

} // namespace

void calibrate_clock(int processor, uint32_t flags) {
    Calibration& c = calibration();
    c.usable = false;
    c.frequency = 0;
    c.source = g_source.load(std::memory_order_acquire);
    // Where the thread cannot be kept to the processor, nothing is measured
    // and the counter stays not usable.
    if (processor < 0)
        measure(c, c.source, flags);
    else
        platform::run_on_processor(processor, [&] { measure(c, c.source, flags); });
    // A counter that did not move in the measurement cannot time anything.
    if (flags & 2 && c.frequency == 0)
        c.usable = false;
}

uint64_t ticks_to_ms(uint64_t ticks, uint64_t frequency) {
    if (frequency == 0)
        return 0;
    return (ticks / frequency) * 1000 + (ticks % frequency) * 1000 / frequency;
}

uint64_t profile_clock_now() {
    const Calibration& c = calibrated();
    ClockSource* source = g_source.load(std::memory_order_acquire);
    if (uint64_t value = 0; c.usable && c.source == source && read_time_stamp(source, value))
        return value;
    int64_t value = 0;
    if (counter_now(value))
        return static_cast<uint64_t>(value);
    return tick_now();
}

uint64_t profile_clock_frequency() {
    const Calibration& c = calibrated();
    if (c.usable && c.source == g_source.load(std::memory_order_acquire))
        return c.frequency;
    const int64_t f = frequency_or_zero();
    return f > 0 ? static_cast<uint64_t>(f) : 1000;
}

uint64_t profile_ticks_to_ms(uint64_t ticks) {
    return ticks_to_ms(ticks, profile_clock_frequency());
}

int64_t read_performance_counter() {
    int64_t value = 0;
    if (counter_now(value))
        return value;
    return static_cast<int64_t>(tick_now());
}

int64_t performance_frequency() {
    const int64_t f = frequency_or_zero();
    return f > 0 ? f : 1000;
}

ProfileClock& global_profile_clock() {
    static ProfileClock clock;
    return clock;
}

void set_clock_source(ClockSource* source) {
    g_source.store(source, std::memory_order_release);
}

Stopwatch::Stopwatch() : start_(read_performance_counter()) {}

void Stopwatch::restart(int64_t ticks) {
    frozen_ = ticks;
    if (static_cast<uint64_t>(read_performance_counter()) > static_cast<uint64_t>(ticks))
        start_ = read_performance_counter() - ticks;
    else
        start_ = 0;
}

void Stopwatch::stop() {
    if (stopped_)
        return;
    stopped_ = true;
    frozen_ = read_performance_counter() - start_;
}

void Stopwatch::resume() {
    if (!stopped_)
        return;
    stopped_ = false;
    start_ = read_performance_counter() - frozen_;
}

int64_t Stopwatch::elapsed_ticks() const {
    return stopped_ ? frozen_ : read_performance_counter() - start_;
}

uint64_t Stopwatch::elapsed_ms() const {
    return ticks_to_ms(static_cast<uint64_t>(elapsed_ticks()),
                       static_cast<uint64_t>(performance_frequency()));
}

} // namespace tavik
