/*
 * Supplies an arriver whose steps are empty, so calling them changes nothing.
 */
#include "game/BugArriver.h"

namespace tavik::quorvanel {

BugArriver::BugArriver() = default;
BugArriver::~BugArriver() = default;

void BugArriver::load(Farm*) {}

void BugArriver::update(float) {}

void BugArriver::reset_delays() {}

} // namespace tavik::quorvanel
