/*
 * Ties a root control's life to the screen stack. Construction loads the skin's resources and sets
 * up the root with its widget flags taken off; opening activates it, at once or when a loading
 * screen reports the groups loaded, and showing and hiding give the flags back and take them away.
 * Push and pop effects stand in for the root through a separate effect control; on_calculate
 * notices their end and then brings the root back or closes the screen. Pushes and pops of the
 * group manager's current group must stay paired.
 */
#include "wendle/gui/BasicScreen.h"

#include "src/resources/Group.h"
#include "src/resources/GroupResourceManager.h"
#include "t/Profiler.h"
#include "t/Raise.h"
#include "velk/app/VelkAppBase.h"
#include "velk/widgets/WidgetFlags.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/gui/GrmLoadingScreen.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/screens/ScreenControl.h"
#include "wendle/screens/ScreenEffect.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::wendle {

namespace {

// The six lowest bits set. As the second argument of FlagChange it removes these flags, as the
// first it adds them.
constexpr int32_t kAllWidgetFlags = 63;

math::Dimensions2<int>& dimensions_value() {
    // Built at the first call, so the size can be set or read from other static initialisers
    // whatever their order.
    static math::Dimensions2<int> value;
    return value;
}

// The application's group resource manager, when it has one.
resources::GroupResourceManager* group_manager() {
    return Velk::gVelkApp ? dynamic_cast<resources::GroupResourceManager*>(
                                Velk::gVelkApp->resourceManager.get())
                          : nullptr;
}

Velk::WidgetManager* widget_manager() {
    return Velk::gVelkApp ? Velk::gVelkApp->GetWidgetManager() : nullptr;
}

} // namespace

void set_screen_dimensions(const math::Dimensions2<int>& dimensions) {
    dimensions_value() = dimensions;
}

const math::Dimensions2<int>& screen_dimensions() {
    return dimensions_value();
}

math::Vector2<int> display_offset() {
    return Velk::gVelkApp ? math::Vector2<int>(Velk::gVelkApp->mOffsetX, Velk::gVelkApp->mOffsetY)
                          : math::Vector2<int>();
}

BasicScreen::BasicScreen() {
    init(new ScreenControl("", this));
}

BasicScreen::BasicScreen(const std::string& skin_path) : skin_path_(skin_path) {
    init(nullptr);
}

BasicScreen::BasicScreen(const std::string& skin_path, Control* root_control)
    : skin_path_(skin_path) {
    init(root_control);
}

// Takes ownership of given_root. The resources are loaded before set_path or the ScreenControl
// constructor runs, because the control reads its look from them.
void BasicScreen::init(Control* given_root) {
    if (!skin_path_.empty()) {
        ProfileScope scope("BasicScreen_Impl_() skin().load_resources(screen_skin_path)");
        if (Skin* s = skin())
            s->load_resources(skin_path_);
        if (auto* screen_control = dynamic_cast<ScreenControl*>(given_root))
            screen_control->set_path(skin_path_);
    }
    root_control_.reset(given_root ? given_root : new ScreenControl(skin_path_, this));
    const math::Vector2<int> offset = display_offset();
    // Cancels the display offset: with an offset of (80, 0) the root goes to (-80, 0). The effect
    // control gets the same place, so an effect covers the same area as the screen.
    root_control_->set_position({-offset.x, -offset.y});
    effect_control_ = std::make_unique<ScreenEffectControl>();
    effect_control_->set_position({-offset.x, -offset.y});
    effect_control_->set_dimensions(screen_dimensions());
    // The flags stay off until on_show adds them, so a screen that is built but not shown takes no
    // part in the widget passes.
    root_control_->widget()->flagsMod = Velk::FlagChange(0, kAllWidgetFlags);
}

BasicScreen::~BasicScreen() {
    ProfileScope scope("BasicScreen_Impl_::~BasicScreen_Impl_()");
    // Both controls go before the unload, since they may still use the skin's resources while they
    // are destroyed.
    effect_control_.reset();
    root_control_.reset();
    if (!skin_path_.empty())
        if (Skin* s = skin())
            s->unload_resources(skin_path_);
}

Control* BasicScreen::control() const {
    if (!root_control_)
        throw_logic_error(
            SourceLocation{"wendle\\gui\\BasicScreen", 169, "tavik::wendle::BasicScreen::control"},
            "There is no control installed.");
    return root_control_.get();
}

