/*
 * Runs a stack of screens through queued commands. switch_to, push and pop only add to commands_;
 * calculate applies them in batches while the transition reports finished, and refresh_top_group
 * then opens, shows and activates the visible group. Each screen keeps its state in record_, whose
 * flags make a hook run only on a real change. Commands queued inside a hook wait for the next
 * batch, in the same calculate or a later one.
 */
#include "wendle/screens/ScreenSystem.h"

#include <algorithm>
#include <set>

#include "t/Log.h"
#include "t/Profiler.h"

namespace tavik::screens {

namespace {

Logger screen_log("ScreenSystem", kLogInfo, 0);

} // namespace

Screen::Screen() = default;
Screen::~Screen() = default;

bool Screen::is_top() const {
    return record_.system && record_.system->top().get() == this;
}

void Screen::on_open() {}
void Screen::on_close() {}
void Screen::on_push() {}
void Screen::on_pop() {}
void Screen::on_show() {}
void Screen::on_hide() {}
void Screen::on_activated() {}
void Screen::on_deactivated() {}
void Screen::on_calculate() {}
void Screen::on_reserved() {}

// The flag goes up before the hook runs, so a hook that leads back here does not run twice. The
// other four flag methods keep the same order.
void Screen::open() {
    if (record_.opened)
        return;
    record_.opened = true;
    on_open();
}

void Screen::show() {
    if (record_.shown)
        return;
    record_.shown = true;
    on_show();
}

void Screen::hide() {
    if (!record_.shown)
        return;
    record_.shown = false;
    // With close_on_hide the opened flag is cleared too, so on_open runs again when the screen
    // next joins the visible group. on_close comes before on_hide.
    if (record_.close_on_hide && record_.opened) {
        record_.opened = false;
        on_close();
    }
    on_hide();
}

void Screen::activate() {
    if (record_.activated)
        return;
    record_.activated = true;
    on_activated();
}

void Screen::deactivate() {
    if (!record_.activated)
        return;
    record_.activated = false;
    on_deactivated();
}

ScreenSystem::ScreenSystem() = default;

ScreenSystem::~ScreenSystem() {
    commands_.clear();
    stack_.clear();
    log_text_entry(screen_log, "screens::~ScreenSystem_Impl_");
}

void ScreenSystem::switch_to(const std::shared_ptr<Screen>& screen) {
    // Claiming the screen before its command is applied makes is_stacked true at once; clear
    // undoes the claim for screens still in the queue.
    screen->record_.system = this;
    on_switch_queued(screen);
    commands_.push_back(Command{Command::Kind::switch_to, screen.get(), screen});
}

void ScreenSystem::push(const std::shared_ptr<Screen>& screen) {
    screen->record_.system = this;
    on_push_queued(screen);
    commands_.push_back(Command{Command::Kind::push, screen.get(), screen});
}

void ScreenSystem::pop(Screen* screen) {
    on_pop_queued();
    // The pointer is only compared in apply_pop and does not keep the screen alive.
    commands_.push_back(Command{Command::Kind::pop, screen, nullptr});
}

void ScreenSystem::calculate() {
    ProfileScope scope("screens::ScreenSystem::calculate()");
    ++calculations_;
    on_calculation_started();
    if (suspended_) {
        on_suspended_calculate();
        return;
    }
    // Remembers which screens have had on_calculate, so further passes of the loop call it only on
    // screens new to this calculate.
    std::set<Screen*> calculated;
    for (;;) {
        apply_commands();
        // A copy, because a hook may call clear and empty stack_ during the walk; its shared
        // pointers also keep the screens alive meanwhile.
        const std::vector<std::shared_ptr<Screen>> walk = stack_;
        for (const std::shared_ptr<Screen>& s : walk) {
            if (s && s->is_shown() && calculated.insert(s.get()).second)
                s->on_calculate();
            if (!commands_.empty())
                break;
        }
        on_calculate();
        if (commands_.empty() || !is_transition_finished())
            return;
    }
}

void ScreenSystem::apply_commands() {
    if (commands_.empty() || !is_transition_finished())
        return;
    while (!commands_.empty() && is_transition_finished()) {
        // Swapping the queue out lets hooks queue more while the batch runs. The transition is
        // asked between batches, not between commands: a pop and a push queued together are both
        // applied even if the pop begins a transition.
        std::vector<Command> batch;
        batch.swap(commands_);
        for (const Command& c : batch)
            apply(c);
        refresh_top_group();
    }
    on_commands_applied();
}

void ScreenSystem::apply(const Command& command) {
    switch (command.kind) {
    case Command::Kind::switch_to:
        apply_switch(command.screen);
        break;
    case Command::Kind::push:
        apply_push(command.screen);
        break;
    case Command::Kind::pop:
        apply_pop(command.key);
        break;
    }
}

void ScreenSystem::remove_entries(Screen* screen) {
    stack_.erase(std::remove_if(stack_.begin(), stack_.end(),
                                [&](const auto& s) { return s.get() == screen; }),
                 stack_.end());
}

void ScreenSystem::apply_switch(const std::shared_ptr<Screen>& screen) {
    // The current visible group goes away, down to and with its full screen.
    for (size_t i = stack_.size(); i-- > 0;) {
        Screen* s = stack_[i].get();
        if (!s)
            continue;
        // Hidden screens stay in the stack. With a popup B over a full A, switching to C hides B,
        // then A, and leaves A, B, C; popping C later lets refresh_top_group show B and A again.
        s->deactivate();
        s->hide();
        if (!s->is_popup())
            break;
    }
    // A screen already in the stack is moved to the top rather than entered twice.
    remove_entries(screen.get());
    stack_.push_back(screen);
    screen->record_.system = this;
    on_screen_switched_to(screen);
    screen->on_push();
}

void ScreenSystem::apply_push(const std::shared_ptr<Screen>& screen) {
    if (!stack_.empty() && stack_.back())
        stack_.back()->deactivate();
    remove_entries(screen.get());
    screen->record_.system = this;
    // The popup flag makes refresh_top_group go on to the screens below, which is why the old top
    // is deactivated but not hidden.
    screen->record_.popup = true;
    stack_.push_back(screen);
    on_screen_pushed(screen);
    screen->on_push();
}

void ScreenSystem::apply_pop(Screen* key) {
    if (stack_.empty() || (key && stack_.back().get() != key))
        return;
    // Runs again while the new top is a null entry, so a pop ends on a real screen or an empty
    // stack.
    do {
        // Kept alive through the hooks even when the entry goes.
        const std::shared_ptr<Screen> leaving = stack_.back();
        if (leaving) {
            leaving->deactivate();
            leaving->hide();
            leaving->on_pop();
            leaving->record_.system = nullptr;
        }
        on_screen_popped();
        // A hook may have emptied the stack through clear, so the entry goes only if it is still
        // on top.
        if (!stack_.empty() && stack_.back() == leaving)
            stack_.pop_back();
    } while (!stack_.empty() && !stack_.back());
}

// Opens the whole group before showing any of it, then activates the top alone. If a hook queues a
// command the rest is skipped, because the stack is about to change and this runs again after that
// batch.
void ScreenSystem::refresh_top_group() {
    if (!commands_.empty())
        return;
    for (size_t i = stack_.size(); i-- > 0;) {
        const std::shared_ptr<Screen> s = stack_[i];
        if (s)
            s->open();
        if (!commands_.empty())
            return;
        if (s && !s->is_popup())
            break;
    }
    for (size_t i = stack_.size(); i-- > 0;) {
        const std::shared_ptr<Screen> s = stack_[i];
        if (s)
            s->show();
        if (!commands_.empty())
            return;
        if (s && !s->is_popup())
            break;
    }
    if (!stack_.empty() && stack_.back())
        stack_.back()->activate();
}

void ScreenSystem::clear() {
    std::vector<Command> queued;
    queued.swap(commands_);
    // Every stacked screen leaves as a pop would take it, the top first, so
    // what a screen turned on while stacked is turned off again.
    while (!stack_.empty()) {
        const std::shared_ptr<Screen> leaving = stack_.back();
        // A screen that another stack has claimed since is dropped without hooks, as its record
        // now belongs to that stack.
        if (leaving && leaving->record_.system == this) {
            leaving->deactivate();
            leaving->hide();
            leaving->on_pop();
            leaving->record_.system = nullptr;
        }
        if (!stack_.empty() && stack_.back() == leaving)
            stack_.pop_back();
    }
    commands_.clear();
    // A queued screen belonged to this stack without joining it: no hook ran.
    for (const Command& c : queued)
        if (c.screen && c.screen->record_.system == this)
            c.screen->record_.system = nullptr;
    on_cleared();
}

std::shared_ptr<Screen> ScreenSystem::top() const {
    return stack_.empty() ? nullptr : stack_.back();
}

void ScreenSystem::suspend() {
    suspended_ = true;
    if (const std::shared_ptr<Screen> t = top())
        t->deactivate();
}

void ScreenSystem::resume() {
    suspended_ = false;
    if (const std::shared_ptr<Screen> t = top())
        t->activate();
}

bool ScreenSystem::is_screen_change_pending() const {
    std::vector<std::shared_ptr<Screen>> copy = stack_;
    // Null stands for a pushed popup, so taking it off again is no change. With a popup B over a
    // full A, one queued pop gives false and two give true.
    const auto pop_is_change = [&copy]() {
        const std::shared_ptr<Screen> t = copy.back();
        copy.pop_back();
        return t && !t->is_popup();
    };
    for (const Command& c : commands_) {
        switch (c.kind) {
        case Command::Kind::switch_to:
            return true;
        case Command::Kind::push:
            copy.push_back(nullptr);
            break;
        case Command::Kind::pop:
            if (!copy.empty() && pop_is_change())
                return true;
            break;
        }
    }
    return false;
}

std::vector<std::shared_ptr<Screen>> ScreenSystem::pending_stack() const {
    std::vector<std::shared_ptr<Screen>> copy = stack_;
    for (const Command& c : commands_) {
        switch (c.kind) {
        case Command::Kind::switch_to:
        case Command::Kind::push:
            copy.push_back(c.screen);
            break;
        case Command::Kind::pop:
            if (!copy.empty())
                copy.pop_back();
            break;
        }
    }
    return copy;
}

void ScreenSystem::on_switch_queued(const std::shared_ptr<Screen>&) {}
void ScreenSystem::on_push_queued(const std::shared_ptr<Screen>&) {}
void ScreenSystem::on_pop_queued() {}
void ScreenSystem::on_commands_applied() {}
void ScreenSystem::on_screen_switched_to(const std::shared_ptr<Screen>&) {}
void ScreenSystem::on_screen_pushed(const std::shared_ptr<Screen>&) {}
void ScreenSystem::on_screen_popped() {}
void ScreenSystem::on_calculate() {}
void ScreenSystem::on_reserved() {}
bool ScreenSystem::is_transition_finished() {
    return true;
}
void ScreenSystem::on_cleared() {}

} // namespace tavik::screens
