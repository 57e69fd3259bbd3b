/*
 * Gives game screens their shared behaviour: queued moves on the screen stack, backgrounds loaded
 * on demand, scenes that change with the story's marks, and a root control tied back to its
 * screen. QvScreenControl calls the screen's load_background before each draw, and offers each
 * event to the controls before it checks for a tutorial.
 */
#include "game/screens/QvBasicScreen.h"

#include "game/context/WorldMap.h"
#include "game/controls/ScreenTexts.h"
#include "game/screens/TutorialScreen.h"
#include "velk/app/VelkAppBase.h"
#include "velk/d3d/D3DInterface.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/screens/ScreenSystem.h"

namespace tavik::quorvanel {

// The control receives `this` while the screen is still being built, so its constructor may store
// the pointer but must not call into the screen.
QvBasicScreen::QvBasicScreen(screens::ScreenSystem*, const std::string& skin_path)
    : wendle::BasicScreen(skin_path, new QvScreenControl(skin_path, this)) {}

QvBasicScreen::QvBasicScreen(screens::ScreenSystem*, const std::string& skin_path,
                             wendle::Control* root_control)
    : wendle::BasicScreen(skin_path, root_control) {}

QvBasicScreen::~QvBasicScreen() = default;

void QvBasicScreen::load_background(Velk::Graphics&) {}

wendle::ScreenControl* QvBasicScreen::screen_control() const {
    return dynamic_cast<wendle::ScreenControl*>(control());
}

void QvBasicScreen::pop_top() {
    if (screens::ScreenSystem* system = screens::Screen::screen_system())
        system->pop();
}

void QvBasicScreen::push_screen(const std::shared_ptr<screens::Screen>& screen) {
    if (screens::ScreenSystem* system = screens::Screen::screen_system())
        system->push(screen);
}

// Needs a root that is a screen control, as does drop_background: both use screen_control()
// without a null test.
void QvBasicScreen::load_background_once(const std::string& picture,
                                         std::shared_ptr<Velk::Image>& held) {
    if (!screen_control()->background_image())
        held = load_skin_background(screen_control(), picture);
}

void QvBasicScreen::drop_background(std::shared_ptr<Velk::Image>& held) {
    // The control lets go of the picture before `held` gives up its reference.
    screen_control()->set_background(nullptr);
    held.reset();
}

namespace {

// The mark the common skin's "after_mark" node `later` waits for; nothing
// without one.
std::string mark_of(const std::string& later) {
    wendle::Skin* common = wendle::common_skin();
    return common ? common->string_value(later, "mark", "") : std::string();
}

} // namespace

// Reads the skin on every call, unlike show_backdrop_scene, which remembers the mark. For
// "root/farms/location_2" the other node is "root/farms/location_2/after_mark"; null marks give
// the path itself.
std::string QvBasicScreen::marked_scene_path(const std::string& path, const WorldMap* marks) {
    const std::string later = path + "/after_mark";
    const std::string mark = mark_of(later);
    return marks && !mark.empty() && marks->has_mark(mark) ? later : path;
}

void QvBasicScreen::show_backdrop_scene(const std::string& path, const WorldMap* marks) {
    // Only the skin lookup is cached. The mark is tested at every call, so a mark gained while the
    // screen is open changes the scene at the next one.
    if (path != scene_asked_) {
        scene_asked_ = path;
        scene_after_ = path + "/after_mark";
        scene_mark_ = mark_of(scene_after_);
    }
    const std::string& shown =
        marks && !scene_mark_.empty() && marks->has_mark(scene_mark_) ? scene_after_ : scene_asked_;
    // Setting the path only when it differs keeps the scene from being loaded again at each draw.
    if (wendle::ScreenControl* root = screen_control(); root && root->path() != shown)
        root->set_path(shown);
}

void QvBasicScreen::on_activated() {
    wendle::BasicScreen::on_activated();
    // Textures come back from the images' memory pixels when next drawn.
    if (Velk::gVelkApp && Velk::gVelkApp->mD3DInterface)
        Velk::gVelkApp->mD3DInterface->ReleaseDeviceObjects();
}

QvScreenControl::QvScreenControl(const std::string& path, QvBasicScreen* screen)
    : wendle::ScreenControl(path, screen), game_screen_(screen) {}

QvScreenControl::~QvScreenControl() = default;

wendle::ProcessResult QvScreenControl::process_event(const wendle::events::Event& event) {
    wendle::ProcessResult result = wendle::ScreenControl::process_event(event);
    if (result || !game_screen_)
        return result;
    // Reached only when no control took the event. Reporting it as handled keeps it from going
    // further while the tutorial is on top.
    if (screens::ScreenSystem* system = game_screen_->screens::Screen::screen_system())
        if (dynamic_cast<TutorialScreen*>(system->top().get()))
            result = true;
    return result;
}

void QvScreenControl::on_draw(Velk::Graphics& g) {
    // Runs at every draw and before the base draws, so a picture loaded here already shows in the
    // same frame.
    if (game_screen_)
        game_screen_->load_background(g);
    wendle::ScreenControl::on_draw(g);
}

} // namespace tavik::quorvanel
