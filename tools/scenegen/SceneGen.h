// The scene tool: an XML description of a 3D scene becomes an ".a3d" file
// (stream header, lengths recorded) and, when it lists sounds, the ".snd"
// beside it. The library also writes the records at older versions, for the
// fixtures of the readers' tests.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "a3d/Animation.h"

namespace scenegen {

// "FILE:LINE: message".
class SceneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Scene {
    std::shared_ptr<tavik::wendle::a3d::Animation> animation;
    bool has_sounds = false;
};

// The scene of a description; `file` names it in messages.
Scene parse(const std::string& text, const std::string& file);

// The bytes of the scene file and of its sound list.
std::string scene_file_bytes(const tavik::wendle::a3d::Animation& animation, int version = 7,
                             int object_version = 7);
std::string sound_list_bytes(const tavik::wendle::a3d::Animation& animation, int version = 3);

// scenegen IN.scene.xml OUT.a3d: writes OUT.a3d and, with sounds, OUT.snd;
// nothing on an error, which `message` then holds. Answers the exit status.
int Run(const std::vector<std::string>& args, std::string& message);

} // namespace scenegen
