// The game-wide cache of the frame strips of the bugs (and of the helper,
// configured as a bug): per animation kind ("move", "stand", ...) and bug
// name the eight direction strips are loaded once, get their frame grids
// from the properties, and are shared by every bug of that name. Also a
// mirrored copy of an image.
#pragma once
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Velk {
class Image;
class MemoryImage;
} // namespace Velk
namespace tavik::wendle {
class WendlePropertyHolder;
}

namespace tavik::quorvanel {

class BugAnimationSelecter {
public:
    using Strips = std::vector<std::shared_ptr<Velk::Image>>;

    // `name` is the animation kind and the sub-folder of its pictures.
    explicit BugAnimationSelecter(std::string name);
    ~BugAnimationSelecter();
    BugAnimationSelecter(const BugAnimationSelecter&) = delete;
    BugAnimationSelecter& operator=(const BugAnimationSelecter&) = delete;

    const std::string& name() const { return name_; }

    // The 8 strips of a bug by direction code, loaded through the language
    // skin on first use. Only the up, right_up, right, right_down and down
    // pictures are loaded; the left-facing entries hold the right-facing
    // strips (bugs draw them mirrored). A strip whose picture is missing is
    // empty. Safe to call from the bug loading thread: a second caller for
    // the same bug waits and gets the same strips.
    Strips images(const std::string& bug, const std::string& folder);
    // "data/bugs/" + folder + "/" + name + "/" + direction name; the folder of
    // the first request for a bug stays in force for that bug.
    std::string frame_path(const std::string& bug, const std::string& folder, int direction);
    // True when the strips of that bug are cached.
    bool has(const std::string& bug) const;

private:
    const std::vector<std::string>& paths_of(const std::string& bug, const std::string& folder);

    std::string name_;
    mutable std::mutex lock_;
    std::map<std::string, Strips> images_;
    std::map<std::string, std::vector<std::string>> paths_;
    std::list<std::shared_ptr<wendle::WendlePropertyHolder>> holders_;
};

// A new memory image holding the source drawn at (0, 0) with every row
// reversed; the frame grid (rows and columns) is copied.
std::shared_ptr<Velk::MemoryImage> mirrored_image_copy(Velk::Image& image);
// The same for the language skin's image of a path (raises when missing).
std::shared_ptr<Velk::MemoryImage> mirrored_skin_image(const std::string& path);

} // namespace tavik::quorvanel
