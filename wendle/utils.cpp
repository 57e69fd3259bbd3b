/*
 * Draws screens and controls into images, and supplies the random, math, path and font helpers
 * used around them. Each capture makes its own image or render target, opens a Velk::Graphics on
 * it and lets a control or the application's widget manager draw there. LentManager brackets the
 * control captures, so that a control outside any manager has one while it draws. Without an
 * application the screen counts as 0 by 0 and there is no manager to draw with. The helpers
 * further down keep no state apart from g_random_base.
 */
#include "wendle/utils.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "g/Matrix4x4.h"
#include "platform/system/clock.h"
#include "platform/window/window.h"
#include "t/File.h"
#include "t/Profiler.h"
#include "t/Raise.h"
#include "velk/app/VelkAppBase.h"
#include "velk/common/Common.h"
#include "velk/d3d/D3DImage.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/widgets/Widget.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/gui/Control.h"
#include "wendle/gui/skin/DocumentCache.h"

namespace tavik::wendle {

namespace {

// Kept only to be read back through random_base; the random helpers below do not use it, nor is it
// passed to Velk::Rand here.
uint32_t g_random_base = 0;

math::Dimensions2<int> app_screen_size() {
    return Velk::gVelkApp ? math::Dimensions2<int>{Velk::gVelkApp->mWidth, Velk::gVelkApp->mHeight}
                          : math::Dimensions2<int>{0, 0};
}

Velk::WidgetManager* app_widget_manager() {
    return Velk::gVelkApp ? Velk::gVelkApp->GetWidgetManager() : nullptr;
}

// Lends the application's widget manager to a control outside any for one
// drawing: its whole widget subtree joins it and leaves again.
class LentManager {
public:
    // A control that already has a manager is left in it: lent_ then stays null and the destructor
    // does nothing.
    explicit LentManager(Control& control) : widget_(control.widget()) {
        if (!widget_->GetManager() && app_widget_manager()) {
            lent_ = app_widget_manager();
            widget_->AddedToManager(lent_);
        }
    }
    ~LentManager() {
        if (lent_)
            widget_->RemovedFromManager(lent_);
    }
    // A copy would take the same widget out of the manager a second time.
    LentManager(const LentManager&) = delete;
    LentManager& operator=(const LentManager&) = delete;

private:
    Velk::WidgetContainer* widget_;
    Velk::WidgetManager* lent_ = nullptr;
};

// The target may be larger than size, as in capture_screen, so the viewport and the clearing cover
// only the size part at the top left. Without a manager the part is cleared and nothing is drawn.
void draw_widgets_into(Velk::Image* target, const math::Dimensions2<int>& size) {
    Velk::Graphics g(target);
    g.SetLinearFilter(true);
    g.BeginDrawing();
    if (auto* rt = dynamic_cast<Velk::RTImage*>(target))
        rt->SetViewport(0, 0, size.width, size.height, 0, 1);
    target->ClearRect(Velk::Rect(0, 0, size.width, size.height));
    if (Velk::WidgetManager* m = app_widget_manager())
        m->DrawWidgetsTo(g);
    g.EndDrawing();
}

} // namespace

// ---- capture

void convert_to_grey(Velk::MemoryImage& image) {
    ProfileScope scope("convert_to_grey");
    uint32_t* bits = image.GetBits();
    if (!bits)
        return;
    // Negative sizes become 0 first, since as size_t they would turn into huge counts.
    const size_t count = size_t(std::max(image.GetWidth(), 0)) * size_t(std::max(image.GetHeight(), 0));
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = bits[i];
        // Red 100, green 50 and blue 200 give 30 + 30 + 20 = 80, so 0xFF6432C8 becomes 0xFF505050.
        // The conversion to an integer drops any fraction.
        const double grey = double((p >> 8) & 0xFF) * 0.6 + double((p >> 16) & 0xFF) * 0.3 +
                            double(p & 0xFF) * 0.1;
        const uint32_t v = uint32_t(grey);
        bits[i] = (p & 0xFF000000u) | (v << 16) | (v << 8) | v;
    }
    // The pixels were changed through the raw pointer, so the image has to be told.
    image.BitsChanged();
}

Velk::MemoryImage* create_screen_image(BasicScreen* screen) {
    ProfileScope scope("create_screen_image");
    Control* root = screen->control();
    const math::Dimensions2<int> size = root->dimensions();
    auto* image = new Velk::MemoryImage();
    image->Create(size.width, size.height);
    image->Clear();
    // The root's own visible flag is kept and put back after the drawing, so a hidden screen stays
    // hidden for the rest of the program.
    const bool visible = root->is_visible();
    root->set_visible(true);
    {
        // The inner block ends the Graphics before the image is handed out.
        Velk::Graphics g(image);
        g.SetLinearFilter(false);
        root->draw_at(g, 0, 0);
    }
    root->set_visible(visible);
    return image;
}

