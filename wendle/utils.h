// The layer's small utilities: capture of the screen and of controls into
// images, the transformed image draw of animation spots, and the math,
// random and text helpers screens and controls share.
//
// Random helpers draw from the framework's Velk::Rand, so recorded sessions
// replay them. Helpers that would divide by zero answer their input instead
// (random_int with b < a gives a; fit_size of an empty size changes
// nothing). Capture errors are raised through the layer's runtime error.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "t/math/Vector2.h"
#include "velk/graphics/Color.h"
#include "velk/graphics/Image.h"

namespace Velk {
class Font;
class Graphics;
class Image;
class MemoryImage;
class RTImage;
class VelkAppBase;
}

namespace tavik::g {
class Matrix4x4;
}

namespace tavik::wendle {

class BasicScreen;
class Control;

// ---- capture
// A new image of the screen's root control size holding the control drawn
// at (0, 0), shown for the drawing even while hidden. Owned by the caller.
Velk::MemoryImage* create_screen_image(BasicScreen* screen);
// The whole screen as the widget manager draws it; the image must have the
// application's screen size, else "Attempt to capture the screen in the
// invalid size of the image" is raised and nothing drawn.
void capture_screen(Velk::MemoryImage& image);
// The control drawn at (0, 0) into an image of its size; a control outside
// any widget manager is drawn with the application's for the time.
std::shared_ptr<Velk::MemoryImage> render_control(Control& control);
// The same into a render target; empty for a zero width or height.
std::shared_ptr<Velk::RTImage> render_control_to_target(Control& control);
// The whole screen into a render target of the screen's size.
std::shared_ptr<Velk::RTImage> render_screen_to_target();
// Every pixel grey as 0.3 red + 0.6 green + 0.1 blue, alpha kept.
void convert_to_grey(Velk::MemoryImage& image);

// The source rectangle of the image drawn as a quad through a 4x4 transform
// (row vectors), projected by w, in opaque white; nothing when a corner does
// not land on a finite point.
void draw_image_transform(Velk::Graphics& g, Velk::Image& image, const Velk::Rect& src,
                          const g::Matrix4x4& m);

// ---- the application
Velk::VelkAppBase* app();
math::Vector2<int> view_offset();

// ---- random numbers
// a + (b - a) * (Rand() % 101 / 100) when b > a, else a.
float random_between(float a, float b);
// a + (b - a) * (Rand() % 32767 / 32767).
float random_float(float a, float b);
// a + Rand() % (b - a + 1); a when b < a.
int random_int(int a, int b);
// Stores the value, or the tick count for 0.
void set_random_base(uint32_t value);
uint32_t random_base();

// ---- math
// The smallest power of two (1 .. 2^31) not below n, written back to n and
// answered; above 2^31 answers 2^31 and leaves n.
uint32_t next_power_of_two(uint32_t& n);
// White with alpha round(clamp(x, 0, 1) * 255).
Velk::Color white_with_alpha(float x);
// Whether ratio a is strictly nearer than b to the desktop's width / height.
bool nearer_desktop_aspect(float a, float b);
// Scales size to fit outer with its aspect kept (rounded to nearest) and
// centres it; a size or outer of width or height 0 leaves both unchanged.
void fit_size(const math::Dimensions2<int>& outer, math::Dimensions2<int>& size,
              math::Vector2<int>& offset);
void fit_size(const math::Dimensions2<float>& outer, math::Dimensions2<float>& size,
              math::Vector2<float>& offset);
// The fast approximate 1 / sqrt(x).
float inverse_sqrt(float x);
float angle(const math::Vector2<float>& v);
// The angle between two vectors; 0 when either has length 0.
float angle(const math::Vector2<float>& a, const math::Vector2<float>& b);
math::Vector2<float> rotate(const math::Vector2<float>& v, float a);

struct Bounds {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    bool empty = true;
};
void bounds_add(Bounds& box, float x, float y);
bool bounds_contain(const Bounds& box, float x, float y);
bool bounds_overlap(const Bounds& a, const Bounds& b);

// ---- paths and fonts
std::string file_name(const std::string& path);
std::string directory(const std::string& path);
std::string stem(const std::string& path);
// "... sys(face, size) ...": the face trimmed and the size (12 when absent,
// at most 50); false when "sys", "(" or ")" is missing.
bool parse_sys_font(const std::string& spec, std::string& face, int& size);
// The system font of a "sys(...)" spec, else empty.
std::shared_ptr<Velk::Font> sys_font_from_spec(const std::string& spec);

} // namespace tavik::wendle
