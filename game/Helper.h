// The helper character who walks the field and takes tasks. So far a helper
// that stands at its position, cannot be selected and does no task; its
// walker, tasks, pictures and record come with the helper.
#pragma once
#include "game/VisualObject.h"
#include "t/math/Vector2.h"

namespace tavik::quorvanel {

class Helper : public VisualObject {
public:
    Helper();
    ~Helper() override;

    // Frees its node and drops its current task (it has none yet).
    void drop_task();
    void update(float dt) override;
    const math::Point2<float>& position() const { return position_; }
    void set_position(const math::Point2<float>& position) { position_ = position; }
    // False until the helper can take orders.
    bool can_select() const { return false; }
    void select();
    bool can_whistle() const { return false; }
    void whistle();
    int click_radius() const { return 30; }

    int32_t draw_order() const override;
    void draw(Velk::Graphics* graphics) override;

private:
    math::Point2<float> position_;
};

} // namespace tavik::quorvanel
