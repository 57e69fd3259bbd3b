/*
 * Loads two XML attributes into a struct returned by value, and separately keeps one publisher
 * folder text for the whole process. Reading does not store anything: the folder must be passed to
 * the setter before the getter returns it.
 */
#include "game/session/settings/StartupValues.h"

#include <mutex>

#include "game/common/DataFilePaths.h"
#include "wendle/config/ConfigAttribute.h"

namespace tavik::quorvanel {

namespace {

std::string read_setting(const char* file, const char* key) {
    wendle::ConfigAttributeMap map;
    if (!map.load(std::string(data_folder()) + "/" + file))
        return {};
    return map.get(key);
}

struct PublisherFolder {
    std::mutex lock;
    std::string text;
};

// Built on the first call, so even code running during static initialisation finds it constructed.
PublisherFolder& publisher_state() {
    static PublisherFolder state;
    return state;
}

} // namespace

StartupValues read_startup_values() {
    StartupValues values;
    values.language_id = read_setting("language_id.xml", "language/@lang");
    values.publisher_folder = read_setting("publisher.xml", "path/@folder");
    return values;
}

std::string publisher_folder() {
    PublisherFolder& state = publisher_state();
    std::lock_guard<std::mutex> guard(state.lock);
    // The copy is made before the guard unlocks.
    return state.text;
}

void set_publisher_folder(const std::string& folder) {
    PublisherFolder& state = publisher_state();
    std::lock_guard<std::mutex> guard(state.lock);
    state.text = folder;
}

} // namespace tavik::quorvanel
