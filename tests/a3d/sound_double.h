// A recording stand-in for the sound services of the scenes.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "a3d/SoundHooks.h"

namespace a3d_test {

// The constructor installs hooks that capture this, and the destructor puts empty hooks in their
// place, so the object has to stay where it was built and outlive the sound calls under test. A
// second one alive at the same time takes the hooks over.
struct SoundDouble {
    struct Call {
        std::string what;
        int32_t id;
        double value;
        friend bool operator==(const Call&, const Call&) = default;
    };

    SoundDouble() {
        tavik::wendle::a3d::SoundHooks h;
        h.request = [this](const std::string& path) {
            requests.push_back(path);
            tavik::wendle::a3d::SoundHandle handle;
            // The id is the request's one-based place in requests, and unanswered paths use up a
            // number too: if the first path is in missing, the second gets 2.
            if (!missing.count(path))
                handle.id = static_cast<int32_t>(requests.size());
            return handle;
        };
        h.play = [this](int32_t id, bool loop) {
            calls.push_back({"play", id, loop ? 1.0 : 0.0});
            // Offset from the request id so the two cannot be mixed up: playing 2 returns 102.
            return 100 + id;
        };
        h.stop = [this](int32_t id) { calls.push_back({"stop", id, 0}); };
        h.fade_in = [this](int32_t id, double speed) { calls.push_back({"fade_in", id, speed}); };
        h.fade_out = [this](int32_t id, double speed) { calls.push_back({"fade_out", id, speed}); };
        h.set_position = [this](int32_t id, double s) { calls.push_back({"position", id, s}); };
        // Read at the time of the call, so a test may change length after construction.
        h.length = [this](int32_t) { return length; };
        tavik::wendle::a3d::set_sound_hooks(h);
    }
    ~SoundDouble() { tavik::wendle::a3d::set_sound_hooks({}); }

    std::vector<std::string> requests;
    std::set<std::string> missing; // requests answered with -1
    std::vector<Call> calls;
    double length = 1.0;
};

} // namespace a3d_test
