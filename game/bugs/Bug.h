// One pest on the farm field. A bug's kind names its numbers in the "bugs"
// data ("root/bugs/" + name) and its pictures under "data/bugs/"; its walker
// takes it to a planted ridge to eat. A hit shows the hit animation on the
// next update; a bug whose life runs out drops its quest items and goes, or,
// when its kind names a successor, plays its change animation and becomes a
// bug of that kind.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "game/bugs/BugPathWalker.h"
#include "game/farm/visuals/VisualObject.h"
#include "t/math/Vector2.h"

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io
namespace tavik::wendle {
class AnimationSpot;
class WendlePropertyHolder;
} // namespace tavik::wendle

namespace tavik::quorvanel {

class Farm;

class Bug : public VisualObject {
public:
    using AnimationSet = std::vector<std::shared_ptr<wendle::AnimationSpot>>;

    // No kind yet, at (0, 0) without a mark (before reading a saved bug).
    explicit Bug(Farm* farm);
    // A bug of the kind at the position, marked on the way map at once with
    // the radius it has now (1); the kind's radius applies from the next
    // re-marking.
    Bug(std::string name, const math::Point2<float>& position, Farm* farm);
    ~Bug() override;
    Bug(const Bug&) = delete;
    Bug& operator=(const Bug&) = delete;

    // become(name), then load_animations.
    void init();
    // Takes the kind's numbers and its full life.
    void become(const std::string& name);
    // Binds a new holder to "root/bugs/" + name and reads the kind's numbers
    // with updaters; a missing property is created with its default.
    void read_properties();
    // "move", "stand", "eat" and "hit", and "reincorn" when the kind has a
    // successor (else that set is emptied).
    void load_animations();
    // Eight spots, one per direction, each playing from its first frame.
    void load_animation_set(const std::string& anim, AnimationSet& set);

    // Shows a pending hit, walks unless hit or dead, plays the current
    // animation, turns into the successor once the change animation has
    // run, and asks for its tutorial after 3 seconds.
    void update(float dt) override;
    // A dead bug takes no hit. Otherwise the hit animation restarts, the
    // life goes down (to 0 at least), a bug killed without a change to come
    // drops its items, and the hit is reported.
    void hit(float damage);
    // Dead, and not playing a change animation.
    bool is_removable() const;
    // hit, reincorn (dead), move (on a path), eat (eating) or stand.
    const AnimationSet& current_animation_set() const;
    // Queues the tutorial "bug" under the farm's tutorial key, anchored
    // at the bug's position rounded half up.
    void show_tutorial();

    // The walker's y truncated, plus half the current frame's height.
    int32_t draw_order() const override;
    // The current spot centred on the position, mirrored when facing left,
    // left-up or left-down.
    void draw(Velk::Graphics* graphics) override;

    Farm* farm() const { return farm_; }
    const std::string& name() const { return name_; }
    int speed() const { return speed_; }
    int attack() const { return attack_; }
    float life() const { return life_; }
    float max_life() const { return max_life_; }
    int exp() const { return exp_; }
    int obst_radius() const { return obst_radius_; }
    int click_radius() const { return click_radius_; }
    const std::string& reincorn() const { return reincorn_; }
    const std::vector<std::string>& items() const { return items_; }
    const math::Point2<float>& position() const { return walker_.position(); }
    const WayMap::Path& path() const { return walker_.path(); }
    int direction() const { return walker_.direction(); }
    bool is_hit_active() const { return hit_active_; }
    float tutorial_timer() const { return tutorial_timer_; }
    BugPathWalker& walker() { return walker_; }
    const BugPathWalker& walker() const { return walker_; }
    const AnimationSet& animation_set(const std::string& anim) const;
    void clear_grid_mark() { walker_.clear_grid_mark(); }
    void update_grid_mark() { walker_.update_grid_mark(); }

    // Version 0: name, life, walker.
    friend void write_bug(io::OStream& s, const Bug& bug);
    // Reads the name, the life and the walker, then the kind's numbers and
    // pictures; the saved life stays.
    friend void read_bug(io::IStream& s, Bug& bug);

private:
    wendle::AnimationSpot* current_spot() const;
    void centre_spot(wendle::AnimationSpot& spot) const;

    Farm* farm_;
    std::string name_;
    int speed_ = 0;
    int attack_ = 0;
    float life_ = 0;
    float max_life_ = 0;
    int exp_ = 1;
    int obst_radius_ = 1;
    int click_radius_ = 1;
    std::string reincorn_;
    float tutorial_timer_ = 3.0f;
    bool hit_active_ = false;
    bool hit_pending_ = false;
    std::vector<std::string> items_;
    AnimationSet move_;
    AnimationSet stand_;
    AnimationSet eat_;
    AnimationSet hit_;
    AnimationSet reincorn_set_;
    std::unique_ptr<wendle::WendlePropertyHolder> holder_;
    // Last: it reads the radius above when it marks itself.
    BugPathWalker walker_;
};

void write_bug(io::OStream& s, const Bug& bug);
void read_bug(io::IStream& s, Bug& bug);

} // namespace tavik::quorvanel
