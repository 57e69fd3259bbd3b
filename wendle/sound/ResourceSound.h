// The layer's resource handles: sounds ("tavik::wendle::sound") and 3D
// animations ("a3d::animation"), with their loaders and getters.
//
// A sound handle holds the id of the sound service (-1 when the file cannot
// be loaded) and never reloads; an animation handle with the reload flag on
// reads a changed file again into the same animation object.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "src/resources/Resource.h"

namespace tavik::resources {
class ResourceManager;
}

namespace tavik::wendle {

namespace a3d {
class Animation;
}

// One sound id of the sound service; deleting it gives the use back.
class Sound {
public:
    Sound() = default;
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;
    int32_t id = -1;
};

class ResourceSound : public resources::Resource {
public:
    static const char* type() { return "tavik::wendle::sound"; }
    ResourceSound(const std::string& name, const std::string& options);

    uint32_t memory_size() const override;
    bool is_empty() const override { return !sound || sound->id == -1; }
    bool is_in_use() const override { return !sound || sound.use_count() > 1; }

    std::shared_ptr<Sound> sound;
};

class ResourceA3d : public resources::Resource {
public:
    static const char* type() { return "a3d::animation"; }
    ResourceA3d(const std::string& name, const std::string& options);
    ~ResourceA3d() override;

    uint32_t memory_size() const override;
    bool is_empty() const override { return !animation; }
    bool is_in_use() const override { return animation && animation.use_count() > 1; }
    void check_reload() override { file_watch.check(); }

    std::shared_ptr<a3d::Animation> animation;
    resources::FileWatch file_watch;
};

class ResourceSoundLoader : public resources::ResourceLoader {
public:
    std::shared_ptr<resources::Resource> load(const std::string& name,
                                              const std::string& options) override;
};
class ResourceA3dLoader : public resources::ResourceLoader {
public:
    std::shared_ptr<resources::Resource> load(const std::string& name,
                                              const std::string& options) override;
};

// Registers the sound and animation loaders with a manager.
void register_resource_loaders(resources::ResourceManager& manager);

// The sound of the path; with create_placeholder, a sound that cannot be
// loaded gets its placeholder file written (the sound keeps id -1).
std::shared_ptr<Sound> get_sound_resource(const std::string& path, bool create_placeholder);
std::shared_ptr<a3d::Animation> get_a3d_animation(const std::string& path);

} // namespace tavik::wendle
