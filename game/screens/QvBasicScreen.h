// The base of every game screen and its root control.
//
// A game screen loads its background lazily, the first time its root control
// draws (load_background, which an override makes idempotent by checking the
// control's background image), and drops every Direct3D texture each time it
// becomes the active screen, so only what is drawn next is uploaded again.
// While a tutorial screen is the top of the stack, an event that no control
// took stops at the root control of the first game screen it reaches.
//
// Screens are made with new and held by a shared pointer from the start; they
// open one another through the screen system's queued switch_to, push and
// pop, applied at its next calculate, never at once. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "wendle/gui/BasicScreen.h"
#include "wendle/screens/ScreenControl.h"

namespace tavik::screens {
class ScreenSystem;
}

namespace tavik::quorvanel {

class WorldMap;

class QvBasicScreen : public wendle::BasicScreen {
public:
    // The root control is a new QvScreenControl named after the skin path.
    // The screen system is not kept: the stack the screen is pushed on
    // becomes its system.
    QvBasicScreen(screens::ScreenSystem* system, const std::string& skin_path);
    // The same with a root control made by the caller (owned by the screen).
    QvBasicScreen(screens::ScreenSystem* system, const std::string& skin_path,
                  wendle::Control* root_control);
    ~QvBasicScreen() override;

    // Called with the drawing context right before the root control draws.
    // The default does nothing.
    virtual void load_background(Velk::Graphics& g);

    // The root control as a screen control, or null for another kind.
    wendle::ScreenControl* screen_control() const;
    // Queue the pop of the top screen, or the push of a dialog, on the stack
    // this screen is on.
    void pop_top();
    void push_screen(const std::shared_ptr<screens::Screen>& screen);
    // Shows the language skin's picture as the background unless one is
    // set (held in `held`); drop_background takes it away again, so it is
    // loaded anew when the screen shows next.
    void load_background_once(const std::string& picture, std::shared_ptr<Velk::Image>& held);
    void drop_background(std::shared_ptr<Velk::Image>& held);
    // The common skin's node of the scene at `path` as the story stands:
    // its "after_mark" node while the game has that node's "mark" (a
    // mended mill, a storm, a lit lamp), else `path` itself.
    static std::string marked_scene_path(const std::string& path, const WorldMap* marks);
    // Shows the common skin's scene at `path` ("root/farms/location_2"), or
    // at its "after_mark" node while `marks` has that node's mark, behind
    // the screen, where the skin names one; the root control draws it in
    // place of the picture, or over it as the skin says. The scene is
    // loaded once, not at every draw, and again when the marks call for
    // the other one.
    void show_backdrop_scene(const std::string& path, const WorldMap* marks);

protected:
    void on_activated() override;

private:
    // The path show_backdrop_scene was last asked for, its "after_mark"
    // node and that node's mark (the skin is read once a path, not at
    // every draw).
    std::string scene_asked_, scene_after_, scene_mark_;
};

class QvScreenControl : public wendle::ScreenControl {
public:
    QvScreenControl(const std::string& path, QvBasicScreen* screen);
    ~QvScreenControl() override;

    wendle::ProcessResult process_event(const wendle::events::Event& event) override;
    void on_draw(Velk::Graphics& g) override;

    QvBasicScreen* game_screen() const { return game_screen_; }

private:
    QvBasicScreen* game_screen_;
};

} // namespace tavik::quorvanel
