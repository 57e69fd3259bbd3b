// A playback pass that consumes every input record and acts on none: tests
// override the few replays they watch.
#pragma once
#include "velk/app/SessionRecording.h"

namespace qv_test {

struct NullPlayer : Velk::RecordingPlayer {
    void ReplayMouseMove(int, int) override {}
    void ReplayMouseDown(int, int, int) override {}
    void ReplayMouseUp(int, int, int) override {}
    void ReplayActivation(bool) override {}
    void ReplayMinimised(bool) override {}
    void ReplayKeyDown(int) override {}
    void ReplayKeyUp(int) override {}
    void ReplayCharacter(wchar_t) override {}
    void ReplayClose() override {}
    void ReplayMouseEntered() override {}
    void ReplayMouseLeft(int, int) override {}
    void ReplayWheel(int) override {}
    void ReplayScreenState(const Velk::RecordedScreenState&) override {}
    void ReplayHover(int, int) override {}
    void ReplayMouseLeave() override {}
};

} // namespace qv_test
