/*
 * Keeps one patch downloader that matches the current address. The first request binds the address
 * property, whose updater calls set; set builds a new downloader and swaps it in under the lock.
 */
#include "game/shell/PatchAddress.h"

#include "game/common/PropertyUpdaters.h"
#include "game/session/settings/StartupValues.h"
#include "wendle/config/PathManager.h"
#include "wendle/patches/PatchesDownloader.h"
#include "wendle/properties/WendlePropertyHolder.h"

namespace tavik::quorvanel {

PatchAddress::PatchAddress() = default;

PatchAddress::~PatchAddress() {
    // The property goes first, so no new value arrives while the downloader goes.
    std::lock_guard<std::recursive_mutex> lock(lock_);
    holder_.reset();
    downloader_.reset();
}

std::shared_ptr<wendle::patches::PatchesDownloader> PatchAddress::downloader() {
    // The lock has to be recursive: an updater that runs inside get_string calls set on this
    // thread, which locks again.
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (bound_)
        return downloader_;
    holder_ = std::make_shared<wendle::WendlePropertyHolder>("root/common/url_for_patches", true);
    holder_->get_string("url", "http://127.0.0.1/patches/manifest.xml",
                        properties::make_property_value_updater<std::string>(
                            [this](std::string address) { set(address); }));
    // Set last, so if the binding throws the next call tries again.
    bound_ = true;
    return downloader_;
}

void PatchAddress::set(const std::string& address) {
    // Built before set takes the lock, so the swap below is all that set itself does under it.
    auto downloader = std::make_shared<wendle::patches::PatchesDownloader>(
        address, publisher_folder(), "ne", wendle::language_id());
    // Declared before the lock: the old downloader goes after it is released.
    std::shared_ptr<wendle::patches::PatchesDownloader> old;
    std::lock_guard<std::recursive_mutex> lock(lock_);
    old = std::move(downloader_);
    downloader_ = std::move(downloader);
}

} // namespace tavik::quorvanel
