// An effect that runs while the full screen changes: the screen system holds
// stack commands back until it has finished, tells it about each applied
// batch and each popped screen, and advances it once per calculate. This
// form finishes at once and draws nothing.
#pragma once

namespace tavik::wendle {

class BasicScreen;

class ChangeScreenEffect {
public:
    virtual ~ChangeScreenEffect() = default;
    virtual void on_commands_applied() {}
    virtual void on_screen_popped(BasicScreen*) {}
    virtual void update(float /*seconds*/) {}
    virtual bool is_finished() { return true; }
};

} // namespace tavik::wendle
