// The whole life of the program: the game's application made, configured,
// started and run until shutdown, then torn down in a fixed order. Answers
// the process's exit status: 0 after a normal run, 1 when no Direct3D device
// could be made or a fatal error ended the loop.
#pragma once
#include "platform/types.h"

namespace tavik::quorvanel {

int app_main(HINSTANCE instance);

// The instance handle kept by app_main.
HINSTANCE app_instance();

} // namespace tavik::quorvanel
