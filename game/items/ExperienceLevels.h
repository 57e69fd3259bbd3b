// The experience needed for each level, from "exp_levels" of the skills
// document, and the conversions between total experience and level. Beyond
// the table the last step repeats.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace tavik::quorvanel {

class ExperienceLevels {
public:
    ExperienceLevels();

    // Fills the cumulative thresholds from the skills document: every child
    // of "exp_levels" with an attribute "l" adds its value (decimal, 0 when
    // no number) to the running total.
    void load();
    // Level of a total experience: the first index whose threshold is above
    // it; beyond the table, n + (e - t[n-1]) / s with the last step s (n when
    // s is 0).
    int32_t level_for(int32_t experience) const;
    // Total experience at which a level begins: 0 for levels up to 0;
    // beyond the table t[n-1] + (L - n) * s.
    int32_t threshold_for(int32_t level) const;

    const std::vector<int32_t>& thresholds() const { return thresholds_; }
    void set_thresholds(std::vector<int32_t> thresholds) { thresholds_ = std::move(thresholds); }

private:
    // The last step: t[n-1] - t[n-2], or t[0] for one level.
    int64_t last_step() const;

    std::vector<int32_t> thresholds_;
};

} // namespace tavik::quorvanel
