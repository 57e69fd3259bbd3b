#include "wendle/screens/ScreenControl.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "a3d/AnimationRender.h"
#include "paklib/PakInterface.h"
#include "platform/window/keys.h"
#include "velk/app/VelkAppBase.h"
#include "velk/d3d/KeptDrawing.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/widgets/BlackWidgetsFaderEffect.h"
#include "velk/widgets/DirtyAreas.h"
#include "velk/widgets/Widget.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/Events.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/net/WebStatistics.h"
#include "wendle/screens/InactiveScreenDrawer.h"

namespace tavik::wendle {

ScreenControl::ScreenControl(const std::string& path, BasicScreen* screen)
    : Control(path), path_(path), screen_(screen),
      background_animation_(std::make_shared<a3d::AnimationRender>()) {}

ScreenControl::~ScreenControl() = default;

AcceptResult ScreenControl::accept_event(const events::Event& event) {
    if (!heat_map_location_.empty() && screen_ && screen_->is_top()) {
        if (auto* press = dynamic_cast<const SelectPressEvent*>(&event)) {
            const math::Point2<int> p = press->position();
            const math::Vector2<int> offset = display_offset();
            WebStatistics::instance().heatmap(heat_map_group_, heat_map_location_, p.x + offset.x,
                                              p.y + offset.y);
        }
    }
    return true;
}

ProcessResult ScreenControl::process_event(const events::Event& event) {
    ProcessResult handled;
    if (!screen_ || !screen_->is_activated())
        return handled;
    if (screen_->is_popup())
        handled = true;
    if (screen_->is_top()) {
        handled = true;
        if (!event.handled()) {
            if (dynamic_cast<const SelectPressEvent*>(&event)) {
                screen_->on_background_click();
            } else if (auto* key = dynamic_cast<const KeyPressEvent*>(&event)) {
                if (key->key() == VK_RETURN)
                    screen_->on_enter();
                else if (key->key() == VK_ESCAPE)
                    screen_->on_escape();
            }
        }
    }
    return handled;
}

void ScreenControl::on_update(float seconds) {
    Control::on_update(seconds);
    if (background_animation_ && background_animation_->has_animation()) {
        // The backdrop's scene moves in steps of a 24th of a second (its keys
        // step 12, 8 or 4 times a second, its slow drifts by whole pixels):
        // the frames between two steps show it as it stood, and cost it
        // nothing to draw.
        scene_clock_ += seconds;
        const float step = float(std::floor(scene_clock_ * kSceneSteps) / kSceneSteps);
        if (const float now = background_animation_->get_time(); step > now)
            background_animation_->update(step - now);
    }
    if (!inactive_drawer_ && drawer_enabled_) {
        inactive_drawer_ = create_inactive_screen_drawer(screen_);
        if (!inactive_drawer_)
            disable_inactive_drawer();
    }
}

void ScreenControl::on_draw(Velk::Graphics& g) {
    auto* own = static_cast<Velk::Widget*>(widget());
    if (Velk::WidgetManager* m = own->GetManager(); m && screen_) {
        if (modal_ && screen_->is_popup() && screen_->is_top()) {
            if (m->faderWidget != own)
                m->SetFader(own, modal_fader_effect());
        } else if (!modal_ && m->faderWidget && m->faderWidget != own && screen_->is_top() &&
                   !screen_->is_popup()) {
            m->SetFader(nullptr, nullptr);
        }
    }
    if (background_animation_ && background_animation_->has_animation()) {
        // The scene as the screen now shows it, for the next partial frame;
        // the parts of one frame show one scene, taken once.
        Velk::WidgetManager* m = own->GetManager();
        const bool screen_frame = m && m->DrawingScreen();
        if (screen_frame && drawn_frame_ != m->ScreenFrame()) {
            drawn_frame_ = m->ScreenFrame();
            const bool was_valid = looks_valid_;
            const uint64_t was_scene = drawn_scene_;
            previous_looks_.swap(drawn_looks_);
            looks_valid_ = background_animation_->chunk_looks(drawn_looks_, drawn_scene_);
            drawn_keeps_under_transparent_ = Velk::kept::KeepsScreenUnderTransparent(g);
            stood_still_ = was_valid && looks_valid_ && was_scene == drawn_scene_ && previous_looks_ == drawn_looks_;
        }
        if (!screen_frame || !looks_valid_ || !draw_kept_backdrop(g, m->DrawnAreas().Whole()))
            draw_backdrop(g);
    } else {
        draw_backdrop(g);
    }
    if (screen_)
        screen_->draw(g);
}

void ScreenControl::draw_backdrop(Velk::Graphics& g) {
    // A background picture lies under the scene: a scene of small moving
    // things over a picture costs its objects' pixels a frame, not the
    // whole screen's.
    if (background_image_) {
        const math::Dimensions2<int> d = dimensions();
        if (background_image_->GetWidth() == d.width && background_image_->GetHeight() == d.height)
            g.DrawImage(background_image_.get(), 0, 0);
        else
            g.DrawImage(background_image_.get(), 0, 0, d.width, d.height);
    }
    if (background_animation_ && background_animation_->has_animation())
        background_animation_->draw(g);
}

bool ScreenControl::draw_kept_backdrop(Velk::Graphics& g, bool whole_frame) {
    // Only a picture that hides whatever lies below it can be kept whole.
    if (!background_image_ || !is_opaque()) {
        kept_valid_ = false;
        return false;
    }
    // The device rounds some pixels of a drawing cut by a clip otherwise
    // than the drawing whole: a part of a partial frame is drawn as the
    // part, and the picture, of the whole, waits for a whole frame.
    if (!whole_frame)
        return false;
    const int x = int(std::lround(g.transX)), y = int(std::lround(g.transY));
    const bool same = kept_valid_ && kept_scene_ == drawn_scene_ &&
                      kept_keeps_under_transparent_ == drawn_keeps_under_transparent_;
    std::vector<Velk::Rect> changed;
    if (same)
        changed_boxes(kept_looks_, drawn_looks_, drawn_keeps_under_transparent_, x, y,
                      [&changed](const Velk::Rect& box) { changed.push_back(box); });
    const math::Dimensions2<int> d = dimensions();
    // The picture is brought up to date in the rows the scene changed, and
    // copied: cheaper than the backdrop drawn straight while those rows are
    // few. Where the scene changed more than half the rows, a frame it moved
    // in draws it straight, and the picture is made anew once it stands
    // still.
    if (same && changed_rows(changed, y, d.height) * 2 > d.height) {
        if (!stood_still_)
            return false;
        changed.clear();
        kept_valid_ = false;
    }
    const bool update = same && kept_valid_;
    const auto* scene = background_animation_->animation().get();
    const std::string key(reinterpret_cast<const char*>(&scene), sizeof scene);
    if (!kept_backdrop_.DrawBackdrop(g, key, {background_image_}, Velk::Rect(x, y, d.width, d.height),
                                     update ? &changed : nullptr,
                                     [this](Velk::Graphics& into) { draw_backdrop(into); })) {
        kept_valid_ = false;
        return false;
    }
    kept_valid_ = true;
    kept_looks_ = drawn_looks_;
    kept_scene_ = drawn_scene_;
    kept_keeps_under_transparent_ = drawn_keeps_under_transparent_;
    return true;
}

int ScreenControl::changed_rows(std::vector<Velk::Rect> boxes, int top, int height) {
    std::sort(boxes.begin(), boxes.end(), [](const Velk::Rect& a, const Velk::Rect& b) { return a.y < b.y; });
    int rows = 0, reached = top;
    for (const Velk::Rect& b : boxes) {
        if (b.width <= 0 || b.height <= 0)
            continue;
        const int from = std::max({b.y, reached, top}), to = std::min(b.y + b.height, top + height);
        if (to > from)
            rows += to - from;
        reached = std::max(reached, to);
    }
    return rows;
}

Velk::Rect ScreenControl::chunk_box(const a3d::ChunkLook& look, bool keeps_under_transparent, int x, int y) {
    // A changed chunk changes pixels only within its box where it was and
    // where it is, and there only where its texture has alpha when the
    // drawing keeps the screen under transparent texels; two pixels of
    // margin take the edges' rounding.
    a3d::ChunkLook c = look;
    if (keeps_under_transparent) {
        if (c.seen_right < c.seen_left)
            return Velk::Rect();
        c.left = c.seen_left, c.top = c.seen_top, c.right = c.seen_right, c.bottom = c.seen_bottom;
    }
    const float limit = 1e6f;
    if (!(c.left > -limit && c.top > -limit && c.right < limit && c.bottom < limit))
        return Velk::Rect(-(1 << 20), -(1 << 20), 1 << 21, 1 << 21);
    const int left = int(std::floor(c.left)) - 2, top = int(std::floor(c.top)) - 2;
    const int right = int(std::ceil(c.right)) + 2, bottom = int(std::ceil(c.bottom)) + 2;
    return Velk::Rect(x + left, y + top, right - left, bottom - top);
}

bool ScreenControl::is_opaque() const {
    // A scene over a picture only adds to it: the picture says.
    if (background_animation_ && background_animation_->has_animation() && !background_image_)
        return false;
    auto* image = dynamic_cast<Velk::MemoryImage*>(background_image_.get());
    const math::Dimensions2<int> d = dimensions();
    if (!image || image->GetWidth() != d.width || image->GetHeight() != d.height)
        return false;
    const bool same = !scanned_image_.owner_before(background_image_) &&
                      !background_image_.owner_before(scanned_image_);
    if (same && image->GetChangeCount() == scanned_changes_)
        return scanned_opaque_;
    scanned_opaque_ = image->IsEveryPixelOpaque();
    scanned_image_ = background_image_;
    scanned_changes_ = image->GetChangeCount();
    return scanned_opaque_;
}

bool ScreenControl::is_still() {
    if (background_animation_ && background_animation_->has_animation())
        return false;
    return screen_ && screen_->is_still();
}

void ScreenControl::add_changed_areas(Velk::DirtyAreas& areas, int x, int y) {
    uint64_t scene = 0;
    if (!looks_valid_ || !screen_ || !screen_->is_still() || !background_animation_ ||
        !background_animation_->has_animation() || !background_animation_->chunk_looks(looks_, scene) ||
        scene != drawn_scene_) {
        Control::add_changed_areas(areas, x, y);
        return;
    }
    changed_boxes(drawn_looks_, looks_, drawn_keeps_under_transparent_, x, y,
                  [&areas](const Velk::Rect& box) { areas.Add(box); });
}

void ScreenControl::changed_boxes(const std::vector<a3d::ChunkLook>& before, const std::vector<a3d::ChunkLook>& after,
                                  bool keeps_under_transparent, int x, int y,
                                  const std::function<void(const Velk::Rect&)>& add) {
    // The chunks are drawn in order: a pixel outside the boxes of the chunks
    // that differ at one place of the order (one shown or hidden shifts
    // those after it) is covered by the same chunks, drawn alike, before
    // and after.
    for (std::size_t i = 0; i < std::max(before.size(), after.size()); ++i) {
        if (i < before.size() && i < after.size() && before[i] == after[i])
            continue;
        if (i < before.size())
            add(chunk_box(before[i], keeps_under_transparent, x, y));
        if (i < after.size())
            add(chunk_box(after[i], keeps_under_transparent, x, y));
    }
}

void ScreenControl::on_activated() {
    Control::on_activated();
    load_background();
}

void ScreenControl::on_deactivated() {
    Control::on_deactivated();
}

void ScreenControl::on_mouse_move(int x, int y) {
    if (screen_)
        screen_->on_mouse_move(x, y);
}

std::shared_ptr<Velk::WidgetsFaderEffect> ScreenControl::modal_fader_effect() {
    if (fader_factory_)
        return fader_factory_();
    return std::make_shared<Velk::BlackWidgetsFaderEffect>();
}

void ScreenControl::set_background(std::shared_ptr<Velk::Image> image) {
    background_image_ = std::move(image);
    mark_dirty();
}

void ScreenControl::set_path(const std::string& path) {
    path_ = path;
    load_background();
}

void ScreenControl::set_centred(bool centred) {
    centred_ = centred;
    if (!centred)
        return;
    const math::Dimensions2<int> screen = screen_size(), d = dimensions();
    const math::Vector2<int> offset = display_offset();
    set_position({screen.width / 2 - d.width / 2 - offset.x,
                  screen.height / 2 - d.height / 2 - offset.y});
}

void ScreenControl::set_heat_map(const std::string& group, const std::string& location) {
    heat_map_group_ = group;
    heat_map_location_ = location;
}

void ScreenControl::enable_inactive_drawer() {
    drawer_enabled_ = true;
    if (inactive_drawer_) {
        inactive_drawer_->set_enabled(true);
        inactive_drawer_->set_visible(true);
    }
}

void ScreenControl::disable_inactive_drawer() {
    drawer_enabled_ = false;
    if (inactive_drawer_) {
        inactive_drawer_->disable();
        inactive_drawer_->set_visible(false);
    }
}

void ScreenControl::load_background() {
    if (path_.empty())
        return;
    const std::string image_key = path_ + "/background-image";
    const std::string animation_key = path_ + "/backgroundA3D-image";
    Skin* common = common_skin();
    std::string file;
    if (common) {
        background_animation_ = common->a3d_animation(animation_key);
        if (background_animation_->has_animation())
            return;
        if (common->value_exist(animation_key, "path"))
            file = common->string_value(animation_key, "path", "");
    }
    if (!file.empty()) {
        const auto set_image = [&] {
            loaded_image_ = common->image_ptr(file, true);
            background_image_ = loaded_image_;
        };
        if (paklib::pak_file_exists(file.c_str())) {
            const size_t dot = file.rfind('.');
            if (dot != std::string::npos && file.substr(dot) == ".a3d")
                background_animation_->set_animation(common->get_a3d_animation(file));
            else
                set_image();
        } else if (paklib::pak_file_exists((file + ".a3d").c_str())) {
            background_animation_->set_animation(common->get_a3d_animation(file + ".a3d"));
        } else {
            set_image();
        }
    } else if (background_image_) {
        return;
    } else if (Skin* language = skin()) {
        if (!language->string_value(image_key, "path", "").empty()) {
            loaded_image_ = language->image_at(image_key, true);
            background_image_ = loaded_image_;
        } else {
            background_image_ = language->resource_image(path_ + "/background");
        }
    }
    if (dimensions() == math::Dimensions2<int>() && background_image_)
        set_dimensions({background_image_->GetWidth(), background_image_->GetHeight()});
}

} // namespace tavik::wendle
