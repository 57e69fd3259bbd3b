// One pest on the farm field. So far the bug keeps its kind's name, its farm
// and its position, reads its life, experience and click radius from the
// "bugs" data, takes hits and asks for its tutorial; its pictures, walker,
// eating, change of kind and record come with the bugs.
#pragma once
#include <memory>
#include <string>

#include "game/VisualObject.h"
#include "t/math/Vector2.h"

namespace tavik::wendle {
class WendlePropertyHolder;
}

namespace tavik::quorvanel {

class Farm;

class Bug : public VisualObject {
public:
    Bug(std::string name, const math::Point2<float>& position, Farm* farm);
    ~Bug() override;
    Bug(const Bug&) = delete;
    Bug& operator=(const Bug&) = delete;

    // Reads "life" (5), "exp" (5) and "click_radius" (25) of "root/bugs/" +
    // name in the "bugs" data; raises "Bug data not found: " + the path when
    // that data has no such node.
    void init();
    // Nothing yet.
    void update(float dt) override;
    // Takes the damage off the life and reports the hit.
    void hit(float damage);
    // True once the life is used up.
    bool is_removable() const { return life_ <= 0.0f; }
    // Queues the tutorial "bug" for "farm_" + the farm's location, anchored
    // at the bug's position rounded half up.
    void show_tutorial();

    // Its y.
    int32_t draw_order() const override;
    // Nothing yet.
    void draw(Velk::Graphics* graphics) override;

    // The kind of bug: its key under "root/bugs/".
    const std::string& name() const { return name_; }
    // The owning farm (not owned).
    Farm* farm() const { return farm_; }
    const math::Point2<float>& position() const { return position_; }
    float life() const { return life_; }
    int exp() const { return exp_; }
    int click_radius() const { return click_radius_; }

private:
    std::string name_;
    math::Point2<float> position_;
    Farm* farm_;
    float life_ = 0.0f;
    int exp_ = 1;
    int click_radius_ = 1;
    std::shared_ptr<wendle::WendlePropertyHolder> holder_;
};

} // namespace tavik::quorvanel
