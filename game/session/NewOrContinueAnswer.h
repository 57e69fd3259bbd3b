// The player's answer to the question whether to go on with a saved game.
#pragma once

namespace tavik::quorvanel {

enum class NewOrContinueAnswer {
    new_game,   // start anew over the saved game
    saved_game, // go on with the saved game
    nothing,    // go back without a game
};

} // namespace tavik::quorvanel
