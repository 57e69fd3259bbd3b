/*
 * Implements controls as pairs: a Control carries the behaviour and the hooks, and the
 * Control_Impl_ it owns is the widget that sits in the widget tree and forwards updates, drawing,
 * mouse and activation calls to it. The parent link is held twice, in the widget tree and in
 * parent_, and add_control, remove_from_parent and the destructor change both together. The
 * setters of position, size and enabled state call their hooks only for a real change. A
 * visibility effect runs inside the widget's Update and Draw, where it can delay a hide and hold
 * back the control and the controls below it.
 */
#include "wendle/gui/Control.h"

#include "a3d/AnimationRender.h"
#include "t/Profiler.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/widgets/DirtyAreas.h"
#include "velk/widgets/Widget.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/properties/ControlPropertyHolder.h"
#include "wendle/properties/PropertyManager.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/screens/ScreenControl.h"

namespace tavik::wendle {

namespace {

// One switch for all controls, not a setting of each.
bool use_property_layout_switch = false;

// The application's last step in seconds.
float step_seconds() {
    // The step is in milliseconds: 10 ms gives 0.01. Without an application no time passes.
    return Velk::gVelkApp ? float(Velk::gVelkApp->GetUpdateStepMs() / 1000.0) : 0.0f;
}

} // namespace

VisibilityEffect::~VisibilityEffect() = default;

// The widget of a control: forwards the manager's calls to its owner.
class Control_Impl_ : public Velk::Widget {
public:
    Control_Impl_(Control* owner, std::string name, std::string manager_id)
        : owner_(owner), name_(std::move(name)), property_manager_id_(std::move(manager_id)) {}

    ~Control_Impl_() override {
        // The effect and the property holder both refer back to the control, so they go first,
        // while the other fields are still there.
        visibility_effect_.reset();
        property_holder_.reset();
    }

    void Update() override {
        ProfileScope scope("Control_Impl_::Update()");
        // The effect moves before the control. When it finishes a hide, this is the place where
        // the widget really becomes invisible; set_visible only started the effect.
        if (VisibilityEffect* e = visibility_effect_.get(); e && e->is_running()) {
            e->update(step_seconds());
            if (e->finished()) {
                if (e->hiding)
                    SetVisible(false);
                e->showing = e->hiding = false;
            }
            // An effect may freeze its control: then neither the widget's own update nor on_update
            // runs in this step.
            if (!e->updates_control())
                return;
        }
        Widget::Update();
        // A disabled control still gets the widget's own update, but not on_update.
        if (!disabled)
            owner_->on_update(step_seconds());
    }

    void Draw(Velk::Graphics& g) override {
        ProfileScope scope("Control_Impl_::Draw()");
        if (VisibilityEffect* e = visibility_effect_.get(); e && e->is_running()) {
            e->draw(g);
            if (!e->draws_control())
                return;
        }
        if (owner_->is_effect_running()) {
            // Each control is drawn by its own widget, so a control below one with a running
            // effect has to look upwards. The nearest ancestor with a running effect decides;
            // those above it are not asked.
            for (Control* a = parent_; a; a = a->parent()) {
                VisibilityEffect* e = a->impl_->visibility_effect_.get();
                if (e && e->is_running()) {
                    if (!e->draws_control())
                        return;
                    break;
                }
            }
        }
        owner_->on_draw(g);
    }


    // The control's own answer counts only while no effect runs on it or above it, since an effect
    // changes the picture without the control knowing.
    bool StillWhenShown() override { return !owner_->is_effect_running() && owner_->is_still(); }

    void AddChangedAreas(Velk::DirtyAreas& areas, int px, int py) override {
        // During an effect the areas come from the widget's own method, and an override in the
        // control is passed over.
        if (owner_->is_effect_running())
            Widget::AddChangedAreas(areas, px, py);
        else
            owner_->add_changed_areas(areas, px, py);
    }