math::Dimensions2<int> BasicScreen::control_dimensions() const {
    return control()->dimensions();
}

// The layer's system is a subclass of the one the base class knows. The result is null when the
// screen is in no system or in one of another type.
ScreenSystem* BasicScreen::screen_system() const {
    return dynamic_cast<ScreenSystem*>(Screen::screen_system());
}

void BasicScreen::set_resource_group(const std::string& name) {
    resources::GroupResourceManager* grm = group_manager();
    // pop_current_group takes no name, so the old group must be popped before the new one is
    // pushed. A screen that is not stacked only stores the name, and on_push pushes it later.
    if (is_stacked() && !resource_group_.empty() && grm)
        grm->pop_current_group();
    resource_group_ = name;
    if (is_stacked() && !resource_group_.empty() && grm)
        grm->push_current_group(resource_group_);
}

void BasicScreen::set_control_visible(bool visible) {
    control()->set_visible(visible);
}

void BasicScreen::set_input_blocked(bool blocked) {
    // Assigns the whole change, replacing what on_show or on_hide put there; the next show or hide
    // replaces it in turn.
    control()->widget()->flagsMod = blocked ? Velk::FlagChange(0, Velk::WidgetFlag::AllowMouse)
                                            : Velk::FlagChange(Velk::WidgetFlag::AllowMouse, 0);
    control()->mark_dirty();
}

// Needs a non-null effect. The root is hidden while the effect control is in the widget manager,
// so whoever ends the effect decides whether the root is shown again.
void BasicScreen::show_effect(ScreenEffect* effect) {
    if (Velk::WidgetManager* m = widget_manager())
        m->AddWidget(static_cast<Velk::Widget*>(effect_control_->widget()));
    effect_control_->set_effect(effect);
    effect->set_control(effect_control_.get());
    control()->set_visible(false);
}

void BasicScreen::hide_effect(ScreenEffect* effect) {
    if (Velk::WidgetManager* m = widget_manager())
        m->RemoveWidget(static_cast<Velk::Widget*>(effect_control_->widget()));
    // The started mark is cleared before finish, so finish already sees the effect as not started.
    effect->set_started(false);
    effect->finish();
}

void BasicScreen::start_push_effect() {
    // The subclass keeps ownership; the pointer is held only until the effect ends or the screen
    // is hidden.
    push_effect_ = get_push_effect();
    if (!push_effect_)
        return;
    show_effect(push_effect_);
    push_effect_->start();
    push_effect_->set_started(true);
}

// Starting the effect does not close the screen: on_calculate does that once the effect stops
// running.
void BasicScreen::start_pop_effect(bool close_without_effect) {
    pop_effect_ = get_pop_effect();
    if (pop_effect_) {
        show_effect(pop_effect_);
        pop_effect_->start();
        pop_effect_->set_started(true);
    } else if (close_without_effect) {
        close();
    }
}

bool BasicScreen::is_effect_control_shown() const {
    return effect_control_->widget()->GetManager() != nullptr;
}

void BasicScreen::close() {
    if (screens::ScreenSystem* system = Screen::screen_system())
        system->pop(this);
}

void BasicScreen::on_open() {
    // The set is rebuilt on every opening and kept afterwards, because on_show uses it to restart
    // the groups' timers.
    resource_groups_.clear();
    add_resource_groups(resource_groups_);
    if (!resource_groups_.empty()) {
        // A subclass that returns null here skips the wait, and its controls are activated at
        // once.
        if (std::shared_ptr<BasicScreen> loading = create_loading_screen()) {
            if (auto* grm_loading = dynamic_cast<GrmLoadingScreen*>(loading.get())) {
                grm_loading->set_groups(resource_groups_);
                // The callback holds a plain pointer to this screen, so the screen must live until
                // the loading is done. A loading screen of another type gets neither the groups
                // nor the callback and has to see to the activation itself.
                grm_loading->set_on_loaded([this] { activate_control(); });
            }
            Screen::screen_system()->switch_to(loading);
            return;
        }
    }
    activate_control();
}

void BasicScreen::on_close() {
    root_control_->deactivate();
}

void BasicScreen::on_push() {
    // The name is tested the same way in on_pop, so a screen without a group neither pushes nor
    // pops.
    if (!resource_group_.empty())
        if (resources::GroupResourceManager* grm = group_manager())
            grm->push_current_group(resource_group_);
}

