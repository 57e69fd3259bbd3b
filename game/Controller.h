// Timed field effects that the farm steps once per frame until they report
// themselves finished: a quest item dropped by a bug moving to its cell, a
// product falling from its plant to the ground, and a gathered product
// flying to the product storage. So far the two drops move in a straight
// line, accelerating, and the gather flight ends at its first step; its
// flight curve and the drawing come with the field's controllers. The farm
// record keeps its list: every kind reads back finished, a drop at its
// stored target.
#pragma once
#include <list>
#include <memory>

#include "t/Registry.h"
#include "t/math/Vector2.h"

namespace Velk {
class Graphics;
}

namespace tavik::quorvanel {

class Farm;
class Product;
class QuestItem;

class Controller : public io::Object {
public:
    Controller();
    ~Controller() override;

    // int32 version 0, then the finished byte.
    void write(io::OStream& stream) const override;
    void read(io::IStream& stream) override;
    virtual void update(float dt) = 0;
    // Draws nothing by default.
    virtual void draw(Velk::Graphics* graphics);

    // Nothing clears the flag again.
    void finish() { finished_ = true; }
    bool is_finished() const { return finished_; }

private:
    bool finished_ = false;
};

using ControllerList = std::list<std::shared_ptr<Controller>>;

// A straight flight from start to target at 500 pixels per second, 100 more
// each second; the point reaches the target exactly and the flight finishes
// there. A start equal to the target finishes at the first step.
class StraightFlight {
public:
    StraightFlight() = default;
    StraightFlight(const math::Point2<float>& start, const math::Point2<float>& target);
    // The point after dt more seconds; true once the target is reached.
    bool advance(float dt);
    const math::Point2<float>& point() const { return point_; }

private:
    math::Point2<float> start_;
    math::Point2<float> target_;
    math::Point2<float> point_;
    float speed_ = 500.0f;
    float time_ = 0.0f;
};

class DropBugItemController : public Controller {
public:
    DropBugItemController();
    // The item is placed at start.
    DropBugItemController(const math::Point2<int>& start, const math::Point2<int>& target,
                          std::shared_ptr<QuestItem> item);
    ~DropBugItemController() override;

    // Version 0, the base record, position, target, the item (shared).
    void write(io::OStream& stream) const override;
    // Finished, with the item at the stored target.
    void read(io::IStream& stream) override;
    // Moves the item (its position rounded half up) and finishes at the
    // target.
    void update(float dt) override;

    const math::Point2<int>& position() const { return position_; }
    const math::Point2<int>& target() const { return target_; }
    const std::shared_ptr<QuestItem>& item() const { return item_; }

private:
    math::Point2<int> position_;
    math::Point2<int> target_;
    std::shared_ptr<QuestItem> item_;
    StraightFlight flight_;
};

class DropProductController : public Controller {
public:
    DropProductController();
    DropProductController(const math::Point2<int>& start, const math::Point2<int>& target);
    ~DropProductController() override;

    // Version 0, the base record, the target (the position is not kept).
    void write(io::OStream& stream) const override;
    // Finished, at the stored target.
    void read(io::IStream& stream) override;
    void update(float dt) override;

    // The falling product's centre.
    const math::Point2<float>& position() const { return position_; }
    const math::Point2<int>& target() const { return target_; }

private:
    math::Point2<float> position_;
    math::Point2<int> target_;
    StraightFlight flight_;
};

class GatherProductEffectController : public Controller {
public:
    GatherProductEffectController();
    GatherProductEffectController(const math::Point2<int>& start, std::shared_ptr<Product> product,
                                  Farm* farm);
    ~GatherProductEffectController() override;

    // Version 0 and the base record; read back finished.
    void write(io::OStream& stream) const override;
    void read(io::IStream& stream) override;

    // Finishes at once.
    void update(float dt) override;

    const math::Point2<int>& start() const { return start_; }
    const std::shared_ptr<Product>& product() const { return product_; }

private:
    math::Point2<int> start_;
    std::shared_ptr<Product> product_;
    Farm* farm_ = nullptr;
};

// Walks the list from the front: a finished controller is removed, any other
// is updated. One that finishes during this pass stays until the next.
void update_controllers(ControllerList& controllers, float dt);
// Draws every unfinished controller in list order.
void draw_controllers(const ControllerList& controllers, Velk::Graphics* graphics);

// Version 0, the count, then each controller as a shared reference under
// its class name ("class tavik::quorvanel::DropProductController"...).
void write_controller_list(io::OStream& stream, const ControllerList& controllers);
// Empties the list first; the count may follow -2. A controller whose class
// has no factory, or an empty reference, fails the stream.
void read_controller_list(io::IStream& stream, ControllerList& controllers);

} // namespace tavik::quorvanel
