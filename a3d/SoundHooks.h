// The sound services the scenes use, installed by the application layer (the
// sound resources and the sound service live above the scenes). Without
// hooks a request gives id -1, a play gives 0 and the rest do nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tavik::wendle::a3d {

// A loaded sound: its id, and whatever keeps it loaded while held.
struct SoundHandle {
    int32_t id = -1;
    std::shared_ptr<void> keeper;
};

struct SoundHooks {
    // The sound of a path (without extension), failures reported.
    std::function<SoundHandle(const std::string& path)> request;
    // Starts a sound; answers the play id.
    std::function<int32_t(int32_t id, bool loop)> play;
    std::function<void(int32_t play_id)> stop;
    std::function<void(int32_t play_id, double speed)> fade_in;
    std::function<void(int32_t play_id, double speed)> fade_out;
    std::function<void(int32_t play_id, double seconds)> set_position;
    // Length of a sound in seconds.
    std::function<double(int32_t id)> length;
};

// Installed once, before any loader thread starts; an empty table removes
// them.
void set_sound_hooks(SoundHooks hooks);

namespace sound {
SoundHandle request(const std::string& path);
int32_t play(int32_t id, bool loop);
void stop(int32_t play_id);
void fade_in(int32_t play_id, double speed);
void fade_out(int32_t play_id, double speed);
void set_position(int32_t play_id, double seconds);
double length(int32_t id);
} // namespace sound

} // namespace tavik::wendle::a3d
