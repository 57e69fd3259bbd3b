// The game's screen system keeps its cursor control on top and hides the
// system cursor over the game area while image cursors are on.
#include <gtest/gtest.h>

#include "game/common/ResourceManager.h"
#include "game/shell/CursorManager.h"
#include "game/shell/FarmScreenSystem.h"
#include "platform/window/cursor.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"
#include "support/edit_mode.h"
#include "velk/app/app_folders.h"
#include "velk/app/VelkAppBase.h"
#include "velk/widgets/Widget.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/Events.h"
#include "wendle/Input.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace {

class WindowApp : public Velk::VelkAppBase {
public:
    WindowApp() {
        mProductName = "FarmScreens" + std::to_string(::getpid());
        mNoCommandLine = true;
        mWidth = 800;
        mHeight = 600;
    }
    bool KeepFolderQuery(const std::string&) override { return true; }
};

// The system's cursor display counter.
int cursor_counter() {
    const int counter = platform::ShowCursor(1) - 1;
    platform::ShowCursor(0);
    return counter;
}

} // namespace

TEST(FarmScreensThreads, SystemCursorRuleAndTheCursorControl) {
    AppFolders folders("qv_farmscreens_");
    WindowApp app;
    app.Init();
    ASSERT_NE(app.mMainWindow, nullptr);
    {
        tavik::quorvanel::CursorManager cursors(&app);
        cursors.enable(true);
        tavik::quorvanel::FarmScreenSystem system(app, cursors);
        Velk::WidgetManager* wm = app.GetWidgetManager();
        POINT origin{0, 0};
        platform::ClientToScreen(app.mMainWindow, &origin);
        const int start = cursor_counter();

        // Until the pointer has moved over the game the picture has no place:
        // the system pointer stays, and the control listens for the pointer.
        platform::set_cursor_position(origin.x + 800, origin.y + 600); // the edge is inside
        EXPECT_FALSE(system.cursor_control().attached);
        system.on_calculate();
        EXPECT_EQ(cursor_counter(), start);
        EXPECT_TRUE(system.cursor_control().attached);
        EXPECT_FALSE(cursors.placed());
        {
            tavik::wendle::Input input;
            input.set_position({799, 599});
            tavik::wendle::PositionEvent moved(&input, {1, 1});
            system.cursor_control().process_event(moved);
        }
        EXPECT_TRUE(cursors.placed());
        system.on_calculate();
        EXPECT_EQ(cursor_counter(), start - 1);
        EXPECT_TRUE(system.cursor_control().attached);
        system.on_calculate(); // one decrement only
        EXPECT_EQ(cursor_counter(), start - 1);
        platform::set_cursor_position(origin.x + 801, origin.y + 600);
        system.on_calculate();
        EXPECT_EQ(cursor_counter(), start);

        // The overlay itself shows the pointer once while it is shown.
        qv_test::EditMode edit_mode;
        edit_mode.set(true);
        platform::set_cursor_position(origin.x + 10, origin.y + 10);
        system.on_calculate();
        EXPECT_EQ(cursor_counter(), start + 1);
        edit_mode.set(false);
        system.on_calculate();
        EXPECT_EQ(cursor_counter(), start - 1);
        edit_mode.set(true);
        system.on_calculate(); // edit mode shows it again
        EXPECT_EQ(cursor_counter(), start + 1);
        edit_mode.set(false);

        // Above every screen's widgets, after a switch and after a popup.
        Velk::Widget screen, popup;
        wm->AddWidget(&screen);
        system.on_screen_switched_to(nullptr);
        EXPECT_EQ(wm->GetChildren().back(), system.cursor_control().cursor_widget());
        wm->AddWidget(&popup);
        EXPECT_EQ(wm->GetChildren().back(), &popup);
        system.on_screen_pushed(nullptr);
        EXPECT_EQ(wm->GetChildren().back(), system.cursor_control().cursor_widget());
        EXPECT_EQ(system.cursor_control().dimensions(), tavik::math::Dimensions2<int>(800, 600));
        EXPECT_EQ(system.cursor_control().widget()->flagsMod.add & 0x10, 0x10);
        // Lying over everything, it takes no press from the widgets below.
        screen.Resize(100, 100, 200, 50);
        wm->RemoveWidget(&popup);
        system.on_screen_pushed(nullptr);
        EXPECT_EQ(wm->GetWidgetAt(150, 120), &screen);
        EXPECT_EQ(wm->GetWidgetAt(50, 50), nullptr);
        wm->AddWidget(&popup);

        // Position events reach the cursor manager and go on below.
        tavik::wendle::Input input;
        input.set_position({12, 34});
        tavik::wendle::PositionEvent moved(&input, {3, -2});
        EXPECT_TRUE(bool(system.cursor_control().accept_event(moved)));
        EXPECT_FALSE(bool(system.cursor_control().process_event(moved)));
        EXPECT_EQ(cursors.x(), 12);
        EXPECT_EQ(cursors.y(), 34);
        tavik::wendle::WheelEvent wheel(&input, 120);
        EXPECT_FALSE(bool(system.cursor_control().accept_event(wheel)));
        EXPECT_FALSE(bool(system.cursor_control().accept_event(tavik::wendle::events::Event())));

        // Image cursors off: shown again, and the control stays down.
        platform::set_cursor_position(origin.x + 10, origin.y + 10);
        system.on_calculate();
        EXPECT_EQ(cursor_counter(), start - 1);
        cursors.enable(false);
        system.on_calculate();
        EXPECT_EQ(cursor_counter(), start);
        EXPECT_FALSE(system.raise_cursor_control());
        EXPECT_FALSE(wm->HasWidget(system.cursor_control().cursor_widget()));
        wm->RemoveWidget(&screen);
        wm->RemoveWidget(&popup);
    }
    tavik::quorvanel::ResourceManager::instance().clear();
}
