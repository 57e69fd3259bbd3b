// The base of every GUI element of the layer and the game. A control never
// draws or receives input itself: it owns exactly one framework widget
// (Control_Impl_) that sits in the widget tree and turns the manager's
// update, draw, mouse and activation calls into the control's virtual
// operations. The control adds a parent-and-children tree mirrored into the
// widget tree, a change protocol in which subclasses may veto or adjust a
// move, resize, show or enable, two-step input (accept, then process) for the
// screen system's dispatch, alpha-mask hit testing, and a binding of its
// position and size to the property node of its name, so that live edits
// move it.
//
// A control owns its widget, never its children or its parent: children
// survive their parent, detached. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "t/math/Vector2.h"
#include "wendle/gui/VitalityInformer.h"

namespace Velk {
class DirtyAreas;
class Graphics;
class Image;
class MemoryImage;
class WidgetContainer;
} // namespace Velk

namespace tavik::wendle {

namespace a3d {
class AnimationRender;
}
namespace events {
class Event;
}

class Control;
class ControlPropertyHolder;
class Control_Impl_;
class Tooltip;

// The answers of the two input steps: 0 no, 1 yes.
struct AcceptResult {
    int32_t value = 0;
    AcceptResult() = default;
    AcceptResult(bool yes) : value(yes ? 1 : 0) {}
    explicit operator bool() const { return value != 0; }
};

struct ProcessResult {
    int32_t value = 0;
    ProcessResult() = default;
    ProcessResult(bool yes) : value(yes ? 1 : 0) {}
    explicit operator bool() const { return value != 0; }
};

// An optional animated show and hide of a control. While it runs (showing or
// hiding set and not finished) the widget's update and draw serve it.
class VisibilityEffect {
public:
    virtual ~VisibilityEffect();
    virtual void draw(Velk::Graphics& g) = 0;
    virtual void update(float seconds) = 0;
    // Whether the control is drawn (updated) as well while the effect runs.
    virtual bool draws_control() = 0;
    virtual bool updates_control() = 0;
    virtual bool finished() = 0;
    virtual void start(bool showing) = 0;
    virtual void restart() = 0;

    bool is_running() { return (showing || hiding) && !finished(); }

    bool showing = false;
    bool hiding = false;
    Control* target = nullptr;
};

class Control : public VitalityInformer {
public:
    using AcceptHandler = std::function<AcceptResult(const events::Event&, Control*)>;
    using ProcessHandler = std::function<ProcessResult(const events::Event&, Control*)>;

    Control();
    // Named controls take their layout from the property node of the name.
    explicit Control(const std::string& name,
                     const std::string& property_manager_id = "lang_property_manager_id");
    Control(Control* parent, const std::string& name,
            const std::string& property_manager_id = "lang_property_manager_id");
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Whether a point in screen coordinates hits the control and all its
    // ancestors (through the hit mask or hit animation when set).
    virtual bool hit_test(const math::Point2<int>& point);
    virtual std::shared_ptr<Tooltip> tooltip();
    virtual bool is_property_editable();
    virtual AcceptResult accept_event(const events::Event& event);
    virtual ProcessResult process_event(const events::Event& event);
    virtual void on_update(float seconds);
    virtual void on_draw(Velk::Graphics& g);
    // Whether on_draw fills the control's whole rectangle with opaque pixels
    // whatever lies below it; the base says no.
    virtual bool is_opaque() const;
    // Whether the control's picture changes only through calls that mark it
    // dirty, so that a frame need not be drawn again after each update; the
    // base says no. An effect running on the control overrides it.
    virtual bool is_still();
    // Adds the screen rectangles its picture changed in since it was last
    // drawn on the screen, its origin being at (x, y); the base adds its
    // whole rectangle.
    virtual void add_changed_areas(Velk::DirtyAreas& areas, int x, int y);
    // Activates (deactivates) the widget subtree, and so the child controls.
    virtual void on_activated();
    virtual void on_deactivated();
    virtual void on_control_added();
    virtual void on_attached();
    virtual void on_detached();
    // May change the requested position (size); writing back the current one
    // stops the change.
    virtual void on_move(math::Point2<int>& position);
    virtual void on_moved();
    virtual void on_resize(math::Dimensions2<int>& dimensions);
    virtual void on_resized();
    virtual void on_visibility_changed();
    virtual void on_enabled_changed();
    virtual void on_mouse_move(int x, int y);
    virtual void on_mouse_enter();
    virtual void on_mouse_leave();
    virtual void on_left_press(int x, int y);
    virtual void on_left_release(int x, int y);
    virtual void on_left_double_press(int x, int y);
    virtual void on_right_press(int x, int y);
    virtual void on_right_release(int x, int y);
    virtual void on_right_double_press(int x, int y);

    Control* parent();
    const Control* parent() const;
    const std::string& name() const;
    Velk::WidgetContainer* widget() const;
    static Control* from_widget(Velk::WidgetContainer* widget);

    math::Point2<int> position() const;
    math::Point2<int> absolute_position() const;
    math::Dimensions2<int> dimensions() const;
    void set_position(const math::Point2<int>& position);
    void set_dimensions(const math::Dimensions2<int>& dimensions);
    void center_in_parent();
    // Places the control at the skin's position, aligned by its "align".
    void align_from_skin();

    bool is_visible() const;
    void set_visible(bool visible);
    void hide() { set_visible(false); }
    bool is_enabled() const;
    void set_enabled(bool enabled);
    void disable() { set_enabled(false); }

    void add_control(Control* child);
    void remove_from_parent();
    void mark_dirty();
    // Draws the control and its subtree into g at (x, y).
    void draw_at(Velk::Graphics& g, int x, int y);
    void activate();
    void deactivate();
    bool is_activated() const;

    void set_tooltip(std::shared_ptr<Tooltip> tooltip);
    void set_property_editable(bool editable);
    ControlPropertyHolder* property_holder() const;
    void set_hit_mask(const std::shared_ptr<Velk::MemoryImage>& mask);
    // A copy of the image becomes the mask; null clears it.
    void set_hit_mask(Velk::Image* image);
    void set_hit_animation(std::shared_ptr<a3d::AnimationRender> animation);
    void set_hand_cursor(bool on);
    void clear_hand_cursor() { set_hand_cursor(false); }
    void set_accept_handler(AcceptHandler handler);
    void set_process_handler(ProcessHandler handler);
    // The installed handler when there is one, else accept_event
    // (process_event).
    AcceptResult filter_event(const events::Event& event);
    ProcessResult handle_event(const events::Event& event);
    void set_visibility_effect(std::shared_ptr<VisibilityEffect> effect);
    std::shared_ptr<VisibilityEffect> visibility_effect() const;
    bool is_effect_running() const;
    // Whether the screen the control belongs to is the top of its stack.
    bool is_on_top_screen() const;

    static void set_use_property_layout(bool on);
    static bool use_property_layout();

private:
    friend class Control_Impl_;
    void bind_properties();

    std::unique_ptr<Control_Impl_> impl_;
};

} // namespace tavik::wendle
