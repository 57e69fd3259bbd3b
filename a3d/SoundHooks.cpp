/*
 * Forwards each sound call to the matching function in one process-wide table, and gives a fixed
 * neutral answer where that entry is empty. Entries are tested one by one, so a partly filled
 * table works.
 */
#include "a3d/SoundHooks.h"

namespace tavik::wendle::a3d {

namespace {
// Built at the first call, so it exists even when another file's static initialisation gets here
// first.
SoundHooks& hooks() {
    static SoundHooks installed;
    return installed;
}
} // namespace

// Replaces the whole table; entries left empty in h are not kept from the old one.
void set_sound_hooks(SoundHooks h) {
    hooks() = std::move(h);
}

namespace sound {

SoundHandle request(const std::string& path) {
    return hooks().request ? hooks().request(path) : SoundHandle{};
}
int32_t play(int32_t id, bool loop) {
    return hooks().play ? hooks().play(id, loop) : 0;
}
void stop(int32_t play_id) {
    if (hooks().stop)
        hooks().stop(play_id);
}
void fade_in(int32_t play_id, double speed) {
    if (hooks().fade_in)
        hooks().fade_in(play_id, speed);
}
void fade_out(int32_t play_id, double speed) {
    if (hooks().fade_out)
        hooks().fade_out(play_id, speed);
}
void set_position(int32_t play_id, double seconds) {
    if (hooks().set_position)
        hooks().set_position(play_id, seconds);
}
double length(int32_t id) {
    return hooks().length ? hooks().length(id) : 0.0;
}

} // namespace sound
} // namespace tavik::wendle::a3d
