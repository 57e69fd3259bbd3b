// Loading a scene file with its textures, sound list and sounds.
#include <ostream>

#include "a3d/Animation.h"
#include "a3d/AnimationLoader.h"
#include "a3d/SceneFile.h"
#include "paklib/PakIFStream.h"
#include "paklib/PakInterface.h"
#include "platform/text/text.h"
#include "t/Factory.h"
#include "t/File.h"
#include "t/Log.h"

namespace tavik::wendle::a3d {

namespace {

constexpr uint32_t kFailMask = io::Stream::badbit | io::Stream::failbit;
const char* const kSoundExtensions[] = {".wav", ".ogg", ".mp3", ".au"};

// The stream's state raised when it is not good.
void raise_if_failed(io::IStream& s) {
    // From here on a bad or failed stream state throws, so the reading code needs no test after
    // each read and a truncated file ends up in the catch blocks of the callers below.
    s.exceptions(kFailMask);
}

// Fills the handles of one sound list entry. A name containing "loop" in any letter case, such as
// "WindLoop", turns on both looping and fading in; other names keep the flags they came with.
void find_sounds(Animation::SoundInfo& info, const std::string& prefix) {
    if (platform::ascii_lower(info.name).find("loop") != std::string::npos)
        info.loop = info.fade_in = true;
    // Variants are numbered from 0 without gaps: with boom_0, boom_1 and boom_3 present, the
    // absent boom_2 ends the search after two.
    for (int i = 0;; ++i) {
        const std::string base = prefix + info.name + "_" + std::to_string(i);
        bool found = false;
        for (const char* extension : kSoundExtensions)
            if (paklib::pak_file_exists((base + extension).c_str())) {
                found = true;
                break;
            }
        if (!found)
            break;
        // The request gets the name without its extension; the file test only decides whether this
        // number exists. A request that fails is dropped, and the next number is still tried.
        SoundHandle sound = sound::request(base);
        if (sound.id != -1)
            info.sounds.push_back(std::move(sound));
    }
    // The plain name is the fallback when no numbered variant gave a handle. It may fail too,
    // leaving the list empty, which playback has to check before picking a candidate.
    if (info.sounds.empty()) {
        SoundHandle sound = sound::request(prefix + info.name);
        if (sound.id != -1)
            info.sounds.push_back(std::move(sound));
    }
}

// One line naming the path and the error.
void log_failure(const std::string& path, const char* error) {
    log_text_entry(animation_log(), "Cannot load animation ") << path << ": " << error << std::endl;
}

} // namespace

bool load_animation(Animation& animation, const std::string& path, int report_mode,
                    AnimationLoaderBase& loader) {
    if (!paklib::pak_file_exists(path.c_str()))
        return false;
    PakIFStream stream(path.c_str());
    if (!stream.is_open())
        return false;
    raise_if_failed(stream);
    const PathParts parts = split_path(path);
    const std::string dir(parts.folder);
    const std::string base(parts.name);
    // Without a folder the names stand alone: "/" would name the root.
    const std::string prefix = dir.empty() ? std::string() : dir + "/";
    // Everything is read into a local scene, so an exception from any step below destroys only
    // this one and the caller's animation keeps what it had.
    Animation fresh;
    read_animation(stream, fresh);
    fresh.load_textures(loader, prefix, report_mode);
    stream.close();
    // The sound list is optional: when it does not open, the scene still loads, without sounds.
    // Its path goes through the loader's mapping, while the scene's own path is opened as given.
    PakIFStream sounds(loader.resolve_path(prefix + base + ".snd").c_str());
    if (sounds.is_open()) {
        raise_if_failed(sounds);
        fresh.read_sound_list(sounds);
        sounds.close();
        for (const auto& info : fresh.sound_list)
            find_sounds(*info, prefix);
    }
    // Must stay the last step that changes anything: after it the old scene is gone.
    animation.take(fresh);
    return true;
}

std::shared_ptr<Animation> create_animation(const std::string& path, int32_t report_mode,
                                            AnimationLoaderBase& loader) {
    try {
        auto animation = std::make_shared<Animation>();
        // False means that no file opened and gives a null result directly; read and factory
        // errors arrive as exceptions and are logged before the same null is returned.
        if (!load_animation(*animation, path, report_mode, loader))
            return nullptr;
        return animation;
    } catch (const io::Failure& e) {
        log_failure(path, e.what());
    } catch (const FactoryExc& e) {
        log_failure(path, e.what());
    }
    return nullptr;
}

std::shared_ptr<Animation> create_animation(const std::string& path, int32_t report_mode) {
    DefaultAnimationLoader loader;
    return create_animation(path, report_mode, loader);
}

bool load_animation_file(Animation& animation, const std::string& path, int32_t report_mode) {
    DefaultAnimationLoader loader;
    try {
        return load_animation(animation, path, report_mode, loader);
    } catch (const io::Failure& e) {
        log_failure(path, e.what());
    } catch (const FactoryExc& e) {
        log_failure(path, e.what());
    }
    return false;
}

} // namespace tavik::wendle::a3d
