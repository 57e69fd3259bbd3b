// The screen stack: shared screens with a queue of stack commands that the
// update step applies. So far only what queuing commands needs: screens know
// the stack they were queued on; push, switch_to and pop queue their
// commands; the stack itself, the remaining commands and applying them come
// with the screen system.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace tavik::screens {

class ScreenSystem;

class Screen {
public:
    Screen();
    virtual ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // The stack that holds the screen or is about to; null when not stacked.
    ScreenSystem* screen_system() const { return system_; }
    bool is_stacked() const { return system_ != nullptr; }

private:
    friend class ScreenSystem;
    ScreenSystem* system_ = nullptr;
};

class ScreenSystem {
public:
    // A queued stack command.
    struct Command {
        int32_t kind = 0; // 0 switch_to, 1 push, 2 pop, 3 pop_to, 4 pop_all
        Screen* key = nullptr;
        std::shared_ptr<Screen> screen;
    };

    ScreenSystem();
    virtual ~ScreenSystem();
    ScreenSystem(const ScreenSystem&) = delete;
    ScreenSystem& operator=(const ScreenSystem&) = delete;

    // Queues putting the screen on top as a popup; the screen belongs to this
    // stack at once.
    void push(const std::shared_ptr<Screen>& screen);
    // Queues putting the screen on top as a full screen.
    void switch_to(const std::shared_ptr<Screen>& screen);
    // Queues removing the top screen.
    void pop();

    // The commands not applied yet, oldest first.
    const std::vector<Command>& queued() const { return queue_; }

protected:
    virtual void on_push_queued(const std::shared_ptr<Screen>& screen);

private:
    std::vector<Command> queue_;
};

} // namespace tavik::screens
