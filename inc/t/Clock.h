// The profiling clock and the stopwatch.
//
// The stopwatch counts performance-counter ticks (milliseconds of the tick
// count when the counter is missing). The profiling clock prefers the
// processor's time-stamp counter, one cheap read, at the frequency its
// calibration measured against the performance counter; where the counter
// cannot be read or kept to one processor for the measurement, it reads the
// performance counter as well.
#pragma once
#include <cstdint>

namespace tavik {

// Probes the time-stamp counter and measures its frequency (flag 2) for the
// profiling clock, the calling thread kept to the processor meanwhile (left
// where it is when the index is negative). Runs once, on the first use of the
// profiling clock, with processor 0; where the thread cannot be kept there,
// the counter is not usable. The measurement is of the clock source installed
// at the time (the system's when none): it serves only while that source is
// installed.
void calibrate_clock(int processor, uint32_t flags);

// The profiling clock's raw reading and its counts per second.
uint64_t profile_clock_now();
uint64_t profile_clock_frequency();
// Ticks of the profiling clock as whole milliseconds.
uint64_t profile_ticks_to_ms(uint64_t ticks);

// The stopwatch's counter: the performance counter, or the tick count in
// milliseconds when the counter is missing; and its counts per second (1000
// without a counter).
int64_t read_performance_counter();
int64_t performance_frequency();

// Counter ticks as whole milliseconds at the given frequency, without the
// overflow of ticks * 1000.
uint64_t ticks_to_ms(uint64_t ticks, uint64_t frequency);

// Profiling timer: counts profiling-clock ticks from its start.
class ProfileClock {
public:
    ProfileClock() = default;
    uint64_t reading() const { return stopped_ ? frozen_ : profile_clock_now() - start_; }
    uint64_t elapsed_ms() const { return profile_ticks_to_ms(reading()); }

private:
    uint64_t start_ = 0;
    uint64_t frozen_ = 0;
    bool stopped_ = false;
};

// The process-wide profiling timer (start 0, never stopped).
ProfileClock& global_profile_clock();

// Stopwatch over the performance counter; runs from its construction.
class Stopwatch {
public:
    Stopwatch();

    // Makes the stopwatch read `ticks` from now on; running or stopped stays.
    void restart(int64_t ticks = 0);
    void stop();
    void resume();
    bool stopped() const { return stopped_; }
    // Counter ticks elapsed (the stored value while stopped).
    int64_t elapsed_ticks() const;
    uint64_t elapsed_ms() const;

private:
    int64_t start_;
    int64_t frozen_ = 0;
    bool stopped_ = false;
};

// Replaces the system's counters, for tests. A source stays installed until
// set_clock_source(nullptr); the caller keeps it alive meanwhile.
class ClockSource {
public:
    virtual ~ClockSource() = default;
    // False when there is no performance counter.
    virtual bool counter(int64_t& value) = 0;
    virtual bool frequency(int64_t& value) = 0;
    virtual uint32_t tick_count() = 0;
    // False when there is no time-stamp counter to read.
    virtual bool time_stamp(uint64_t& value) {
        (void)value;
        return false;
    }
};
void set_clock_source(ClockSource* source);

} // namespace tavik
