#include "wendle/screens/ScreenSystem.h"

namespace tavik::screens {

Screen::Screen() = default;
Screen::~Screen() = default;

ScreenSystem::ScreenSystem() = default;
ScreenSystem::~ScreenSystem() = default;

void ScreenSystem::push(const std::shared_ptr<Screen>& screen) {
    screen->system_ = this;
    on_push_queued(screen);
    queue_.push_back(Command{1, screen.get(), screen});
}

void ScreenSystem::switch_to(const std::shared_ptr<Screen>& screen) {
    screen->system_ = this;
    queue_.push_back(Command{0, screen.get(), screen});
}

void ScreenSystem::pop() {
    queue_.push_back(Command{2, nullptr, nullptr});
}

void ScreenSystem::on_push_queued(const std::shared_ptr<Screen>&) {}

} // namespace tavik::screens
