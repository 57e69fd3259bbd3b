// The layer's resource manager: the framework manager with progress counts
// for loading one group record by record (a loading screen's bar), and sound
// records loaded from their language variant when one exists.
//
// One thread at a time drives it (a loading screen's thread or the main
// thread); the counts are atomic because the main thread reads them while a
// loading thread writes them.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "velk/resources/ResourceManager.h"

namespace Velk {
class Image;
}

namespace tavik::wendle {

// The skin's flag that makes group loading count a group as loaded without
// loading it. False; only tests set it.
bool group_loading_skipped();
void set_group_loading_skipped(bool skipped);

class ResourceManager : public Velk::ResourceManager {
public:
    explicit ResourceManager(Velk::VelkAppBase* app);
    ~ResourceManager() override;

    bool LoadSoundRecord(SoundRes& res) override;

    // Starts the group: clears the error, makes it current, loaded 0, total
    // the group's manifest records.
    void start_group_loading(const std::string& group);
    // Loads the next record: true while the group is not finished; false once
    // it is recorded as loaded. A failed record raises std::runtime_error
    // "Can't load resources" + the error text.
    bool load_next();
    int32_t loaded_count() const { return loaded_count_.load(); }
    int32_t total_count() const { return total_count_.load(); }

    // The language variant of the path first, then the path itself.
    std::shared_ptr<Velk::Image> load_image_by_path(const std::string& path);
    // The path opens through the pak layer.
    bool can_open(const std::string& path);

private:
    std::atomic<int32_t> total_count_{0};
    std::atomic<int32_t> loaded_count_{0};
};

// A sound file on disk (relative to the current folder) for the path, with
// any extension when the path has none; names match ignoring case.
bool local_sound_exists(const std::string& path);

} // namespace tavik::wendle
