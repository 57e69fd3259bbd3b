// The developer keys of the main window as a player's key presses reach
// them (through the window's procedure): Ctrl+H and the overlay setting,
// F9 without the property window library and in full screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "program_window.h"
#include "wendle/config/ConfigAttribute.h"
#include "wendle/prop_wnd/WendleVisualHoldersManager.h"

using namespace tavik::wendle;

namespace {

constexpr int kF9 = 120;

// Sends keys and clicks to the main window and reads the outcome from global state: the overlay
// manager, its edit mode flag and the property window bridge, with below_ logging the presses that
// reach the game's control. The overlay depends on the configuration, so a test calls
// set_overlay_setting() before register_visual_holders().
class KeysTest : public ProgramWindowTest {
protected:
    void SetUp() override {
        ProgramWindowTest::SetUp();
        make_selecter();
    }
    void TearDown() override {
        // The tests of F9 never create an overlay, so the manager may be null here. It is hidden
        // while it still exists, then released.
        if (WendleVisualHoldersManager* overlay = visual_holders_manager())
            overlay->hide();
        set_visual_holders_manager(nullptr);
        set_overlay_setting(false);
        ProgramWindowTest::TearDown();
    }
    // False is expressed by the entry being absent from the cleared configuration. init_values()
    // comes last so that it works on the new content. The configuration is global, which is why
    // TearDown switches the setting off again.
    static void set_overlay_setting(bool on) {
        ConfigFile& config = application_config_file();
        config.clear();
        if (on)
            config.set_bool("app/@use_visual_property_holders", true);
        config.init_values();
    }
    void press(int x, int y) {
        wm_.MouseMove(x, y);
        wm_.MouseDown(x, y, 1);
        wm_.MouseUp(x, y, 1);
    }
};

TEST_F(KeysTest, CtrlHShowsTheOverlayOnlyWithTheSetting) {
    set_overlay_setting(false);
    app_.register_visual_holders();
    key('H', true);
    EXPECT_EQ(visual_holders_manager(), nullptr);
    EXPECT_FALSE(visual_holders_edit_mode());
    press(100, 100);
    // The count is never reset: 1 after this click, still 1 after the click in edit mode, 2 once
    // edit mode is left.
    EXPECT_EQ(below_.presses.size(), 1u);

    set_overlay_setting(true);
    app_.register_visual_holders();
    ASSERT_NE(visual_holders_manager(), nullptr);
    key('H', false);
    EXPECT_FALSE(visual_holders_edit_mode()) << "H alone";
    key('H', true);
    EXPECT_TRUE(visual_holders_edit_mode());
    EXPECT_EQ(wm_.focusWidget, &visual_holders_manager()->widget());
    press(100, 100);
    EXPECT_EQ(below_.presses.size(), 1u) << "the game's control stays untouched in edit mode";
    key('H', true);
    EXPECT_FALSE(visual_holders_edit_mode());
    press(100, 100);
    EXPECT_EQ(below_.presses.size(), 2u);
}

TEST_F(KeysTest, F9WithoutTheLibraryOpensNothingAndLooksOnce) {
    set_property_wnd_library_path(path("missing/libproperty_wnd.so"));
    write("not_a_library.so", "text");
    for (const std::string& library :
         {path("missing/libproperty_wnd.so"), path("not_a_library.so")}) {
        SCOPED_TRACE(library);
        // Drops the bridge of the previous round, so the second path gets a load attempt of its
        // own. The first path names no file, the second a file that is plain text.
        destroy_property_wnd();
        set_property_wnd_library_path(library);
        key(kF9, false);
        key(kF9, false);
        EXPECT_FALSE(property_wnd().is_open());
        EXPECT_FALSE(property_wnd().is_available());
        std::vector<tavik::properties::Properties*> selected;
        EXPECT_FALSE(property_wnd().selection(selected));
    }
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(KeysTest, F9InFullScreenSwitchesToWindowedFirst) {
    set_property_wnd_library_path(path("missing/libproperty_wnd.so"));
    // Setting both flags by hand stands for full screen. The library path leads nowhere, so the
    // switch to windowed mode must not depend on a successful load.
    app_.mIsWindowed = app_.mWindowed = false;
    key(kF9, false);
    EXPECT_TRUE(app_.mWindowed) << "windowed mode requested";
    EXPECT_TRUE(app_.mIsWindowed);
    EXPECT_FALSE(property_wnd().is_open());
}

} // namespace
