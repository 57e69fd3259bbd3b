// What loading a scene needs from its surroundings (pictures by name and the
// path to open for a path), and the process-wide cache that shares a
// texture picture between every scene holding it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace Velk {
class Image;
}

namespace tavik {
class Logger;
}

namespace tavik::wendle::a3d {

class Animation;

class AnimationLoaderBase {
public:
    virtual ~AnimationLoaderBase() = default;
    // The picture of that name; empty when there is none.
    virtual std::shared_ptr<Velk::Image> load_image(const std::string& name) = 0;
    // The path to open for a path.
    virtual std::string resolve_path(const std::string& path) = 0;
};

// Pictures from the application's resources; paths mapped by its resource
// manager (unchanged without one).
class DefaultAnimationLoader : public AnimationLoaderBase {
public:
    std::shared_ptr<Velk::Image> load_image(const std::string& name) override;
    std::string resolve_path(const std::string& path) override;
};

// Report modes for a missing picture.
inline constexpr int kReportLog = 0;
inline constexpr int kReportBox = 1;
inline constexpr int kReportNone = 2;

class TextureImageCache {
public:
    // The picture of the name (its extension dropped) in the folder, loaded
    // once while anyone holds it. Names and folders are looked up with "\"
    // as "/" and ASCII letters lowered. A missing picture gives empty and is
    // reported by the mode: 0 a line on "animationA3d", 1 a message box,
    // anything else nothing.
    static std::shared_ptr<Velk::Image> get_image(const std::string& name, const std::string& folder,
                                                  AnimationLoaderBase& loader, int report_mode);
    static void clear();
};

// The log channel "animationA3d".
Logger& animation_log();

// Reads the scene at the path with its textures and sound list into a new
// scene, then moves it into `animation`: false (the animation untouched)
// when no file opens there; read errors raise io::Failure or FactoryExc and
// leave the animation as it was.
bool load_animation(Animation& animation, const std::string& path, int report_mode,
                    AnimationLoaderBase& loader);

// "\" as "/" and ASCII letters lowered.
std::string normalised_path(const std::string& path);

} // namespace tavik::wendle::a3d
