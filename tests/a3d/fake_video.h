// A video picture for the scene tests: it records the frames it is asked
// for and shows them at once, or keeps showing one frame while "decoding".
#pragma once
#include <string>
#include <vector>

#include "velk/video/VideoImage.h"

namespace a3d_test {

// A video that records the frames it is asked for.
class FakeVideo : public Velk::VideoImage {
public:
    FakeVideo(int frames, float frame_duration) : frames_(frames), frame_duration_(frame_duration) {}
    float GetDuration() override { return frames_ * frame_duration_; }
    float GetFrameDuration() override { return frame_duration_; }
    int GetFrameCount() override { return frames_; }
    int set_frame(int n) override {
        asked.push_back(n);
        if (stuck >= 0)
            return shown = stuck;
        return shown = n < frames_ ? n : frames_ - 1;
    }
    int set_frame_thread(int n) override { return set_frame(n); }
    void Open(const std::string&) override {}
    void Close() override {}
    std::vector<int> asked;
    int shown = -1;
    int stuck = -1; // the frame shown whatever is asked, when set

private:
    int frames_;
    float frame_duration_;
};

} // namespace a3d_test
