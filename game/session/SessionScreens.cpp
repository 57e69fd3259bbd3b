/*
 * Defines the virtual destructor, through which the session deletes the shell's implementation.
 */
#include "game/session/SessionScreens.h"

namespace tavik::quorvanel {

SessionScreens::~SessionScreens() = default;

} // namespace tavik::quorvanel
