/*
 * Loads a resource group one record at a time while counting progress, and prefers language
 * variants of sounds and images. start_group_loading comes first, as it selects the group and sets
 * the total; load_next is then called repeatedly. Without the skip flag, it ends by answering
 * false or by raising.
 */
#include "wendle/ResourceManager.h"

#include "paklib/PakInterface.h"
#include "t/DirectoryIterator.h"
#include "t/Profiler.h"
#include "t/Raise.h"
#include "velk/app/VelkAppBase.h"
#include "wendle/config/PathManager.h"

namespace tavik::wendle {

namespace {
std::atomic<bool> skip_group_loading{false};
}

bool group_loading_skipped() {
    return skip_group_loading.load();
}

void set_group_loading_skipped(bool skipped) {
    skip_group_loading = skipped;
}

ResourceManager::ResourceManager(Velk::VelkAppBase* app) : Velk::ResourceManager(app) {}

ResourceManager::~ResourceManager() = default;

void ResourceManager::start_group_loading(const std::string& group) {
    // Old errors must go before loading, or load_next would take the normal end of this group for
    // a failure.
    errorText.clear();
    hadError = false;
    BeginGroup(group);
    loaded_count_ = 0;
    total_count_ = CountRecords(group);
}

bool ResourceManager::load_next() {
    ProfileScope scope("ResourceManager::load_next()");
    if (group_loading_skipped()) {
        // The counts become equal but the answer stays true, so here the counts show that nothing
        // remains.
        loaded_count_ = total_count_.load();
        return true;
    }
    if (LoadNextRecord()) {
        ++loaded_count_;
        return true;
    }
    // LoadNextRecord answers false both at the end and on failure; hadError tells the two apart. A
    // failed group is not marked as loaded.
    if (hadError)
        throw_runtime_error(TAVIK_SITE("tavik::wendle::ResourceManager::load_next"),
                            "Can't load resources" + ErrorText());
    SetGroupLoaded(currentGroupName);
    return false;
}

bool ResourceManager::LoadSoundRecord(SoundRes& res) {
    // The variant replaces the path in the record itself before the base class loads it. The disk
    // search can match any extension, while can_open needs the name as given.
    const std::string local = resource_local_path(res.path);
    if (local_sound_exists(local) || can_open(local))
        res.path = local;
    return Velk::ResourceManager::LoadSoundRecord(res);
}

std::shared_ptr<Velk::Image> ResourceManager::load_image_by_path(const std::string& path) {
    if (!app)
        return nullptr;
    std::shared_ptr<Velk::Image> image = app->LoadImageFile(resource_local_path(path), 1);
    return image ? image : app->LoadImageFile(path, 1);
}

bool ResourceManager::can_open(const std::string& path) {
    paklib::PakFileHandle* file = paklib::pak_fopen(path.c_str(), "r");
    if (!file)
        return false;
    paklib::pak_fclose(file);
    return true;
}

bool local_sound_exists(const std::string& path) {
    const std::string disk = [&] {
        std::string p = path;
        for (char& c : p)
            if (c == '\\')
                c = '/';
        return p;
    }();
    // A dot counts as an extension only after the last separator: "a/c.ogg" is searched as it
    // stands, but "a.b/c" becomes "a.b/c.*".
    const long dot = long(disk.rfind('.') == std::string::npos ? -1 : long(disk.rfind('.')));
    const size_t sep_at = disk.rfind('/');
    const long sep = sep_at == std::string::npos ? -1 : long(sep_at);
    const std::string pattern = dot > sep ? disk : disk + ".*";
    DirectoryIterator it(pattern, DirectoryIterator::files);
    // A default-made iterator is the end, so being equal to it means no match.
    return !(it == DirectoryIterator());
}

} // namespace tavik::wendle
