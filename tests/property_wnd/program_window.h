// The layer application on an 800 x 600 game area whose main window has the
// application's procedure, so that key presses reach the developer keys as
// a player's do, with the two global property managers and a full-area
// control below everything that records the presses reaching it.
#pragma once
#include <vector>

#include "platform/window/keys.h"
#include "platform/window/window.h"
#include "support/game_area.h"
#include "support/test_window.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/Events.h"
#include "wendle/gui/Control.h"
#include "wendle/prop_wnd/PropertyWnd.h"
#include "wendle/properties/property_fixture.h"

namespace qv_test {

class Below : public tavik::wendle::Control {
public:
    Below() {
        set_position({0, 0});
        set_dimensions({800, 600});
    }
    tavik::wendle::AcceptResult accept_event(const tavik::wendle::events::Event& event) override {
        return dynamic_cast<const tavik::wendle::SelectPressEvent*>(&event) != nullptr;
    }
    tavik::wendle::ProcessResult process_event(const tavik::wendle::events::Event& event) override {
        presses.push_back(event.handled() == nullptr);
        return true;
    }
    std::vector<bool> presses; // true: nobody above handled it
};

} // namespace qv_test

class ProgramWindowTest : public PropertyTest {
protected:
    void SetUp() override {
        PropertyTest::SetUp();
        tavik::wendle::destroy_property_wnd();
        platform::SetWindowLongPtrW(
            window_.handle(), GWLP_USERDATA,
            reinterpret_cast<intptr_t>(static_cast<Velk::VelkAppBase*>(&app_)));
        app_.mMainWindow = window_.handle();
        app_.subclass_main_window();
        wm_.AddWidget(static_cast<Velk::Widget*>(below_.widget()));
    }
    void TearDown() override {
        wm_.RemoveWidget(static_cast<Velk::Widget*>(below_.widget()));
        platform::clear_key_states();
        tavik::wendle::destroy_property_wnd();
        tavik::wendle::set_property_wnd_library_path("");
        app_.mMainWindow = nullptr;
        PropertyTest::TearDown();
    }
    // A key pressed on the main window, with Control held or not.
    void key(int code, bool ctrl = false) {
        platform::set_key_down(VK_CONTROL, ctrl);
        platform::SendMessageW(window_.handle(), WM_KEYDOWN, WPARAM(code), 0);
        platform::set_key_down(VK_CONTROL, false);
    }

    qv_test::GameArea area_;
    // After the application: the window goes first.
    qv_test::TestWindow window_{800, 600};
    qv_test::LayerApp& app_ = area_.app;
    Velk::WidgetManager& wm_ = area_.wm;
    qv_test::Below below_;
};
