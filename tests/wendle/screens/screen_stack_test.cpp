// The screen stack driven through calculate: hook order, batches, the
// transition gate, suspension and misuse.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "wendle/screens/ScreenSystem.h"

namespace {

using tavik::screens::Screen;
using Log = std::vector<std::string>;

// A screen that logs its hooks as "name.hook"; a hook can run an action once.
class LoggingScreen : public Screen {
public:
    // The log is held by reference and shared between screens, so the order of hooks across
    // different screens can be read from one list.
    LoggingScreen(std::string name, Log& log) : name_(std::move(name)), log_(log) {}

    // Both actions are used up by their first run; a test that wants a second run has to set them
    // again.
    std::function<void()> on_open_action;
    std::function<void()> on_activated_action;

protected:
    // The hook is noted before its action runs, so anything the action causes appears after it in
    // the log, and a throwing action still leaves its note.
    void on_open() override {
        note("on_open");
        run(on_open_action);
    }
    void on_close() override { note("on_close"); }
    void on_push() override { note("on_push"); }
    void on_pop() override { note("on_pop"); }
    void on_show() override { note("on_show"); }
    void on_hide() override { note("on_hide"); }
    void on_activated() override {
        note("on_activated");
        run(on_activated_action);
    }
    void on_deactivated() override { note("on_deactivated"); }
    void on_calculate() override { note("on_calculate"); }

private:
    void note(const char* hook) { log_.push_back(name_ + "." + hook); }
    // The action is moved out and the member cleared before the call, so it cannot run twice, even
    // if it throws or leads back into the same hook. The explicit nullptr is needed because a
    // moved-from std::function is not guaranteed to be empty.
    static void run(std::function<void()>& action) {
        if (auto a = std::move(action)) {
            action = nullptr;
            a();
        }
    }
    std::string name_;
    Log& log_;
};

// Makes the transition gate a plain flag and counts two hooks: `applied` goes up per batch of
// applied commands, `calculated` per calculate that reaches on_calculate.
class GatedStack : public tavik::screens::ScreenSystem {
public:
    // The gate starts open, so tests that don't care about transitions see their commands applied
    // at the next calculate.
    bool finished = true;
    int applied = 0;
    int calculated = 0;

protected:
    bool is_transition_finished() override { return finished; }
    void on_commands_applied() override { ++applied; }
    void on_calculate() override { ++calculated; }
};

class ScreenStack : public ::testing::Test {
protected:
    std::shared_ptr<LoggingScreen> make(const std::string& name) {
        return std::make_shared<LoggingScreen>(name, log_);
    }
    // The log since the last call.
    Log take() {
        // The swap hands over the entries and leaves the log empty, so each check compares just
        // the hooks that ran since the one before. Tests also call it to discard the hooks of
        // their setup.
        Log out;
        out.swap(log_);
        return out;
    }
    // Listed from the bottom of the stack to the top, as plain pointers that compare directly with
    // a.get() and the like.
    std::vector<Screen*> stack() const {
        std::vector<Screen*> out;
        for (const auto& s : stack_.screens())
            out.push_back(s.get());
        return out;
    }

