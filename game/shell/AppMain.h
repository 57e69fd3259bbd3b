// The whole life of the program: the game's application made, configured,
// started and run until shutdown, then torn down in a fixed order. Answers
// the process's exit status: 0 after a normal run, 1 when no Direct3D device
// could be made or a fatal error ended the loop.
#pragma once
#include <string>

#include "platform/types.h"

namespace tavik::quorvanel {

int app_main(HINSTANCE instance);

// The paks the game ships ("xml.pak", "main.pak" in the program's `folder`),
// looked at before anything starts or is written: the message that tells the
// player which of them is missing, cannot be read or is damaged, and to
// reinstall the game; empty when both are whole.
std::string shipped_paks_problem(const std::string& folder);

// Removes the temporary files that writes cut short (a killed run, a power
// cut) left beside the player's files: the recordings, the options, the
// registry file, the profiles and their saved games. Run at start, once the
// user's folders are known.
void remove_stale_player_temporaries();

} // namespace tavik::quorvanel
