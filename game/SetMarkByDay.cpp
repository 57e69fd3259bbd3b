/*
 * Has no marks to apply: apply ignores the game and day.
 */
#include "game/SetMarkByDay.h"

namespace tavik::quorvanel {

SetMarkByDay::SetMarkByDay() = default;
SetMarkByDay::~SetMarkByDay() = default;

void SetMarkByDay::apply(Game&, int) const {}

} // namespace tavik::quorvanel