    // An effect running on the control (or above it) changes its picture.
    bool HidesWidgetsBelow() override {
        return !owner_->is_effect_running() && owner_->is_opaque();
    }

    void MouseEnter() override {
        Widget::MouseEnter();
        owner_->on_mouse_enter();
    }
    void MouseLeave() override {
        Widget::MouseLeave();
        owner_->on_mouse_leave();
    }
    void MouseMove(int px, int py) override {
        Widget::MouseMove(px, py);
        owner_->on_mouse_move(px, py);
    }
    using Widget::MouseDown;
    using Widget::MouseUp;
    void MouseDown(int px, int py, int button, int count) override {
        Widget::MouseDown(px, py, button, count);
        // Button 0 is left and 1 is right; count is the number of clicks in a row. A third click
        // or another button reaches only the widget's own handling.
        if (button == 0 && count == 1)
            owner_->on_left_press(px, py);
        else if (button == 0 && count == 2)
            owner_->on_left_double_press(px, py);
        else if (button == 1 && count == 1)
            owner_->on_right_press(px, py);
        else if (button == 1 && count == 2)
            owner_->on_right_double_press(px, py);
    }
    void MouseUp(int px, int py, int button, int count) override {
        Widget::MouseUp(px, py, button, count);
        // Only a release with count 1 is passed on, so a double press has no release hook of its
        // own.
        if (button == 0 && count == 1)
            owner_->on_left_release(px, py);
        else if (button == 1 && count == 1)
            owner_->on_right_release(px, py);
    }
    // While the cursor is over a widget with the flag, the manager shows the
    // hand.
    void SetHandCursor(bool on) { handCursor = on; }
    void OnActivate() override {
        // Shares activated_ with Control::activate, so whichever route comes first calls the hook
        // and the other does nothing. The flag changes before the call, which also stops a call
        // that comes back here from the hook.
        if (!activated_) {
            activated_ = true;
            owner_->on_activated();
        }
    }
    void OnDeactivate() override {
        if (activated_) {
            activated_ = false;
            owner_->on_deactivated();
        }
    }

