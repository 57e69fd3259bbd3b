// A button for tests that logs its state operations and handlers in call
// order ("selected", "click", ...), records the words or paths its sound
// player receives, and notes for each event it processes whether another
// control had already handled it.
#pragma once
#include <string>
#include <vector>

#include "wendle/Events.h"
#include "wendle/gui/buttons/BasicButton.h"

namespace tavik::test {

class LogButton : public wendle::BasicButton {
public:
    LogButton(wendle::Control* parent, const std::string& name) : BasicButton(parent, name) {
        set_sound_player([this](const std::string& sound) { sounds.push_back(sound); });
        set_on_click([this] { log.push_back("click"); });
        set_on_activation([this](bool on) { log.push_back(on ? "handler on" : "handler off"); });
    }
    wendle::ProcessResult process_event(const wendle::events::Event& e) override {
        saw_handled.push_back(e.handled() != nullptr);
        return BasicButton::process_event(e);
    }
    // The log without the activation handler's entries.
    std::vector<std::string> hooks() const {
        std::vector<std::string> out;
        for (const std::string& entry : log)
            if (entry.rfind("handler", 0) != 0)
                out.push_back(entry);
        return out;
    }

    std::vector<std::string> log;
    std::vector<std::string> sounds;
    std::vector<bool> saw_handled;
    // The state each on_deselected saw.
    std::vector<State> states_when_deselected;

protected:
    void on_selected() override {
        log.push_back("selected");
        BasicButton::on_selected();
    }
    void on_deselected() override {
        log.push_back("deselected");
        states_when_deselected.push_back(state());
        BasicButton::on_deselected();
    }
    void on_state_activated() override {
        log.push_back("activated");
        BasicButton::on_state_activated();
    }
    void on_state_deactivated() override {
        log.push_back("deactivated");
        BasicButton::on_state_deactivated();
    }
};

} // namespace tavik::test