void BasicScreen::on_pop() {
    if (!resource_group_.empty())
        if (resources::GroupResourceManager* grm = group_manager())
            grm->pop_current_group();
}

void BasicScreen::on_show() {
    // Every pass, but no dirty mark on every update: each control marks its
    // own picture's changes (see Control::is_still).
    control()->widget()->flagsMod =
        Velk::FlagChange(kAllWidgetFlags & ~Velk::WidgetFlag::AlwaysDirty, 0);
    if (resources::GroupResourceManager* grm = group_manager())
        for (const std::string& name : resource_groups_)
            if (std::shared_ptr<resources::Group> group = grm->find_group(name))
                group->restart_timer();
}

void BasicScreen::on_hide() {
    Control* root = control();
    // A push effect cut short by hiding is ended here and the root made visible again, as
    // show_effect had hidden it. on_push_effect_finished is not called in this case.
    if (push_effect_ && push_effect_->is_started()) {
        hide_effect(push_effect_);
        push_effect_ = nullptr;
        root->set_visible(true);
    }
    root->widget()->flagsMod = Velk::FlagChange(0, kAllWidgetFlags);
}

void BasicScreen::on_activated() {
    if (ScreenSystem* system = screen_system())
        if (system->cursor() != 0)
            system->set_cursor(0);
    if (auto* screen_control = dynamic_cast<ScreenControl*>(root_control_.get()))
        screen_control->set_centred(is_popup());
    // Makes up for the close that on_calculate put off while another screen lay on top. The mark
    // is cleared first, so the pop is asked for once.
    if (pop_pending_) {
        pop_pending_ = false;
        close();
    }
}

void BasicScreen::on_deactivated() {}

void BasicScreen::on_calculate() {
    if (push_effect_ && !push_effect_->is_running()) {
        ScreenEffect* finished = push_effect_;
        hide_effect(finished);
        // Cleared before the hook runs, so an effect that on_push_effect_finished starts is not
        // wiped out.
        push_effect_ = nullptr;
        control()->set_visible(true);
        on_push_effect_finished();
    }
    if (pop_effect_ && !pop_effect_->is_running()) {
        ScreenEffect* finished = pop_effect_;
        hide_effect(finished);
        pop_effect_ = nullptr;
        on_pop_effect_finished();
        // The pop is only queued, so the root stays hidden to keep it from flashing up between the
        // effect's end and the removal. This comes after the hook, and so wins over a hook that
        // shows the root.
        control()->set_visible(false);
        // Only this screen leaves: when another was pushed over it meanwhile,
        // the pop waits until this screen is on top again.
        if (is_top())
            close();
        else
            pop_pending_ = true;
    }
}

void BasicScreen::before_widget_added() {}
void BasicScreen::after_widget_removed() {}

void BasicScreen::center() {
    Control* root = control();
    const math::Vector2<int> offset = display_offset();
    if (is_popup()) {
        const math::Dimensions2<int>& screen = screen_dimensions();
        const math::Dimensions2<int> d = root->dimensions();
        // On an 800 by 600 screen with no offset, a 400 by 300 popup goes to (200, 150).
        root->set_position({screen.width / 2 - d.width / 2 - offset.x,
                            screen.height / 2 - d.height / 2 - offset.y});
    } else {
        root->set_position({-offset.x, -offset.y});
    }
}

void BasicScreen::activate_control() {
    root_control_->activate();
}

std::shared_ptr<BasicScreen> BasicScreen::create_loading_screen() {
    return std::make_shared<GrmLoadingScreen>();
}

// The base adds the screen's own group. An override that leaves out the base call also leaves that
// group out of the loading and the timer restarts.
void BasicScreen::add_resource_groups(std::set<std::string>& groups) {
    if (!resource_group_.empty())
        groups.insert(resource_group_);
}

void BasicScreen::on_reserved_hook() {}
void BasicScreen::on_escape() {}
void BasicScreen::on_enter() {}
void BasicScreen::on_background_click() {}
void BasicScreen::draw(Velk::Graphics&) {}

bool BasicScreen::is_still() { return false; }
void BasicScreen::on_mouse_move(int, int) {}
ScreenEffect* BasicScreen::get_push_effect() {
    return nullptr;
}
void BasicScreen::on_push_effect_finished() {}
ScreenEffect* BasicScreen::get_pop_effect() {
    return nullptr;
}
void BasicScreen::on_pop_effect_finished() {}

} // namespace tavik::wendle
