// The layer's looks database. Controls, screens and effects find their
// positions, sizes, colours, flags, numbers, file paths, images, fonts,
// animations and texts under a skin path (root/main_menu/play) by asking a
// skin, which combines:
//   1. its skin file, read once into a table of attribute values keyed
//      "path/@attribute" (the document root's own attributes get keys that
//      begin with "/", so ordinary paths never find them);
//   2. a property tree (language or common): a value found there wins, and a
//      value read from the skin file is copied into it on first read so that
//      live edits change it;
//   3. the framework resource manager: images and fonts by resource id;
//   4. the language texts.
// Besides values a skin caches images, fonts, 3D animations and frame
// animation data by file path, so that every control showing one file shares
// one object. Four process-wide recursive locks guard the caches so loading
// threads may fetch images, animations and animation data; everything else
// is main-thread only.
//
// Bad skin files never stop construction: reading stops at the first error
// and keeps what was read; a missing file gives an empty table. Numbers parse
// in the C locale.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>

#include "t/math/Vector2.h"
#include "t/TextParameters.h"
#include "velk/graphics/Color.h"
#include "wendle/config/PathManager.h" // the module's language_id and set_language_id

namespace Velk {
class Font;
class Image;
class MemoryImage;
class ResourceManager;
} // namespace Velk

namespace tavik::wendle {

namespace a3d {
class Animation;
class AnimationRender;
} // namespace a3d

class AnimationData;
class LanguageText;
struct ParticleInfo;

// ---- settings of the skin module (set at start-up before skins exist)
void set_language_skin_file(const std::string& file);
const std::string& language_skin_file();
void set_common_skin_file(const std::string& file);
const std::string& common_skin_file();
void set_language_texts_file(const std::string& file);
const std::string& language_texts_file();
// "properties/resources.xml" until set.
void set_resource_manifest(const std::string& file);
const std::string& resource_manifest();
// Empty: the first manifest's localized name is used.
void set_language_resource_manifest(const std::string& file);
const std::string& language_resource_manifest();
// Stored with a trailing "/" ("\" becomes "/"); "data/" until set.
void set_data_folder(const std::string& folder);
const std::string& data_folder();
void set_screen_size(int width, int height);
math::Dimensions2<int> screen_size();
// Groups are never loaded whole; images and fonts load one by one.
void set_lazy_resources(bool lazy);
bool lazy_resources();

// folder + base name + "_" + language + extension, split at the last "/" or
// "\" and at the file name's last ".".
std::string localized_file_name(const std::string& path, const std::string& language);
// The text before (after) the last "/@"; the whole text (empty) without one.
std::string element_path(const std::string& full_path);
std::string attribute_name(const std::string& full_path);

class Skin {
public:
    // The language skin: parses the resource manifests, then the skin file.
    Skin(Velk::ResourceManager* resource_manager, const std::string& skin_file,
         const std::string& language);
    // Without the manifests; `common` binds it to the common property tree.
    Skin(Velk::ResourceManager* resource_manager, const std::string& skin_file,
         const std::string& language, bool common);
    ~Skin();
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    bool is_common() const { return common_; }

    // ---- typed values (property tree first, then the skin file)
    math::Point2<int> position(const std::string& path);
    math::Dimensions2<int> dimensions(const std::string& path);
    math::Vector2<int> offset(const std::string& path);
    Velk::Color color(const std::string& path);
    std::string string_value(const std::string& path, const std::string& attribute,
                             const std::string& fallback);
    bool bool_value(const std::string& path, const std::string& attribute, bool fallback);
    // Raise "Attempt to read incorrect value of parameter ..." when the text
    // is no number and there is no default.
    float float_variator(const std::string& path, const std::string& attribute);
    float float_variator(const std::string& path, const std::string& attribute, float fallback);
    // The float truncated toward zero; NaN gives 0, beyond int32 saturates.
    int int_variator(const std::string& path, const std::string& attribute);
    int int_variator(const std::string& path, const std::string& attribute, int fallback);
    // The particle settings of the file the "psi" attribute names (below the
    // data folder), with the speed, gravity, radial and tangential ranges
    // divided by 100; all 0 without a file.
    ParticleInfo particles(const std::string& path);
    // data_folder + the "path" attribute with the parameters applied.
    std::string path_value(const std::string& path,
                           const std::map<std::string, std::string>& parameters = {});
    // The image of the "path" attribute; null when it is empty.
    std::shared_ptr<Velk::Image> image_at(const std::string& path,
                                          const std::map<std::string, std::string>& parameters,
                                          bool no_cache = false);
    std::shared_ptr<Velk::Image> image_at(const std::string& path, bool no_cache = false);
    // Always a new render; it holds the "path" attribute's animation if any.
    std::shared_ptr<a3d::AnimationRender> a3d_animation(
        const std::string& path, const std::map<std::string, std::string>& parameters = {});
    // The font of the "id" attribute; null when empty, raises when missing.
    std::shared_ptr<Velk::Font> font_at(const std::string& path);

