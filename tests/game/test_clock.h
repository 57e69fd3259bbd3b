// A clock source for the stopwatches whose milliseconds the test moves.
#pragma once
#include <atomic>
#include <cstdint>

#include "t/Clock.h"

namespace qv_test {

// Counter ticks of one millisecond, moved by the test; read by the
// program's own threads as well (the sound manager's profile clock).
class TestClock : public tavik::ClockSource {
public:
    bool counter(int64_t& value) override {
        value = ms;
        return true;
    }
    bool frequency(int64_t& value) override {
        value = 1000;
        return true;
    }
    uint32_t tick_count() override { return static_cast<uint32_t>(ms); }
    std::atomic<int64_t> ms{1000000};
};

} // namespace qv_test
