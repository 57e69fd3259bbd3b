// The screen stack bound to the framework: the root widget of each basic
// screen joins the widget manager when the screen goes on the stack and
// leaves it when the screen is popped, and every input event is dispatched
// to the controls of all screens in the manager, topmost first, children
// before their parent. Events that arrive while stack commands are queued
// are dropped. Offers screens the cursor and the input state. Main thread
// only.
#pragma once
#include <memory>
#include <vector>

#include "wendle/screens/ScreenSystem.h"

namespace Velk {
class WidgetManager;
}

namespace tavik::wendle {

class App;
class Control;
class Input;
namespace events {
class Event;
}

class ScreenSystem : public screens::ScreenSystem {
public:
    ScreenSystem(Velk::WidgetManager* widget_manager, App* app);
    ~ScreenSystem() override;

    // Offers the event to every visible, enabled control that accepts it;
    // the first that reports handled is recorded in the event.
    void dispatch(events::Event& event);
    // Places every basic screen of the stack again, bottom first.
    virtual void relayout_screens();

    Velk::WidgetManager* widget_manager() const { return widget_manager_; }
    App* app() const { return app_; }
    // The input state (a process-wide one while there is no input processor).
    Input& input();
    // The application's cursor number; set only when it differs.
    int cursor() const;
    void set_cursor(int kind);

protected:
    void on_screen_switched_to(const std::shared_ptr<screens::Screen>& screen) override;
    void on_screen_pushed(const std::shared_ptr<screens::Screen>& screen) override;
    void on_screen_popped() override;

private:
    void add_screen_widget(const std::shared_ptr<screens::Screen>& screen);

    Velk::WidgetManager* widget_manager_;
    App* app_;
    events::Event* current_event_ = nullptr;
};

// Whether the property overlay is in edit mode (its holders are being
// edited); false until the property tools set it.
bool visual_holders_edit_mode();
void set_visual_holders_edit_mode(bool on);

} // namespace tavik::wendle
