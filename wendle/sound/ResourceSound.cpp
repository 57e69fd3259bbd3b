/*
 * Ties sounds and 3D animations to the resource manager and lets animation scenes play sounds
 * through the sound service. A getter asks the manager by type and path, and the loader registered
 * for that type builds a handle whose constructor does the loading. Callers receive the shared
 * Sound or Animation from inside the handle, so what they hold can outlive it.
 */
#include "wendle/sound/ResourceSound.h"

#include "a3d/Animation.h"
#include "a3d/SoundHooks.h"
#include "src/resources/ResourceManager.h"
#include "velk/app/VelkAppBase.h"
#include "velk/resources/ResourceHandles.h"
#include "velk/sound/SoundManager.h"
#include "wendle/sound/SoundService.h"

namespace tavik::wendle {

Sound::~Sound() {
    // Runs when the last holder lets go, be it the resource handle or a scene's keeper. An id of
    // -1 is ignored there.
    unload_sound(id);
}

ResourceSound::ResourceSound(const std::string& resName, const std::string& resOptions)
    : Resource(resName, resOptions), sound(std::make_shared<Sound>()) {
    // Loads without a placeholder; get_sound_resource writes one afterwards if its caller wants
    // it.
    sound->id = load_sound(name, false);
}

uint32_t ResourceSound::memory_size() const {
    return sound && sound->id != -1 ? uint32_t(sound_data_size(sound->id)) : 0;
}

ResourceA3d::ResourceA3d(const std::string& resName, const std::string& resOptions)
    : Resource(resName, resOptions) {
    animation = a3d::create_animation(name, 2);
    // The flag is read once, here: an animation built while it is off stays unwatched even if it
    // is turned on later.
    if (animation && Velk::gResourceReloadEnabled.load()) {
        file_watch.set_path(name);
        file_watch.set_callback([this] { a3d::load_animation_file(*animation, name, 2); });
    }
}

ResourceA3d::~ResourceA3d() {
    // The callback captures this, so it is cleared before the object goes.
    file_watch.set_callback(nullptr);
}

uint32_t ResourceA3d::memory_size() const {
    return animation ? uint32_t(animation->memory_size()) : 0;
}

std::shared_ptr<resources::Resource> ResourceSoundLoader::load(const std::string& name,
                                                               const std::string& options) {
    return std::make_shared<ResourceSound>(name, options);
}

std::shared_ptr<resources::Resource> ResourceA3dLoader::load(const std::string& name,
                                                             const std::string& options) {
    return std::make_shared<ResourceA3d>(name, options);
}

namespace {

// The scenes' sounds come from the sound resources and play through the
// sound service.
void install_scene_sound_hooks() {
    a3d::SoundHooks hooks;
    hooks.request = [](const std::string& path) {
        a3d::SoundHandle handle;
        // keeper shares ownership of the Sound, so the id stays loaded for as long as the scene
        // keeps its handle, even if the resource is dropped.
        if (std::shared_ptr<Sound> sound = get_sound_resource(path, true)) {
            handle.id = sound->id;
            handle.keeper = sound;
        }
        return handle;
    };
    hooks.play = [](int32_t id, bool loop) { return play_loaded_sound(id, loop); };
    hooks.stop = [](int32_t play_id) { stop_sound(play_id); };
    hooks.fade_in = [](int32_t play_id, double speed) { fade_in_sound(play_id, speed); };
    // A scene's sound that fades out is stopped once silent.
    hooks.fade_out = [](int32_t play_id, double speed) { fade_out_sound(play_id, true, speed); };
    hooks.set_position = [](int32_t play_id, double seconds) {
        set_sound_position(play_id, static_cast<float>(seconds));
    };
    hooks.length = [](int32_t id) {
        Velk::SoundManager* manager = Velk::gVelkApp ? Velk::gVelkApp->soundManager.get() : nullptr;
        return manager ? manager->GetSoundLength(id) : 0.0;
    };
    a3d::set_sound_hooks(std::move(hooks));
}

} // namespace

void register_resource_loaders(resources::ResourceManager& manager) {
    // Before any loader thread can load a scene.
    install_scene_sound_hooks();
    manager.register_loader(ResourceSound::type(), std::make_shared<ResourceSoundLoader>());
    manager.register_loader(ResourceA3d::type(), std::make_shared<ResourceA3dLoader>());
}

namespace {

// Null without an application or a resource manager, and also when the resource found is not of
// the Handle class, since the cast is checked at run time.
template <class Handle> std::shared_ptr<Handle> handle_of(const std::string& path) {
    if (!Velk::gVelkApp || !Velk::gVelkApp->resourceManager)
        return nullptr;
    return std::dynamic_pointer_cast<Handle>(
        Velk::gVelkApp->resourceManager->get_resource(Handle::type(), path, ""));
}

} // namespace

std::shared_ptr<Sound> get_sound_resource(const std::string& path, bool create_placeholder) {
    auto handle = handle_of<ResourceSound>(path);
    if (!handle)
        return nullptr;
    if (create_placeholder && handle->sound && handle->sound->id == -1)
        write_placeholder_wav(path);
    return handle->sound;
}

// Null also when the resource exists but its animation could not be created.
std::shared_ptr<a3d::Animation> get_a3d_animation(const std::string& path) {
    auto handle = handle_of<ResourceA3d>(path);
    return handle ? handle->animation : nullptr;
}

} // namespace tavik::wendle
