// The game's creatures as the bugs and the helper reach them: the helper,
// who belongs to the game and walks onto whichever farm the player enters,
// and the frame-strip caches of the bugs' animations.
#pragma once
#include <memory>
#include <string>

namespace tavik::quorvanel {

class BugAnimationSelecter;
class Helper;

class Creatures {
public:
    virtual ~Creatures() = default;

    virtual const std::shared_ptr<Helper>& helper() const = 0;
    virtual void set_helper(const std::shared_ptr<Helper>& helper) = 0;
    // The frame-strip cache of an animation kind ("move", "stand"); the bug
    // loading thread asks for it too.
    virtual BugAnimationSelecter& bug_animation_selecter(const std::string& anim) = 0;

protected:
    Creatures() = default;
    Creatures(const Creatures&) = default;
    Creatures& operator=(const Creatures&) = default;
};

} // namespace tavik::quorvanel