    // Declared before the stack and so destroyed after it: screens released by the stack's
    // destructor still have a log to refer to.
    Log log_;
    GatedStack stack_;
};

TEST_F(ScreenStack, SwitchPushAndPopRunTheirHooksInOrder) {
    auto a = make("A"), b = make("B"), p = make("P");
    stack_.switch_to(a);
    stack_.calculate();
    take();

    // switch_to leaves A on the stack but hides it, so A gets no on_pop and no longer takes part
    // in calculate.
    stack_.switch_to(b);
    stack_.calculate();
    EXPECT_EQ(take(), (Log{"A.on_deactivated", "A.on_hide", "B.on_push", "B.on_open", "B.on_show",
                           "B.on_activated", "B.on_calculate"}));
    EXPECT_EQ(stack(), (std::vector<Screen*>{a.get(), b.get()}));
    EXPECT_FALSE(a->is_shown());
    EXPECT_TRUE(b->is_top() && b->is_activated() && !b->is_popup());

    // push marks P as a popup. B beneath it loses activation but stays shown, so there is no
    // B.on_hide and B is still calculated, before P.
    stack_.push(p);
    stack_.calculate();
    EXPECT_EQ(take(), (Log{"B.on_deactivated", "P.on_push", "P.on_open", "P.on_show",
                           "P.on_activated", "B.on_calculate", "P.on_calculate"}));
    EXPECT_TRUE(b->is_shown() && p->is_popup());

    // B was never hidden, so it comes back with on_activated alone, without a second on_show.
    stack_.pop();
    stack_.calculate();
    EXPECT_EQ(take(), (Log{"P.on_deactivated", "P.on_hide", "P.on_pop", "B.on_activated",
                           "B.on_calculate"}));
    EXPECT_FALSE(p->is_stacked());
    EXPECT_TRUE(p->is_popup()); // the mark survives the pop

    // Popping B uncovers A, which is shown and activated but not opened again.
    stack_.pop();
    stack_.calculate();
    EXPECT_EQ(take(), (Log{"B.on_deactivated", "B.on_hide", "B.on_pop", "A.on_show",
                           "A.on_activated", "A.on_calculate"}));
}

// Both commands sit in one batch, and the hooks show a single refresh after them. Two batches have
// been applied in total: the first for B, the second for the pop and the switch together.
TEST_F(ScreenStack, CommandsQueuedTogetherRefreshOnce) {
    auto b = make("B"), c = make("C");
    stack_.switch_to(b);
    stack_.calculate();
    take();
    stack_.pop();
    stack_.switch_to(c);
    stack_.calculate();
    EXPECT_EQ(take(), (Log{"B.on_deactivated", "B.on_hide", "B.on_pop", "C.on_push", "C.on_open",
                           "C.on_show", "C.on_activated", "C.on_calculate"}));
    EXPECT_EQ(stack_.applied, 2);
}

TEST_F(ScreenStack, AHookThatQueuesSkipsItsBatchRefresh) {
    auto a = make("A"), b = make("B");
    // The push happens while the first batch is being applied, so a new command is already waiting
    // when that batch would refresh the stack.
    a->on_open_action = [&] { stack_.push(b); };
    stack_.switch_to(a);
    stack_.calculate();
    // A's open queued B: A is never shown or activated by the first batch,
    // and B is applied in the same calculate.
    EXPECT_EQ(take(), (Log{"A.on_push", "A.on_open", "B.on_push", "B.on_open", "B.on_show",
                           "A.on_show", "B.on_activated", "A.on_calculate", "B.on_calculate"}));
    // B is a popup, so A is shown as well. The expected log has the refresh showing screens from
    // the top down, B before A, then activating the top one, while calculate runs from the bottom
    // up.
    EXPECT_EQ(stack(), (std::vector<Screen*>{a.get(), b.get()}));
}

TEST_F(ScreenStack, AClosedGateHoldsCommandsButKeepsCalculating) {
    auto a = make("A"), b = make("B");
    stack_.switch_to(a);
    stack_.calculate();
    take();
    stack_.finished = false;
    stack_.switch_to(b);
    // The closed gate holds back the switch, but the shown screen is still calculated and the
    // stack's own hook runs a second time.
    stack_.calculate();
    EXPECT_EQ(take(), (Log{"A.on_calculate"}));
    EXPECT_EQ(stack_.calculated, 2);
    // A screen counts as stacked from the moment it is queued, before it is on top or has had any
    // hook.
    EXPECT_TRUE(b->is_stacked());
    EXPECT_FALSE(b->is_top());
    EXPECT_FALSE(stack_.commands_empty());

    // suspend works at once, without a calculate. While it lasts, calculate does nothing even with
    // the gate open: no hooks, no count, and the queued switch stays put.
    stack_.suspend();
    EXPECT_EQ(take(), (Log{"A.on_deactivated"}));
    stack_.finished = true;
    stack_.calculate();
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(stack_.calculated, 2);
    // resume reactivates A straight away, and the held switch to B goes through at the next
    // calculate.
    stack_.resume();
    EXPECT_EQ(take(), (Log{"A.on_activated"}));
    stack_.calculate();
    EXPECT_TRUE(b->is_top());
}

TEST_F(ScreenStack, SwitchingToAStackedScreenMovesItWithoutReopening) {
    auto a = make("A"), b = make("B");
    stack_.switch_to(a);
    stack_.calculate();
    stack_.switch_to(b);
    stack_.calculate();
    take();
    // A moves from the bottom to the top instead of being added twice. It gets on_push again, but
    // neither on_pop nor on_open, since it never left the stack.
    stack_.switch_to(a);
    stack_.calculate();
    EXPECT_EQ(take(), (Log{"B.on_deactivated", "B.on_hide", "A.on_push", "A.on_show",
                           "A.on_activated", "A.on_calculate"}));
    EXPECT_EQ(stack(), (std::vector<Screen*>{b.get(), a.get()}));
}

TEST_F(ScreenStack, MisuseChangesNothing) {
    stack_.pop();
    stack_.calculate(); // popping an empty stack
    auto a = make("A"), b = make("B");
    stack_.switch_to(a);
    stack_.push(b);
    stack_.calculate();
    take();
    // A pop that names a screen applies when that screen is on top. Here it is dropped, and the
    // log shows nothing but the usual calculate of both screens.
    stack_.pop(a.get()); // a is not on top
    stack_.calculate();
    EXPECT_EQ(stack(), (std::vector<Screen*>{a.get(), b.get()}));
    EXPECT_EQ(take(), (Log{"A.on_calculate", "B.on_calculate"}));

    // A throwing hook passes through calculate and leaves a valid stack.
    auto c = make("C");
    // The throw comes from activation, the last step of bringing C up, so C is already on the
    // stack and its command is used up. The next pop then works normally and gives activation back
    // to B.
    c->on_activated_action = [] { throw std::runtime_error("hook failed"); };
    stack_.push(c);
    EXPECT_THROW(stack_.calculate(), std::runtime_error);
    EXPECT_EQ(stack_.top(), c);
    EXPECT_TRUE(stack_.commands_empty());
    stack_.pop(c.get());
    stack_.calculate();
    EXPECT_EQ(stack_.top(), b);
    EXPECT_TRUE(b->is_activated());

    stack_.clear();
    EXPECT_TRUE(stack_.empty());
}

// pending_stack is the current stack with the waiting commands played through, without running
// them. A screen change is pending when that result has a different full screen; popups coming or
// going don't count.
TEST_F(ScreenStack, PendingStackAndScreenChange) {
    auto a = make("A"), b = make("B"), p = make("P");
    stack_.switch_to(a);
    EXPECT_TRUE(stack_.is_screen_change_pending());
    stack_.calculate();
    EXPECT_FALSE(stack_.is_screen_change_pending());
    stack_.push(p);
    EXPECT_FALSE(stack_.is_screen_change_pending());
    EXPECT_EQ(stack_.pending_stack(), (std::vector<std::shared_ptr<Screen>>{a, p}));
    stack_.calculate();
    stack_.pop();
    EXPECT_FALSE(stack_.is_screen_change_pending()); // only the popup goes
    stack_.pop();
    EXPECT_TRUE(stack_.is_screen_change_pending());
    EXPECT_TRUE(stack_.pending_stack().empty());
    // The two pops are still waiting, so B lands on an empty pending stack and is alone in it.
    stack_.switch_to(b);
    EXPECT_EQ(stack_.pending_stack(), (std::vector<std::shared_ptr<Screen>>{b}));
}

} // namespace

// clear acts at once and from the top down. A gets no on_deactivated because the popup had already
// taken its activation, but it does get on_hide, as it was still shown underneath.
TEST_F(ScreenStack, ClearTakesEveryScreenOffAsPoppingDoes) {
    auto a = make("A"), b = make("B"), queued = make("Q");
    stack_.switch_to(a);
    stack_.push(b);
    stack_.calculate();
    take();
    // Queued but never applied: clear drops the command, so Q logs no hooks and no longer counts
    // as stacked, and the later calculate has nothing to do.
    stack_.push(queued);
    stack_.clear();
    EXPECT_EQ(take(), (Log{"B.on_deactivated", "B.on_hide", "B.on_pop", "A.on_hide", "A.on_pop"}));
    EXPECT_TRUE(stack_.empty());
    EXPECT_TRUE(stack_.commands_empty());
    for (const auto* s : {a.get(), b.get(), queued.get()})
        EXPECT_FALSE(s->is_stacked() || s->is_shown() || s->is_activated());
    stack_.calculate();
    EXPECT_TRUE(take().empty());
}
