// Timed effects stepped once per frame and drawn over a field or a panel until
// they report themselves finished: a quest item dropped by a bug moving to its
// cell, a product falling from its plant to the ground (both straight and
// accelerating, 500 pixels a second plus 100 each second), a gathered product
// flying on an arched curve to the product storage, and a panel growing out
// of a point (or shrinking into it) while it takes no input. The farm record
// keeps the field kinds in its list: every moving kind reads back finished, a
// drop at its stored target; a withered plant reads back standing. The panel
// growth is never saved.
#pragma once
#include <list>
#include <memory>

#include <functional>

#include "game/farm/visuals/InterpolatorManager.h"
#include "t/math/Vector2.h"
#include "t/Registry.h"
#include "wendle/gui/Control.h"
#include "wendle/PositionsPath.h"

namespace Velk {
class Graphics;
class Image;
} // namespace Velk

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
    wendle::PositionsPath path_;
    wendle::PositionsPathWalker walker_{path_};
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
    wendle::PositionsPath path_;
    wendle::PositionsPathWalker walker_{path_};
};

class GatherProductEffectController : public Controller {
public:
    GatherProductEffectController();
    // Flies from start to the centre of the product storage's picture on the
    // curve of "root/common/gether_product_effect".
    GatherProductEffectController(const math::Point2<int>& start, std::shared_ptr<Product> product,
                                  Farm* farm);
    ~GatherProductEffectController() override;

    // Version 0 and the base record; read back finished, the storage not
    // refreshed.
    void write(io::OStream& stream) const override;
    void read(io::IStream& stream) override;

    // Logs dt; the curve's clock runs at the speed, which grows by accel a
    // second. At the end the storage's fill picture is refreshed. Without a
    // picture it finishes at once, the storage untouched.
    void update(float dt) override;
    // The picture centred on the curve's point.
    void draw(Velk::Graphics* graphics) override;

    const math::Point2<int>& start() const { return start_; }
    const math::Point2<int>& target() const { return target_; }
    const std::shared_ptr<Product>& product() const { return product_; }
    const InterpolatorManager& curve() const { return curve_; }
    float speed() const { return speed_; }

private:
    math::Point2<int> start_;
    math::Point2<int> target_;
    std::shared_ptr<Product> product_;
    std::shared_ptr<Velk::Image> image_;
    float speed_ = 0;
    float accel_ = 0;
    InterpolatorManager curve_;
    Farm* farm_ = nullptr;
};

// The trace of a plant that died during the day: the farm draws its withered
// picture as a field effect at this point, and keeps this record in its
// controller list so that a game saved in the middle of the day shows the
// withered plant again when it is resumed. It never finishes by itself: the
// list goes when the field is reset at the end of the day.
class WitheredPlantController : public Controller {
public:
    WitheredPlantController();
    explicit WitheredPlantController(const math::Point2<int>& point);
    ~WitheredPlantController() override;

    // Version 0, the base record, the point.
    void write(io::OStream& stream) const override;
    // Read back as it was written: still standing.
    void read(io::IStream& stream) override;
    // Stands still.
    void update(float dt) override;

    const math::Point2<int>& point() const { return point_; }

private:
    math::Point2<int> point_;
};

// A snapshot of a panel drawn stretched between a point and the panel's
// rectangle over a duration, growing (or shrinking when reversed). While it
// runs, an input blocker that is the host's newest child takes every event
// offered to the host's subtree. Time passes only between a draw and the
// next update. A duration of zero or less ends at the first update, its one
// draw showing the end state. Never saved.
class ComeUpControlFromPointController : public Controller {
public:
    // Accepts every event and reports it handled.
    class AllEventsHandler : public wendle::Control {
    public:
        wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
        wendle::ProcessResult process_event(const wendle::events::Event& event) override;
    };

    ComeUpControlFromPointController(std::shared_ptr<Velk::Image> snapshot,
                                     const math::Point2<int>& from, const math::Point2<int>& to,
                                     const math::Dimensions2<int>& size, float duration,
                                     std::function<void()> on_finished, wendle::Control* host,
                                     bool reverse);
    ~ComeUpControlFromPointController() override;

    void write(io::OStream& stream) const override;
    void read(io::IStream& stream) override;
    void update(float dt) override;
    void draw(Velk::Graphics* graphics) override;

    float elapsed() const { return elapsed_; }
    // The rectangle the snapshot is drawn into at the current time.
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Rect&) const = default;
    };
    Rect current_rect() const;
    const std::shared_ptr<AllEventsHandler>& blocker() const { return blocker_; }

private:
    math::Point2<int> from_;
    math::Point2<int> to_;
    math::Dimensions2<int> size_;
    wendle::Control* host_ = nullptr;
    bool reverse_ = false;
    float duration_ = 0;
    float elapsed_ = 0;
    bool drawn_ = true;
    std::shared_ptr<Velk::Image> snapshot_;
    std::function<void()> on_finished_;
    std::shared_ptr<AllEventsHandler> blocker_;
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
