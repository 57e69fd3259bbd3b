/*
 * Supplies the picture strips of one animation, eight per bug kind, one for each direction.
 * images() builds a kind's strips on the first request from the paths and the skin, binds their
 * row and column counts to the "bugs" data, and answers later requests from its cache. The caches
 * are guarded by one lock. Two free functions at the end make mirrored copies of pictures.
 */
#include "game/bugs/BugAnimationSelecter.h"

#include <algorithm>
#include <cstdint>

#include "game/farm/visuals/ChangeCapacityObject.h"
#include "game/farm/WayMap.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/properties/ValueUpdater.h"
#include "wendle/properties/WendlePropertyHolder.h"

namespace tavik::quorvanel {

BugAnimationSelecter::BugAnimationSelecter(std::string name) : name_(std::move(name)) {}

BugAnimationSelecter::~BugAnimationSelecter() = default;

bool BugAnimationSelecter::has(const std::string& bug) const {
    std::lock_guard<std::mutex> guard(lock_);
    return images_.count(bug) != 0;
}

// Takes no lock itself: the caller must already hold lock_, which is not recursive. Paths are kept
// by bug alone, so the folder of the first call counts.
const std::vector<std::string>& BugAnimationSelecter::paths_of(const std::string& bug,
                                                               const std::string& folder) {
    auto it = paths_.find(bug);
    if (it == paths_.end()) {
        std::vector<std::string> paths;
        // With folder "beetle" and animation "move" the paths start with "data/bugs/beetle/move/"
        // and end in the direction's name.
        for (int d = 0; d < 8; ++d)
            paths.push_back("data/bugs/" + folder + "/" + name_ + "/" + direction_name(d));
        it = paths_.emplace(bug, std::move(paths)).first;
    }
    return it->second;
}

std::string BugAnimationSelecter::frame_path(const std::string& bug, const std::string& folder,
                                             int direction) {
    std::lock_guard<std::mutex> guard(lock_);
    const std::vector<std::string>& paths = paths_of(bug, folder);
    // Gives the direction's own path, without the left-to-right swap made in images(); a direction
    // outside 0 to 7 gives an empty string.
    return direction >= 0 && direction < 8 ? paths[static_cast<std::size_t>(direction)]
                                           : std::string();
}

BugAnimationSelecter::Strips BugAnimationSelecter::images(const std::string& bug,
                                                          const std::string& folder) {
    std::lock_guard<std::mutex> guard(lock_);
    if (const auto it = images_.find(bug); it != images_.end())
        return it->second;

    // Entries start null and stay so without a skin, so users of the strips must accept null.
    Strips strips(8);
    const std::vector<std::string>& paths = paths_of(bug, folder);
    wendle::Skin* skin = wendle::skin();
    // entry <- picture of direction: the left-facing entries take the
    // right-facing pictures.
    static constexpr int kLoads[8][2] = {
        {kUp, kUp},     {kRightUp, kRightUp}, {kRight, kRight}, {kRightDown, kRightDown},
        {kDown, kDown}, {kLeftUp, kRightUp},  {kLeft, kRight},  {kLeftDown, kRightDown}};
    for (const auto& [entry, direction] : kLoads)
        if (skin)
            strips[static_cast<std::size_t>(entry)] =
                skin->image_ptr(paths[static_cast<std::size_t>(direction)]);

    const std::string node = "root/bugs/" + bug + "/anims/" + name_;
    for (std::size_t e = 0; e < strips.size(); ++e) {
        // One holder per entry, so each strip gets its own pair of updaters.
        auto holder = std::make_shared<wendle::WendlePropertyHolder>("bugs", node);
        // The updaters capture this shared pointer by value, which keeps the picture alive for as
        // long as they exist.
        std::shared_ptr<Velk::Image> strip = strips[e];
        holder->get_int("anim_rows", 1,
                        std::make_shared<properties::PropertyValueUpdater<int>>([strip](int v) {
                            if (strip)
                                strip->rows = v;
                        }));
        holder->get_int("anim_cols", 1,
                        std::make_shared<properties::PropertyValueUpdater<int>>([strip](int v) {
                            if (strip)
                                strip->columns = v;
                        }));
        // Kept as a member so that the binding outlasts this call and later data changes still
        // reach the strip.
        holders_.push_back(std::move(holder));
    }
    return images_.emplace(bug, std::move(strips)).first->second;
}

// Turns whole pixel rows, so a row 1, 2, 3 becomes 3, 2, 1. In a strip of 4 columns the frame from
// column 0 therefore lands in column 3.
std::shared_ptr<Velk::MemoryImage> mirrored_image_copy(Velk::Image& image) {
    auto copy = std::make_shared<Velk::MemoryImage>();
    copy_into_memory_image(&image, *copy);
    const int w = copy->GetWidth();
    const int h = copy->GetHeight();
    if (w > 0 && h > 0) {
        uint32_t* bits = copy->GetBits();
        for (int y = 0; y < h; ++y) {
            // Rows lie one after another, w pixels each, so row y starts at y * w.
            uint32_t* row = bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            std::reverse(row, row + w);
        }
        // The pixels were written directly through GetBits, so the image has to be told that they
        // changed.
        copy->BitsChanged();
    }
    // The same grid is needed to cut the copy into frames of the same size.
    copy->rows = image.rows;
    copy->columns = image.columns;
    return copy;
}

// Null without a skin; otherwise a new copy on each call, as nothing is cached here.
std::shared_ptr<Velk::MemoryImage> mirrored_skin_image(const std::string& path) {
    wendle::Skin* skin = wendle::skin();
    if (!skin)
        return nullptr;
    std::shared_ptr<Velk::Image> image = skin->image(path);
    return mirrored_image_copy(*image);
}

} // namespace tavik::quorvanel
