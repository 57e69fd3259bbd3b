// The root control of every basic screen: the control whose widget the
// screen system puts into the widget manager and under which all the
// screen's controls hang. It draws the screen's background (an image, a 3D
// animation named in the skins, or an animation over an image given by
// set_background), makes a popup top screen modal over the
// manager's fader, claims the input that reaches a popup or the top screen,
// and turns an unhandled select press, Enter and Escape into the screen's
// on_background_click, on_enter and on_escape.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "a3d/Animation.h"
#include "velk/d3d/KeptDrawing.h"
#include "wendle/gui/Control.h"

namespace Velk {
class WidgetsFaderEffect;
}

namespace tavik::wendle {

class BasicScreen;

class ScreenControl : public Control {
public:
    using FaderFactory = std::function<std::shared_ptr<Velk::WidgetsFaderEffect>()>;

    ScreenControl(const std::string& path, BasicScreen* screen);
    ~ScreenControl() override;

    AcceptResult accept_event(const events::Event& event) override;
    ProcessResult process_event(const events::Event& event) override;
    void on_update(float seconds) override;
    void on_draw(Velk::Graphics& g) override;
    // A background image of the control's size whose every pixel is opaque,
    // and no background animation.
    bool is_opaque() const override;
    // No background animation, and the screen says its drawing is still.
    bool is_still() override;
    // A still screen over its background scene changed only where the
    // scene's drawn chunks did.
    void add_changed_areas(Velk::DirtyAreas& areas, int x, int y) override;
    void on_activated() override;
    void on_deactivated() override;
    void on_mouse_move(int x, int y) override;
    // The fader factory's effect, else a new black fader.
    virtual std::shared_ptr<Velk::WidgetsFaderEffect> modal_fader_effect();

    void set_background(std::shared_ptr<Velk::Image> image);
    std::shared_ptr<Velk::Image>& background_image() { return background_image_; }
    std::shared_ptr<a3d::AnimationRender>& background_animation() { return background_animation_; }
    // How many steps a second the background scene takes.
    static constexpr int kSceneSteps = 24;
    const std::string& path() const { return path_; }
    BasicScreen* screen() const { return screen_; }
    // Replaces the path and loads the background again.
    void set_path(const std::string& path);
    void set_modal(bool modal) { modal_ = modal; }
    bool is_modal() const { return modal_; }
    void clear_modal() { modal_ = false; }
    // True centres the control in the skin's screen size.
    void set_centred(bool centred);
    void set_heat_map(const std::string& group, const std::string& location);
    // The kept backdrop, for tests.
    const Velk::KeptDrawing& kept_backdrop() const { return kept_backdrop_; }
    void set_fader_factory(FaderFactory factory) { fader_factory_ = std::move(factory); }
    void enable_inactive_drawer();
    void disable_inactive_drawer();

private:
    void load_background();
    // The background picture and the scene over it.
    void draw_backdrop(Velk::Graphics& g);
    // The backdrop of a whole frame from the kept picture, brought up to
    // date where the scene's chunks changed since it was drawn; false when
    // the picture does not serve (a partial frame draws its parts itself).
    bool draw_kept_backdrop(Velk::Graphics& g, bool whole_frame);
    // The screen rectangle a chunk changes pixels in, the control's origin
    // at (x, y), as it is drawn with or without keeping the screen under
    // transparent texels.
    static Velk::Rect chunk_box(const a3d::ChunkLook& look, bool keeps_under_transparent, int x, int y);
    // How many of the rows top .. top + height - 1 the boxes reach.
    static int changed_rows(std::vector<Velk::Rect> boxes, int top, int height);
    // The boxes where the scene drawn with the chunks `before` and with
    // `after` may differ, given to `add`.
    static void changed_boxes(const std::vector<a3d::ChunkLook>& before, const std::vector<a3d::ChunkLook>& after,
                              bool keeps_under_transparent, int x, int y,
                              const std::function<void(const Velk::Rect&)>& add);

    std::string path_;
    BasicScreen* screen_;
    std::string heat_map_group_;
    std::string heat_map_location_;
    bool modal_ = true;
    std::shared_ptr<Velk::Image> background_image_;
    std::shared_ptr<a3d::AnimationRender> background_animation_;
    // The scene's chunks as the last frame on the screen drew them.
    std::vector<a3d::ChunkLook> drawn_looks_;
    uint64_t drawn_scene_ = 0;
    bool looks_valid_ = false;
    uint64_t drawn_frame_ = 0; // the screen frame drawn_looks_ were taken in
    // The scene was drawn with blending that keeps the screen under
    // transparent texels: its chunks change pixels only where they are seen.
    bool drawn_keeps_under_transparent_ = false;
    std::vector<a3d::ChunkLook> looks_;
    // The time the screen has played its background scene, of which the
    // scene shows the last whole step.
    double scene_clock_ = 0;
    // A backdrop of an opaque background picture and a scene, kept as one
    // picture: a whole frame of the screen draws it with one copy while the
    // scene stands still, and draws again only the rows its chunks changed.
    Velk::KeptDrawing kept_backdrop_;
    std::vector<a3d::ChunkLook> kept_looks_; // the scene as the picture shows it
    uint64_t kept_scene_ = 0;
    bool kept_keeps_under_transparent_ = false;
    bool kept_valid_ = false;
    // The scene as the frame before showed it, and whether it stands as it
    // did then.
    std::vector<a3d::ChunkLook> previous_looks_;
    bool stood_still_ = false;
    std::shared_ptr<Velk::Image> loaded_image_;
    bool centred_ = false;
    std::shared_ptr<Control> inactive_drawer_;
    bool drawer_enabled_ = true;
    FaderFactory fader_factory_;
    // The last opacity scan of a background image: the image, its change
    // count then, and the answer.
    mutable std::weak_ptr<Velk::Image> scanned_image_;
    mutable int32_t scanned_changes_ = 0;
    mutable bool scanned_opaque_ = false;
};

} // namespace tavik::wendle
