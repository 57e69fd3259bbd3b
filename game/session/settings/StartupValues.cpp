#include "game/session/settings/StartupValues.h"

#include <mutex>

namespace tavik::quorvanel {

namespace {

struct PublisherFolder {
    std::mutex lock;
    std::string text;
};

PublisherFolder& publisher_state() {
    static PublisherFolder state;
    return state;
}

} // namespace

std::string publisher_folder() {
    PublisherFolder& state = publisher_state();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.text;
}

void set_publisher_folder(const std::string& folder) {
    PublisherFolder& state = publisher_state();
    std::lock_guard<std::mutex> guard(state.lock);
    state.text = folder;
}

} // namespace tavik::quorvanel
