// A scripted clock for the tests: installed for its lifetime.
#pragma once
#include <cstdint>

#include "t/Clock.h"

struct ScriptedClock : tavik::ClockSource {
    bool available = true;
    int64_t now = 1;
    int64_t step = 0; // added after every counter reading
    int64_t freq = 1000000000;
    uint32_t ticks = 0;
    bool has_time_stamp = false;
    uint64_t stamp = 0;
    uint64_t stamp_step = 0; // added after every time-stamp reading

    ScriptedClock() { tavik::set_clock_source(this); }
    ~ScriptedClock() override { tavik::set_clock_source(nullptr); }

    bool counter(int64_t& value) override {
        if (!available)
            return false;
        value = now;
        now += step;
        return true;
    }
    bool frequency(int64_t& value) override {
        value = freq;
        return available;
    }
    uint32_t tick_count() override { return ticks; }
    bool time_stamp(uint64_t& value) override {
        if (!has_time_stamp)
            return false;
        value = stamp;
        stamp += stamp_step;
        return true;
    }
};