void capture_screen(Velk::MemoryImage& image) {
    ProfileScope scope("capture_screen");
    const math::Dimensions2<int> screen = app_screen_size();
    // The caller sizes the image beforehand; without an application only a 0 by 0 image passes.
    if (image.GetWidth() != screen.width || image.GetHeight() != screen.height)
        throw_runtime_error(SourceLocation{"wendle/utils", 130, "tavik::wendle::capture_screen"},
                            "Attempt to capture the screen in the invalid size of the image");
    // The target's sides are rounded up to powers of two, so an 800 by 600 screen gets a 1024 by
    // 1024 target. The screen fills its top left corner, and drawing the copy at (0, 0) lets the
    // surplus fall outside the caller's image.
    uint32_t width = uint32_t(screen.width), height = uint32_t(screen.height);
    next_power_of_two(width);
    next_power_of_two(height);
    auto target = std::make_shared<Velk::RTImage>();
    target->Create(int(width), int(height));
    if (app_widget_manager())
        draw_widgets_into(target.get(), screen);
    // The target's pixels are brought into a memory image first, and that copy is what gets drawn
    // into the caller's image.
    Velk::MemoryImage copy(*target);
    if (!copy.GetBits())
        return;
    ProfileScope draw("g.DrawImage(&dd_image, 0, 0)");
    Velk::Graphics g(&image);
    g.DrawImage(&copy, 0, 0);
}

std::shared_ptr<Velk::RTImage> render_screen_to_target() {
    const math::Dimensions2<int> screen = app_screen_size();
    auto target = std::make_shared<Velk::RTImage>();
    target->Create(screen.width, screen.height);
    draw_widgets_into(target.get(), screen);
    return target;
}

std::shared_ptr<Velk::MemoryImage> render_control(Control& control) {
    const math::Dimensions2<int> size = control.dimensions();
    auto image = std::make_shared<Velk::MemoryImage>();
    image->Create(size.width, size.height);
    image->Clear();
    // Declared before the Graphics and so destroyed after it: the control leaves the lent manager
    // only once drawing has ended.
    LentManager lent(control);
    Velk::Graphics g(image.get());
    control.draw_at(g, 0, 0);
    return image;
}

std::shared_ptr<Velk::RTImage> render_control_to_target(Control& control) {
    const math::Dimensions2<int> size = control.dimensions();
    // Checked before any target is made, so callers must expect an empty pointer here, unlike from
    // render_control.
    if (size.width <= 0 || size.height <= 0)
        return nullptr;
    auto target = std::make_shared<Velk::RTImage>();
    target->Create(size.width, size.height);
    LentManager lent(control);
    Velk::Graphics g(target.get());
    g.BeginDrawing();
    target->ClearRect(Velk::Rect(0, 0, size.width, size.height));
    control.draw_at(g, 0, 0);
    g.EndDrawing();
    return target;
}