    // Not owned: the control owns this widget and resets it in its destructor, so the pointer
    // holds for the widget's whole life.
    Control* owner_;
    bool activated_ = false;
    std::string name_;
    // Null for a detached control and also for one placed straight into the widget manager, where
    // the widget has a parent but the control has none.
    Control* parent_ = nullptr;
    bool property_editable_ = false;
    std::shared_ptr<Tooltip> tooltip_;
    // When both are set, hit_test uses the mask and ignores the animation.
    std::shared_ptr<Velk::MemoryImage> hit_mask_;
    std::shared_ptr<a3d::AnimationRender> hit_animation_;
    Control::AcceptHandler accept_handler_;
    Control::ProcessHandler process_handler_;
    std::string property_manager_id_;
    std::unique_ptr<ControlPropertyHolder> property_holder_;
    std::shared_ptr<VisibilityEffect> visibility_effect_;
};

// A control made this way has no name and therefore no property holder.
Control::Control() : impl_(std::make_unique<Control_Impl_>(this, "", kLangPropertyManagerId)) {}

Control::Control(const std::string& name, const std::string& property_manager_id)
    : impl_(std::make_unique<Control_Impl_>(this, name, property_manager_id)) {
    bind_properties();
}

Control::Control(Control* parent, const std::string& name, const std::string& property_manager_id)
    : impl_(std::make_unique<Control_Impl_>(this, name, property_manager_id)) {
    // Properties are bound before the parent learns of the control, so the parent's
    // on_control_added finds a bound child. As this runs in the base constructor, on_attached is
    // Control's own version and not a subclass's override.
    bind_properties();
    if (parent)
        parent->add_control(this);
}

Control::~Control() {
    // The subclass part is already gone here, so on_detached runs Control's own version.
    remove_from_parent();
    // Children survive, detached; the list changes while they leave.
    while (!impl_->GetChildren().empty()) {
        // Always takes the first child, since each removal changes the list; an iterator kept
        // across RemoveWidget would not be reliable. Widgets that belong to no control are only
        // taken out.
        Velk::Widget* w = impl_->GetChildren().front();
        Control* child = from_widget(w);
        if (Velk::WidgetManager* m = w->GetManager(); m && w->GetParent() == m)
            m->RemoveWidget(w);
        impl_->RemoveWidget(w);
        if (child) {
            child->impl_->parent_ = nullptr;
            child->on_detached();
        }
    }
    impl_.reset();
}

void Control::bind_properties() {
    const std::string& name = impl_->name_;
    // The name is the key to the properties, so a nameless control has none and property_holder
    // returns null.
    if (name.empty())
        return;
    const std::string& id = impl_->property_manager_id_;
    // For the language id the marker is looked up in the common manager instead, while the holder
    // below is still made with the control's own id.
    const std::string marker_id =
        id == kLangPropertyManagerId ? std::string(kCommonPropertyManagerId) : id;
    if (PropertyManagerSelecter* selecter = property_manager_selecter()) {
        if (properties::PropertyManager* m = selecter->get_property_manager(marker_id)) {
            if (properties::PropertiesPtr node = m->find_properties(name)) {
                // The selecter, manager, node and marker may each be absent; then this step is
                // skipped and the holder is still made.
                if (properties::PropertyPtr multi = node->property("multi_instances"))
                    multi->set_transient(true);
            }
        }
    }
    impl_->property_holder_ = std::make_unique<ControlPropertyHolder>(this, name, id);
    // A second registration of the same two updaters: an edit reaches the
    // setters twice, and the second call finds nothing changed.
    impl_->property_holder_->bind_control();
}

// Takes a point in absolute coordinates. It must lie in the control's box, then on a visible pixel
// of the mask or animation if there is one, and then pass the same test in every parent, so a part
// that sticks out of its parent cannot be hit.
bool Control::hit_test(const math::Point2<int>& point) {
    const math::Point2<int> a = absolute_position();
    const int x = point.x, y = point.y;
    // The right and bottom edges are outside: at x 10 with width 50, the hits run from 10 to 59.
    if (x < a.x || y < a.y || x >= a.x + impl_->width || y >= a.y + impl_->height)
        return false;
    if (const std::shared_ptr<Velk::MemoryImage>& mask = impl_->hit_mask_) {
        const int mw = mask->GetWidth(), mh = mask->GetHeight();
        // The mask may be smaller than the control. This check also keeps the index below inside
        // the mask's pixels.
        if (x >= a.x + mw || y >= a.y + mh)
            return false;
        const uint32_t* bits = mask->GetBits();
        // The top byte is the alpha: 0x00FFFFFF misses, 0x01000000 hits. A mask without pixels is
        // missed everywhere.
        if (!bits || (bits[size_t(y - a.y) * size_t(mw) + size_t(x - a.x)] >> 24) == 0)
            return false;
    } else if (const std::shared_ptr<a3d::AnimationRender>& render = impl_->hit_animation_) {
        if (!render->animation())
            return false;
        // The size is that of the frame at the current time, rounded to whole pixels, so the area
        // that can be hit changes as the animation plays.
        const a3d::Bounds b = render->animation()->dimensions(render->get_time());
        const int w = int(b.right - b.left + 0.5f), h = int(b.bottom - b.top + 0.5f);
        if (x >= a.x + w || y >= a.y + h)
            return false;
        // For a mirrored animation the column is negated: 7 pixels from the left edge is looked up
        // at -7.
        const int lx = render->is_mirrored() ? -(x - a.x) : x - a.x;
        if ((render->color_at(lx, y - a.y) >> 24) == 0)
            return false;
    }
    return impl_->parent_ ? impl_->parent_->hit_test(point) : true;
}

std::shared_ptr<Tooltip> Control::tooltip() {
    return impl_->tooltip_;
}
bool Control::is_property_editable() {
    return impl_->property_editable_;
}
AcceptResult Control::accept_event(const events::Event&) {
    return {};
}
ProcessResult Control::process_event(const events::Event&) {
    return {};
}
void Control::on_update(float) {}

bool Control::is_opaque() const { return false; }

bool Control::is_still() { return false; }

void Control::add_changed_areas(Velk::DirtyAreas& areas, int x, int y) {
    // Names the base class's method outright. A plain call would reach Control_Impl_'s override,
    // which calls this method again without end.
    impl_->Velk::Widget::AddChangedAreas(areas, x, y);
}
void Control::on_draw(Velk::Graphics&) {}
void Control::on_activated() {
    // Activates the widget itself, so an override of on_activated should call this version too;
    // the same goes for on_deactivated.
    impl_->Activate();
}
void Control::on_deactivated() {
    impl_->Deactivate();
}
void Control::on_control_added() {}
void Control::on_attached() {}
void Control::on_detached() {}
void Control::on_move(math::Point2<int>&) {}
void Control::on_moved() {}
void Control::on_resize(math::Dimensions2<int>&) {}
void Control::on_resized() {}
void Control::on_visibility_changed() {}
void Control::on_enabled_changed() {}
void Control::on_mouse_move(int, int) {}
void Control::on_mouse_enter() {}
void Control::on_mouse_leave() {}
void Control::on_left_press(int, int) {}
void Control::on_left_release(int, int) {}
void Control::on_left_double_press(int, int) {}
void Control::on_right_press(int, int) {}
void Control::on_right_release(int, int) {}
void Control::on_right_double_press(int, int) {}

Control* Control::parent() {
    return impl_->parent_;
}
const Control* Control::parent() const {
    return impl_->parent_;
}
const std::string& Control::name() const {
    return impl_->name_;
}
Velk::WidgetContainer* Control::widget() const {
    return impl_.get();
}

Control* Control::from_widget(Velk::WidgetContainer* widget) {
    // Gives null for a null widget and for one that was not made by a Control.
    auto* impl = dynamic_cast<Control_Impl_*>(widget);
    return impl ? impl->owner_ : nullptr;
}

math::Point2<int> Control::position() const {
    return {impl_->x, impl_->y};
}

math::Point2<int> Control::absolute_position() const {
    const Velk::Point p = impl_->GetAbsPos();
    return {p.x, p.y};
}

math::Dimensions2<int> Control::dimensions() const {
    return {impl_->width, impl_->height};
}

void Control::set_position(const math::Point2<int>& position) {
    if (position == this->position())
        return;
    math::Point2<int> p = position;
    // The hook may change the target. If it leads back to the present place, nothing moves: at (0,
    // 0), a move to (500, 0) that the hook limits to (0, 0) ends here without on_moved.
    on_move(p);
    if (p == this->position())
        return;
    impl_->Move(p.x, p.y);
    on_moved();
}

void Control::set_dimensions(const math::Dimensions2<int>& dimensions) {
    // Negative sizes become 0, so (-5, 20) is taken as (0, 20). This happens before on_resize, and
    // what the hook puts in is used as it stands.
    math::Dimensions2<int> d(std::max(dimensions.width, 0), std::max(dimensions.height, 0));
    if (d == this->dimensions())
        return;
    on_resize(d);
    if (d == this->dimensions())
        return;
    impl_->Resize(impl_->x, impl_->y, d.width, d.height);
    on_resized();
}

void Control::center_in_parent() {
    if (!impl_->parent_)
        return;
    const math::Dimensions2<int> pd = impl_->parent_->dimensions(), d = dimensions();
    // Integer halves drop the fraction: a child 101 wide in a parent 300 wide goes to x 99. A
    // child larger than its parent gets a negative position.
    set_position({(pd.width - d.width) / 2, (pd.height - d.height) / 2});
}

// Uses the control's name as its skin path and does nothing unless the skin has both values. The
// width must be final by now, as a later resize does not align again.
void Control::align_from_skin() {
    Skin* s = skin();
    const std::string& path = impl_->name_;
    if (!s || !s->value_exist(path, "align") || !s->value_exist(path, "position"))
        return;
    math::Point2<int> p = s->position(path);
    const std::string align = s->string_value(path, "align", "");
    // The skin's x is the anchor. For x 400 and width 120, center gives 340 and right gives 280;
    // with other values x stays the left edge.
    if (align == "center")
        p.x -= impl_->width / 2;
    else if (align == "right")
        p.x -= impl_->width;
    set_position(p);
}

bool Control::is_visible() const {
    return impl_->visible;
}

void Control::set_visible(bool visible) {
    const bool was = impl_->visible;
    VisibilityEffect* e = impl_->visibility_effect_.get();
    // Without an effect, or with one that has finished, the change is made at once.
    if (!e || e->finished()) {
        impl_->SetVisible(visible);
    } else if (visible) {
        if (!e->showing) {
            // The widget has to be visible before the effect starts, or there would be nothing to
            // draw it on. Asking again while the show is under way does not start it over.
            impl_->SetVisible(true);
            e->start(true);
            e->showing = true;
            e->hiding = false;
            e->restart();
        }
    } else if (!e->hiding) {
        // The widget stays visible until the effect finishes.
        e->start(false);
        e->showing = false;
        e->hiding = true;
        e->restart();
    }
    // Compares the request with the widget's state before the call. For a hide with an effect the
    // hook therefore runs now, while the widget is still visible, and not when Update hides it at
    // the end.
    if (visible != was)
        on_visibility_changed();
}

bool Control::is_enabled() const {
    return !impl_->disabled;
}

void Control::set_enabled(bool enabled) {
    if (enabled == is_enabled())
        return;
    impl_->SetDisabled(!enabled);
    on_enabled_changed();
}

void Control::remove_from_parent() {
    Velk::Widget* w = impl_.get();
    // Covers a widget that was put straight into the manager, which parent_ does not record.
    if (Velk::WidgetManager* m = w->GetManager(); m && w->GetParent() == m)
        m->RemoveWidget(w);
    if (Control* old = impl_->parent_) {
        old->impl_->RemoveWidget(w);
        impl_->parent_ = nullptr;
        // Called after both links are cut, so the hook sees a control without a parent. A control
        // that had none gets no call.
        on_detached();
    }
}

void Control::add_control(Control* child) {
    // A widget sits in one place only, so the child leaves its old parent first, and its
    // on_detached runs before on_attached. The child must not be null, and its ownership stays
    // with the caller.
    child->remove_from_parent();
    impl_->AddWidget(child->impl_.get());
    child->impl_->parent_ = this;
    on_control_added();
    child->on_attached();
}

void Control::mark_dirty() {
    impl_->MarkDirty();
}

// Draws the control and its children outside the normal pass, with its origin set by x and y. All
// the graphics and flag settings changed here are put back, but the control stays activated.
void Control::draw_at(Velk::Graphics& g, int x, int y) {
    Velk::PassFlags flags;
    if (Velk::WidgetManager* m = impl_->GetManager())
        m->GetPassFlags(flags);
    else
        flags.over = flags.under = Velk::WidgetFlag::Draw;
    const Velk::FlagChange saved_mod = impl_->flagsMod;
    // Draw is both added and taken out of the removals, so the control is drawn even when its
    // screen has removed all flags, as a hidden one does.
    impl_->flagsMod.add |= Velk::WidgetFlag::Draw;
    impl_->flagsMod.remove &= ~Velk::WidgetFlag::Draw;
    const float tx = g.transX, ty = g.transY;
    const bool fast = g.GetFastStretch();
    // Replaces the translation instead of adding to it, so x and y do not depend on what the
    // caller had set.
    g.transX = float(x);
    g.transY = float(y);
    activate();
    impl_->DrawAll(flags, g);
    g.transX = tx;
    g.transY = ty;
    g.SetFastStretch(fast);
    impl_->flagsMod = saved_mod;
}

void Control::activate() {
    if (!impl_->activated_) {
        // Set before the hook, so an activate called from inside on_activated does nothing.
        impl_->activated_ = true;
        on_activated();
    }
}

void Control::deactivate() {
    if (impl_->activated_) {
        impl_->activated_ = false;
        on_deactivated();
    }
}

bool Control::is_activated() const {
    return impl_->activated_;
}

void Control::set_tooltip(std::shared_ptr<Tooltip> tooltip) {
    impl_->tooltip_ = std::move(tooltip);
}
void Control::set_property_editable(bool editable) {
    impl_->property_editable_ = editable;
}
ControlPropertyHolder* Control::property_holder() const {
    return impl_->property_holder_.get();
}
void Control::set_hit_mask(const std::shared_ptr<Velk::MemoryImage>& mask) {
    // The mask is shared, not copied: later changes to its pixels change what can be hit.
    impl_->hit_mask_ = mask;
}

void Control::set_hit_mask(Velk::Image* image) {
    if (!image) {
        impl_->hit_mask_.reset();
        return;
    }
    // Draws the image into a picture of its own, so the mask needs the image only during this call
    // and does not follow later changes to it.
    auto copy = std::make_shared<Velk::MemoryImage>();
    copy->Create(image->GetWidth(), image->GetHeight());
    Velk::Graphics g(copy.get());
    g.DrawImage(image, 0, 0);
    impl_->hit_mask_ = std::move(copy);
}

void Control::set_hit_animation(std::shared_ptr<a3d::AnimationRender> animation) {
    impl_->hit_animation_ = std::move(animation);
}
void Control::set_hand_cursor(bool on) {
    impl_->SetHandCursor(on);
}
void Control::set_accept_handler(AcceptHandler handler) {
    impl_->accept_handler_ = std::move(handler);
}
void Control::set_process_handler(ProcessHandler handler) {
    impl_->process_handler_ = std::move(handler);
}

AcceptResult Control::filter_event(const events::Event& event) {
    // A handler that is set replaces accept_event and is not run in addition to it; handle_event
    // treats process_event the same way.
    return impl_->accept_handler_ ? impl_->accept_handler_(event, this) : accept_event(event);
}

ProcessResult Control::handle_event(const events::Event& event) {
    return impl_->process_handler_ ? impl_->process_handler_(event, this) : process_event(event);
}

void Control::set_visibility_effect(std::shared_ptr<VisibilityEffect> effect) {
    impl_->visibility_effect_ = std::move(effect);
    // The effect learns its control here, so one effect object should not be given to two
    // controls: the later one would take over the target.
    if (impl_->visibility_effect_)
        impl_->visibility_effect_->target = this;
}

std::shared_ptr<VisibilityEffect> Control::visibility_effect() const {
    return impl_->visibility_effect_;
}

bool Control::is_effect_running() const {
    VisibilityEffect* e = impl_->visibility_effect_.get();
    if (e && e->is_running())
        return true;
    // Asks the parents up to the top, so an effect on a panel counts for everything inside it.
    return impl_->parent_ && impl_->parent_->is_effect_running();
}

bool Control::is_on_top_screen() const {
    // Walks the widget tree and not parent_, so containers that are no controls are stepped over.
    // The first ScreenControl found decides, and a control under none is on no screen.
    for (Velk::WidgetContainer* w = impl_.get(); w; w = w->GetParent()) {
        if (auto* screen_control = dynamic_cast<ScreenControl*>(from_widget(w)))
            return screen_control->screen() && screen_control->screen()->is_top();
    }
    return false;
}

void Control::set_use_property_layout(bool on) {
    use_property_layout_switch = on;
}

bool Control::use_property_layout() {
    return use_property_layout_switch;
}

} // namespace tavik::wendle
