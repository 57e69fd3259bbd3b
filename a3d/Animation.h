// A 3D animation scene read from an ".a3d" file. Here the scene holds no
// objects and no file is read yet: create_animation gives an empty pointer
// and load_animation_file false for every path.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace tavik::wendle::a3d {

// A bounding rectangle of an animation at a time.
struct Bounds {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
};

class Animation {
public:
    virtual ~Animation() = default;
    // The bounding rectangle at a time; all 0 while the scene holds nothing.
    Bounds dimensions(float) const { return {}; }
    // The size of the animation record plus the estimate of its objects.
    int32_t memory_size() const { return 272; }
};

// A new animation read from the file with the default loader; empty when the
// file cannot be read.
std::shared_ptr<Animation> create_animation(const std::string& path, int32_t flags);
// Reads the file again into the animation; false when it cannot be read.
bool load_animation_file(Animation& animation, const std::string& path, int32_t flags);

} // namespace tavik::wendle::a3d
