// The helper character who walks the field and takes tasks. So far a helper
// that stands at its position, knows its farm, cannot be selected and does
// no task; its record is the bare version 0. Its walker, tasks, pictures and
// full record come with the helper.
#pragma once
#include "game/VisualObject.h"
#include "t/math/Vector2.h"

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::quorvanel {

class Farm;

class Helper : public VisualObject {
public:
    Helper();
    ~Helper() override;

    // Stores the farm and places the helper on it.
    void enter_farm(Farm* farm) { farm_ = farm; }
    // Drops the current target and forgets the farm.
    void leave_farm() {
        drop_task();
        farm_ = nullptr;
    }
    // Only stores the farm.
    void set_farm(Farm* farm) { farm_ = farm; }
    Farm* farm() const { return farm_; }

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
    Farm* farm_ = nullptr;
};

// The helper record (so far its version, 0).
void write_helper(io::OStream& stream, const Helper& helper);
void read_helper(io::IStream& stream, Helper& helper);

} // namespace tavik::quorvanel
