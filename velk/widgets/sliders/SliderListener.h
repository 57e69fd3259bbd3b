// What a slider reports: its value (0 to 1) after a drag step or a release.
#pragma once

namespace Velk {

class SliderListener {
public:
    virtual ~SliderListener() = default;
    virtual void SliderValue(int id, double value) = 0;
};

} // namespace Velk
