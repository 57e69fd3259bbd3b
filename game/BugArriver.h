// The bug waves of a farm's location: when each wave comes, which bugs it
// brings and where they arrive. So far an arriver without waves; reading the
// location's waves, stepping them and their record come with the waves.
#pragma once

namespace tavik::quorvanel {

class Farm;

class BugArriver {
public:
    BugArriver();
    ~BugArriver();

    // Reads the location's waves; there are none yet.
    void load(Farm* farm);
    // Steps the waves (none yet, so no bug arrives).
    void update(float dt);
    // Cuts the pauses before the waves to 0.
    void reset_delays();
    int wave_count() const { return 0; }
};

} // namespace tavik::quorvanel