    // Whether path/@attribute exists in the property tree or the skin file
    // (then it is copied into the tree). Raises for a path without "@".
    bool value_exist(const std::string& full_path);
    bool value_exist(const std::string& path, const std::string& attribute);
    bool string_if_exist(const std::string& path, const std::string& attribute, std::string& out);
    // The skin file's own text, UTF-8.
    std::string skin_value(const std::string& path, const std::string& attribute,
                           const std::string& fallback) const;

    // ---- images, fonts and animations by file path (cached)
    std::shared_ptr<Velk::Image> get_image(const std::string& file, bool no_cache = false);
    std::shared_ptr<Velk::Image> image_ptr(const std::string& file, bool no_cache = false);
    std::shared_ptr<a3d::Animation> get_a3d_animation(const std::string& file,
                                                      bool no_cache = false);
    // "\" becomes "/" and ASCII letters are lowered; only fonts are cached.
    std::shared_ptr<Velk::Font> get_font(const std::string& file, bool no_cache = false);
    void collect_resource_fonts();
    std::shared_ptr<AnimationData> animation_data(const std::string& file, bool no_cache = false);
    std::shared_ptr<AnimationData> animation_data(const std::shared_ptr<Velk::MemoryImage>& image,
                                                  bool no_cache = false);
    std::shared_ptr<AnimationData> animation_data(const std::string& file,
                                                  const math::Point2<int>& size,
                                                  const math::Point2<int>& grid,
                                                  bool no_cache = false);
    void clear_image_cache();
    // Every image the resource manager holds loaded enters the image cache
    // under its id, with "\\" turned into "/" and ASCII letters lower-cased.
    void cache_loaded_images();
    void clear_font_cache();
    void clear_a3d_animation_cache();

    // ---- resources by id
    std::shared_ptr<Velk::Image> resource_image(const std::string& id);
    std::shared_ptr<Velk::Font> resource_font(const std::string& id);
    // Raise "Image resource not found: <id>" ("Font resource ...").
    std::shared_ptr<Velk::Image> image(const std::string& id);
    std::shared_ptr<Velk::Font> font(const std::string& id);
    // Raises the manager's error text when the group fails to load.
    void load_resources(const std::string& group);
    void unload_resources(const std::string& group);

    // ---- texts
    // The text at the path; a missing one gives the path itself.
    std::wstring text(const std::string& path);
    std::wstring text_with_parameters(const std::string& path, const TextParameters& parameters);
    bool text_exists(const std::string& path);
    bool text_exists(const std::string& path, const std::string& attribute);
    void set_text(const std::string& path, const std::wstring& text);
    void remove_text(const std::string& path);
    void remove_text(const std::string& path, const std::string& attribute);
    void save_texts();
    void freeze_texts();

private:
    void read_skin_file(const std::string& file);
    float float_variator_(const std::string& path, const std::string& attribute, bool has_default,
                          float fallback);

    bool common_;
    bool texts_frozen_ = false;
    std::map<std::string, std::wstring> values_;
    std::string language_;
    Velk::ResourceManager* resource_manager_;
    std::map<std::string, std::shared_ptr<Velk::Image>> image_cache_;
    std::map<std::string, std::shared_ptr<AnimationData>> animation_data_cache_;
    std::map<std::string, std::shared_ptr<a3d::Animation>> a3d_cache_;
    std::map<std::string, std::shared_ptr<Velk::Font>> font_cache_;
};

// ---- the two process-wide skins
void create_skin(Velk::ResourceManager* resource_manager);
void create_common_skin(Velk::ResourceManager* resource_manager);
void load_skin(Velk::ResourceManager* resource_manager, const std::string& group);
void load_common_skin(Velk::ResourceManager* resource_manager, const std::string& group);
void destroy_skin();
void destroy_common_skin();
// Null before creation and after destruction.
Skin* skin();
Skin* common_skin();
// The text store bound when the language skin was created; null before.
std::shared_ptr<LanguageText> skin_texts();

} // namespace tavik::wendle
