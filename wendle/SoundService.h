// The layer's sound service: sound effects played by path. Until the sound
// manager is attached nothing is loaded: play_sound writes an information
// entry naming the path and the create flag and returns 0 (nothing plays);
// stop_sound writes one naming the id and stops nothing.
#pragma once
#include <string>

namespace tavik::wendle {

// Plays the sound of the path (no extension) once, or looping. With create
// set, a missing sound file is first written as a silent placeholder.
// Returns the play id, or 0 when the sound cannot be loaded.
int play_sound(const std::string& path, bool looping = false, bool create = false);
// Stops a playing sound by its play id and forgets it; an unknown id does
// nothing.
void stop_sound(int id);

} // namespace tavik::wendle
