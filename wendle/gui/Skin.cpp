/*
 * Keeps the current language skin and answers lookups by string key from maps filled through the
 * add functions. A lookup that finds nothing gives an empty pointer, a zero point or the caller's
 * default, while image() raises instead. The maps are read and written under lock_ and results are
 * copied out while it is held, so an image stays alive in the caller's hands even after its entry
 * is replaced.
 */
#include "wendle/gui/Skin.h"

#include <cstdio>

#include "t/Raise.h"
#include "wendle/gui/StaticParticles.h"

namespace tavik::wendle {

namespace {

// Built on first use, so it can be reached during static initialisation; the pointer inside starts
// null.
std::unique_ptr<Skin>& language_skin() {
    static std::unique_ptr<Skin> instance;
    return instance;
}

} // namespace

Skin::~Skin() = default;

std::shared_ptr<Velk::Font> Skin::resource_font(const std::string&) {
    return nullptr;
}

std::wstring Skin::text(const std::string&) {
    return {};
}

std::shared_ptr<Velk::Image> Skin::image(const std::string& path) {
    // lock_ must not be held here: image_ptr takes it itself, and locking a std::mutex twice on
    // one thread is undefined.
    std::shared_ptr<Velk::Image> found = image_ptr(path);
    if (!found) {
        char text[1024];
        // A path too long for the buffer is cut off; the text still ends in a zero.
        std::snprintf(text, sizeof text, "Image resource not found: %s", path.c_str());
        tavik::throw_runtime_error(TAVIK_SITE("tavik::wendle::Skin::image"), text);
    }
    return found;
}

std::shared_ptr<Velk::Image> Skin::image_ptr(const std::string& path, bool) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = images_.find(path);
    return it == images_.end() ? nullptr : it->second;
}

std::shared_ptr<Velk::Image> Skin::resource_image(const std::string& id) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = resource_images_.find(id);
    return it == resource_images_.end() ? nullptr : it->second;
}

void Skin::add_image(const std::string& path, std::shared_ptr<Velk::Image> image) {
    std::lock_guard<std::mutex> guard(lock_);
    images_[path] = std::move(image);
}

void Skin::add_resource_image(const std::string& id, std::shared_ptr<Velk::Image> image) {
    std::lock_guard<std::mutex> guard(lock_);
    resource_images_[id] = std::move(image);
}

math::Point2<int> Skin::position(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = positions_.find(path);
    return it == positions_.end() ? math::Point2<int>() : it->second;
}

float Skin::value(const std::string& path, const std::string& name, float default_value) {
    std::lock_guard<std::mutex> guard(lock_);
    // Path and name form one key, so "root/button" with "width" is sought as "root/button/@width";
    // add_value must join them the same way.
    const auto it = values_.find(path + "/@" + name);
    return it == values_.end() ? default_value : it->second;
}

void Skin::add_position(const std::string& path, const math::Point2<int>& position) {
    std::lock_guard<std::mutex> guard(lock_);
    positions_[path] = position;
}

void Skin::add_value(const std::string& path, const std::string& name, float value) {
    std::lock_guard<std::mutex> guard(lock_);
    values_[path + "/@" + name] = value;
}

std::shared_ptr<const ParticleInfo> Skin::particle_info(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = particles_.find(path);
    return it == particles_.end() ? nullptr : it->second;
}

void Skin::add_particle_info(const std::string& path, std::shared_ptr<const ParticleInfo> info) {
    std::lock_guard<std::mutex> guard(lock_);
    particles_[path] = std::move(info);
}

Skin* skin() {
    return language_skin().get();
}

// A pointer taken earlier from skin() must not be used after this call.
void set_language_skin(std::unique_ptr<Skin> skin) {
    language_skin() = std::move(skin);
}

} // namespace tavik::wendle
