// Free functions that draw an image into a drawing context in the ways the
// controls need (stretched, scaled, rotated, as a free quadrilateral, with
// an alpha, clipped), and a colour filter that makes a new image with shifted
// hue, saturation and intensity.
//
// Every drawing function does nothing when the image or the context is null.
// "alpha" arguments are floats where 1 is opaque; a blend mode is the
// context's (0 normal, 1 additive, 2 multiply). Functions that change the
// context's blend mode, colour or tint flag restore them before they return.
// Functions that blit through the destination image bind the context to it,
// add the context's translation to the position and clip to its clip
// rectangle.
#pragma once
#include <memory>

#include "velk/graphics/Color.h"

namespace Velk {
class Graphics;
class Image;
class MemoryImage;
} // namespace Velk

namespace tavik::wendle {

// A point of a free quadrilateral.
struct QuadPoint {
    float x = 0;
    float y = 0;
};

// Whole image stretched into the rectangle, when width and height are both
// non-zero.
void draw_image_stretched(Velk::Image* image, Velk::Graphics* g, int x, int y, int width,
                          int height);
// Scaled about the image's centre and drawn tinted with the colour.
void draw_image_scaled(Velk::Image* image, Velk::Graphics* g, float x, float y, float scale_x,
                       float scale_y, const Velk::Color& color, int mode);
void blit_image(Velk::Image* image, Velk::Graphics* g, float x, float y, const Velk::Color& color,
                int mode);
// Corners: top-left, top-right, bottom-right, bottom-left.
void draw_image_quad(Velk::Image* image, Velk::Graphics* g, const QuadPoint& top_left,
                     const QuadPoint& top_right, const QuadPoint& bottom_right,
                     const QuadPoint& bottom_left, const Velk::Color& color, int mode);
// The alpha is not clamped: values outside 0 .. 1 are the caller's concern.
void draw_image_quad_alpha(Velk::Image* image, Velk::Graphics* g, const QuadPoint& top_left,
                           const QuadPoint& top_right, const QuadPoint& bottom_right,
                           const QuadPoint& bottom_left, float alpha, int mode);
// Rotated by -angle (radians) about (center_x, center_y) of the image.
void draw_image_rotated(Velk::Image* image, Velk::Graphics* g, float x, float y,
                        const Velk::Color& color, float angle, float center_x, float center_y,
                        int mode);
void draw_image_rotated_alpha(Velk::Image* image, Velk::Graphics* g, float x, float y, float alpha,
                              float angle, float center_x, float center_y, int mode);
void draw_image_rotated_centered(Velk::Image* image, Velk::Graphics* g, float x, float y,
                                 const Velk::Color& color, float angle, int mode);
void draw_image_rotated_centered_alpha(Velk::Image* image, Velk::Graphics* g, float x, float y,
                                       float alpha, float angle, int mode);
// The part of the image inside the destination and the clip rectangle, at
// the translated position rounded half up.
void draw_image_clipped(Velk::Image* image, Velk::Graphics* g, int x, int y,
                        const Velk::Color& color, int mode);
// Scale 1 is draw_image_clipped; other positive scales stretch the image
// from the same top-left corner.
void draw_image_scaled_clipped(Velk::Image* image, Velk::Graphics* g, int x, int y,
                               const Velk::Color& color, float scale, int mode);
// Nothing for alpha <= 0; alpha above 1 counts as 1.
void draw_image_alpha(Velk::Image* image, Velk::Graphics* g, int x, int y, float alpha, int mode);
void draw_image_alpha_scaled(Velk::Image* image, Velk::Graphics* g, int x, int y, float alpha,
                             float scale, int mode);
// Opaque, normal blending.
void draw_image(Velk::Image* image, Velk::Graphics* g, int x, int y);
void draw_image(const std::shared_ptr<Velk::Image>& image, Velk::Graphics* g, int x, int y);

// Colour triples: red, green, blue 0 .. 255; hue a fraction of a turn
// (0 up to 1), saturation 0 .. 1, intensity 0 .. 255. Black gives (0, 0, 0).
void rgb_to_hsi(double hsi[3], const double rgb[3]);
void hsi_to_rgb(double rgb[3], const double hsi[3]);

// A new image of the same size with every visible pixel shifted in hue,
// saturation and intensity. Transparent pixels are copied bit for bit and
// black pixels stay black. Null for a null image.
std::shared_ptr<Velk::MemoryImage> adjust_hsi(Velk::Image* image, float delta_hue,
                                              float delta_saturation, float delta_intensity);

} // namespace tavik::wendle
