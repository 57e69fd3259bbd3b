// The patch service's address, "url" of "root/common/url_for_patches" (the
// common property manager), and the patch downloader that reads the service's
// list at that address for the game's publisher folder and language id. The
// first call of downloader() binds the property; each value it takes makes a
// new downloader in place of the last. Callers get a copy of the owner, so a
// replacement never frees one still in use. Safe from any thread, but the
// first call belongs on the main thread.
#pragma once
#include <memory>
#include <mutex>
#include <string>

namespace tavik::wendle {
class WendlePropertyHolder;
namespace patches {
class PatchesDownloader;
}
} // namespace tavik::wendle

namespace tavik::quorvanel {

class PatchAddress {
public:
    PatchAddress();
    ~PatchAddress();
    PatchAddress(const PatchAddress&) = delete;
    PatchAddress& operator=(const PatchAddress&) = delete;

    // The downloader of the current address; null when the property gave
    // none.
    std::shared_ptr<wendle::patches::PatchesDownloader> downloader();
    // A downloader of this address from now on.
    void set(const std::string& address);

private:
    std::recursive_mutex lock_;
    std::shared_ptr<wendle::WendlePropertyHolder> holder_;
    std::shared_ptr<wendle::patches::PatchesDownloader> downloader_;
    bool bound_ = false;
};

} // namespace tavik::quorvanel