void draw_image_transform(Velk::Graphics& g, Velk::Image& image, const Velk::Rect& src,
                          const g::Matrix4x4& m) {
    ProfileScope scope("DrawImageTransform3F");
    // The image's size divides the texture coordinates below.
    if (image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return;
    const float iw = float(image.GetWidth());
    const float ih = float(image.GetHeight());
    const float w = float(src.width);
    const float h = float(src.height);
    const float corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    Velk::TriangleVertex v[4];
    for (int i = 0; i < 4; ++i) {
        const float x = corners[i][0], y = corners[i][1];
        // The corners lie in the plane z = 0, so the matrix's third row drops out; the fourth row
        // is the translation. A matrix that only moves by (10, 20) takes corner (w, 0) to (w + 10,
        // 20) with pw = 1.
        const float px = x * m.m[0][0] + y * m.m[1][0] + m.m[3][0];
        const float py = x * m.m[0][1] + y * m.m[1][1] + m.m[3][1];
        const float pz = x * m.m[0][2] + y * m.m[1][2] + m.m[3][2];
        const float pw = x * m.m[0][3] + y * m.m[1][3] + m.m[3][3];
        const float rhw = 1.0f / pw;
        // The half pixel shift lines texel centres up with pixel centres. Texture coordinates are
        // fractions of the whole image: a source 64 wide at x = 32 in an image 256 wide runs from
        // 0.125 to 0.375.
        v[i] = Velk::TriangleVertex{px * rhw - 0.5f,
                                    py * rhw - 0.5f,
                                    pz * rhw,
                                    rhw,
                                    (float(src.x) + x) / iw,
                                    (float(src.y) + y) / ih,
                                    0,
                                    0,
                                    0xFFFFFFFFu};
    }
    // A corner with pw = 0 has an infinite rhw; one such corner drops the whole quad.
    for (const Velk::TriangleVertex& vertex : v)
        if (!std::isfinite(vertex.x) || !std::isfinite(vertex.y) || !std::isfinite(vertex.rhw))
            return;
    // Both triangles share the diagonal from the top right to the bottom left corner.
    const Velk::TriangleVertex triangles[6] = {v[0], v[1], v[2], v[2], v[1], v[3]};
    g.DrawTrianglesTex(&image, triangles, 2);
}

// ---- the application

Velk::VelkAppBase* app() { return Velk::gVelkApp; }

math::Vector2<int> view_offset() {
    return Velk::gVelkApp ? math::Vector2<int>{Velk::gVelkApp->mOffsetX, Velk::gVelkApp->mOffsetY}
                          : math::Vector2<int>{0, 0};
}

// ---- random numbers

float random_between(float a, float b) {
    // Written as a negated comparison so that a NaN bound also answers a.
    if (!(b > a))
        return a;
    // The remainder runs from 0 to 100, so both ends can come up. Between 2 and 4, a Rand of 150
    // leaves 49 and gives 2.98.
    return a + (b - a) * (float(Velk::Rand() % 101) / 100.0f);
}

float random_float(float a, float b) {
    // The remainder is at most 32766, which keeps the fraction below 1. The bounds are not
    // ordered: with b below a the result runs downwards from a.
    return a + (b - a) * (float(Velk::Rand() % 32767) / 32767.0f);
}

int random_int(int a, int b) {
    if (b < a)
        return a;
    // Counted in 64 bits, because the full int range has 2^32 values. Both ends are included: for
    // 3 to 7 the span is 5, and a Rand of 12 gives 3 + 2 = 5.
    const int64_t span = int64_t(b) - int64_t(a) + 1;
    return int(int64_t(a) + int64_t(Velk::Rand()) % span);
}

void set_random_base(uint32_t value) { g_random_base = value ? value : platform::tick_count(); }

uint32_t random_base() { return g_random_base; }

// ---- math

uint32_t next_power_of_two(uint32_t& n) {
    // Tries 1, 2, 4 and so on: 5 becomes 8, 8 stays 8 and 0 becomes 1.
    for (int i = 0; i < 32; ++i) {
        const uint32_t p = uint32_t(1) << i;
        if (p >= n) {
            n = p;
            return p;
        }
    }
    return uint32_t(1) << 31;
}

Velk::Color white_with_alpha(float x) {
    // std::clamp passes NaN through and lround has no defined result for it, so NaN is made fully
    // transparent first. An x of 0.5 gives 127.5, rounded to 128.
    const float clamped = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
    return Velk::Color(255, 255, 255, int(std::lround(clamped * 255.0f)));
}

bool nearer_desktop_aspect(float a, float b) {
    const int w = platform::GetSystemMetrics(SM_CXSCREEN), h = platform::GetSystemMetrics(SM_CYSCREEN);
    if (h <= 0)
        return false;
    // On a 1920 by 1080 desktop (about 1.78), 1.6 is nearer than 1.33, so a = 1.6 and b = 1.33
    // answer true. Equal distances answer false.
    const float desktop = float(w) / float(h);
    return std::fabs(a - desktop) < std::fabs(b - desktop);
}

void fit_size(const math::Dimensions2<int>& outer, math::Dimensions2<int>& size,
              math::Vector2<int>& offset) {
    if (size.width == 0 || size.height == 0)
        return;
    // The smaller ratio is the one at which both sides fit. A size of 400 by 200 in 800 by 600 has
    // ratios 2 and 3, so it becomes 800 by 400 at offset (0, 100).
    const float k = std::min(float(outer.width) / float(size.width),
                             float(outer.height) / float(size.height));
    size = {int(std::lround(float(size.width) * k)), int(std::lround(float(size.height) * k))};
    offset = {(outer.width - size.width) / 2, (outer.height - size.height) / 2};
}

void fit_size(const math::Dimensions2<float>& outer, math::Dimensions2<float>& size,
              math::Vector2<float>& offset) {
    if (size.width == 0 || size.height == 0)
        return;
    // No rounding here: 100 by 50 in 50 by 50 becomes 50 by 25 at offset (0, 12.5).
    const float k = std::min(outer.width / size.width, outer.height / size.height);
    size = {size.width * k, size.height * k};
    offset = {(outer.width - size.width) * 0.5f, (outer.height - size.height) * 0.5f};
}

float inverse_sqrt(float x) {
    // Shifting the float's bits and subtracting them roughly halves and negates the exponent,
    // which gives a first estimate; the next line refines it with one Newton step. x must be
    // positive; 0 gives a large finite number, not infinity.
    const float y = std::bit_cast<float>(uint32_t(0x5F3759DF) - (std::bit_cast<uint32_t>(x) >> 1));
    return y * (1.5f - x * 0.4999f * y * y);
}

float angle(const math::Vector2<float>& v) { return std::atan2(v.y, v.x); }

float angle(const math::Vector2<float>& a, const math::Vector2<float>& b) {
    const float la = std::hypot(a.x, a.y), lb = std::hypot(b.x, b.y);
    if (la == 0 || lb == 0)
        return 0;
    const float dot = (a.x / la) * (b.x / lb) + (a.y / la) * (b.y / lb);
    // Rounding can push the dot product of parallel vectors just past 1, where acos would answer
    // NaN. The angle is unsigned, 0 to pi, so the order of a and b does not matter.
    return std::acos(std::clamp(dot, -1.0f, 1.0f));
}

math::Vector2<float> rotate(const math::Vector2<float>& v, float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

void bounds_add(Bounds& box, float x, float y) {
    // The first point replaces the box, so its initial zeros never count as a point. Adding (5, 5)
    // and then (2, 9) gives 2..5 by 5..9.
    if (box.empty) {
        box = {x, y, x, y, false};
        return;
    }
    box.min_x = std::min(box.min_x, x);
    box.min_y = std::min(box.min_y, y);
    box.max_x = std::max(box.max_x, x);
    box.max_y = std::max(box.max_y, y);
}

bool bounds_contain(const Bounds& box, float x, float y) {
    // The low edges belong to the box and the high edges do not, so a box of a single point
    // contains nothing.
    return box.min_x <= x && x < box.max_x && box.min_y <= y && y < box.max_y;
}

bool bounds_overlap(const Bounds& a, const Bounds& b) {
    const auto axis = [](float a0, float a1, float b0, float b1) {
        // Compares twice the distance of the centres with the sum of the lengths, which saves
        // halving both sides. Touching edges do not overlap: 0..2 and 2..5 give 5 < 5.
        return std::fabs((a0 + a1) - (b0 + b1)) < (a1 - a0) + (b1 - b0);
    };
    return axis(a.min_x, a.max_x, b.min_x, b.max_x) && axis(a.min_y, a.max_y, b.min_y, b.max_y);
}

// ---- paths and fonts

std::string file_name(const std::string& path) {
    const PathParts parts = split_path(path);
    return std::string(parts.name) + std::string(parts.extension);
}

std::string directory(const std::string& path) {
    const std::string name = file_name(path);
    // Cuts the file name's length off the end, so a separator in front of the name stays on the
    // directory.
    return path.substr(0, path.size() - name.size());
}

std::string stem(const std::string& path) { return std::string(split_path(path).name); }

bool parse_sys_font(const std::string& spec, std::string& face, int& size) {
    const size_t sys = spec.find("sys");
    if (sys == std::string::npos)
        return false;
    // Each search starts where the last one matched, so the brackets must follow "sys" in order.
    // When one is missing, face and size are left untouched.
    const size_t open = spec.find('(', sys);
    if (open == std::string::npos)
        return false;
    const size_t close = spec.find(')', open);
    if (close == std::string::npos)
        return false;
    const std::string inside = spec.substr(open + 1, close - open - 1);
    const size_t comma = inside.find(',');
    const auto trim = [](std::string s) {
        const size_t b = s.find_first_not_of(" \t");
        const size_t e = s.find_last_not_of(" \t");
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    face = trim(inside.substr(0, comma));
    size = 12;
    if (comma != std::string::npos) {
        // "sys( Arial , 60 )" gives the face "Arial" and the size 50. Text after the comma that is
        // no number gives 0, not the default 12.
        const std::string second = trim(inside.substr(comma + 1));
        long value = std::strtol(second.c_str(), nullptr, 10);
        size = int(std::clamp<long>(value, std::numeric_limits<int>::min(), 50));
    }
    return true;
}

std::shared_ptr<Velk::Font> sys_font_from_spec(const std::string& spec) {
    std::string face;
    int size = 0;
    if (!parse_sys_font(spec, face, size))
        return nullptr;
    return sys_font(face, size);
}

} // namespace tavik::wendle
