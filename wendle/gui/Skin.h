// The layer's skins. So far the language skin answers fonts and images from
// what was registered with it in memory (the skin files and their resource
// manifests are read by a later part of the layer); until a language skin
// is installed there is none (skin() is null).
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "t/math/Vector2.h"
#include "wendle/PathManager.h"

namespace Velk {
class Font;
class Image;
} // namespace Velk

namespace tavik::wendle {

struct ParticleInfo;

class Skin {
public:
    virtual ~Skin();

    // The font that the skin's resources hold under the id, or an empty
    // pointer (no error).
    virtual std::shared_ptr<Velk::Font> resource_font(const std::string& id);
    // The wide text of a skin path ("root/delimiter/@text"); empty until the
    // skin files are read.
    virtual std::wstring text(const std::string& path);

    // The image of a skin path; raises "Image resource not found: %s" with
    // the path when there is none.
    virtual std::shared_ptr<Velk::Image> image(const std::string& path);
    // The image of a skin path, or an empty pointer. With `load` clear, only
    // an image that is loaded already is returned.
    virtual std::shared_ptr<Velk::Image> image_ptr(const std::string& path, bool load = true);
    // The image of a resource id, or an empty pointer for an unknown id.
    virtual std::shared_ptr<Velk::Image> resource_image(const std::string& id);

    // The point of the path's "position"; (0, 0) when the skin has none.
    virtual math::Point2<int> position(const std::string& path);
    // The number the path holds under the name; the default when none.
    virtual float value(const std::string& path, const std::string& name, float default_value = 0);
    // The particle description of a skin path, or null when there is none.
    // So far the skin holds both the language and the common descriptions.
    std::shared_ptr<const ParticleInfo> particle_info(const std::string& path);

    // Registers images kept in memory: by skin path and by resource id.
    void add_image(const std::string& path, std::shared_ptr<Velk::Image> image);
    void add_resource_image(const std::string& id, std::shared_ptr<Velk::Image> image);
    // Registers a path's position and its named numbers.
    void add_position(const std::string& path, const math::Point2<int>& position);
    void add_value(const std::string& path, const std::string& name, float value);
    // Registers a particle description under a skin path.
    void add_particle_info(const std::string& path, std::shared_ptr<const ParticleInfo> info);

private:
    std::mutex lock_;
    std::map<std::string, std::shared_ptr<Velk::Image>> images_;
    std::map<std::string, std::shared_ptr<Velk::Image>> resource_images_;
    std::map<std::string, math::Point2<int>> positions_;
    std::map<std::string, float> values_;
    std::map<std::string, std::shared_ptr<const ParticleInfo>> particles_;
};

// The process-wide language skin, or null.
Skin* skin();
// Installs the language skin (null removes it); the previous one is deleted.
void set_language_skin(std::unique_ptr<Skin> skin);

} // namespace tavik::wendle
