/*
 * Draws images into a graphics context in several ways and shifts the colours of an image in hue,
 * saturation and intensity. The stretched, scaled and quad calls go through the context, while the
 * rotated, clipped and plain ones blit straight onto its destination image and so apply the
 * translation and clip themselves. The alpha and centred variants only prepare a colour or a pivot
 * and forward. A null image or context draws nothing. The colour shift converts each visible,
 * non-black pixel to HSI, adds the deltas and converts it back into a new image.
 */
#include "wendle/gui/ImageDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/graphics/Transform.h"

namespace tavik::wendle {
namespace {

// Both are float values widened to double. The two conversions below share kTwoPi, so dividing by
// it for the hue and multiplying by it again cancel out.
constexpr double kTwoPi = double(6.2831855f);
constexpr double kPiOverThree = double(1.0471976f);

// The destination bound to the context, or null.
Velk::Image* destination(Velk::Graphics* g) {
    Velk::Image* dest = g->destImage;
    if (dest)
        dest->SetGraphics(g);
    return dest;
}

Velk::Rect whole(Velk::Image* image) {
    return Velk::Rect(0, 0, image->GetWidth(), image->GetHeight());
}

// trunc(v + 0.5), as the drawing code rounds positions and sizes.
int round_half(double v) {
    // Truncation goes toward zero, so 2.5 gives 3 while -2.5 gives -2.
    return int(std::trunc(v + 0.5));
}

// White leaves the image's own colours to the blit and carries only the opacity: 0.5 becomes 128.
// Nothing is clamped here, so alpha has to arrive within 0..1.
Velk::Color alpha_color(float alpha) {
    return Velk::Color(255, 255, 255, round_half(double(alpha) * 255.0));
}

// Context colour, tint flag and blend mode, restored on leaving.
class SavedState {
public:
    // Keeps a reference to the context, which must outlive this object. Create it before the first
    // state change, or the changed value is what gets restored.
    explicit SavedState(Velk::Graphics& g)
        : g_(g), color_(g.GetColor()), tint_(g.GetTintImages()), mode_(g.GetBlendMode()) {}
    ~SavedState() {
        g_.SetColor(color_);
        g_.SetTintImages(tint_);
        g_.SetBlendMode(mode_);
    }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    Velk::Graphics& g_;
    Velk::Color color_;
    bool tint_;
    int mode_;
};

} // namespace

void draw_image_stretched(Velk::Image* image, Velk::Graphics* g, int x, int y, int width,
                          int height) {
    if (!image || !g || width == 0 || height == 0)
        return;
    g->DrawImage(image, x, y, width, height);
}

void draw_image_scaled(Velk::Image* image, Velk::Graphics* g, float x, float y, float scale_x,
                       float scale_y, const Velk::Color& color, int mode) {
    if (!image || !g)
        return;
    SavedState saved(*g);
    g->SetBlendMode(mode);
    g->SetColor(color);
    g->SetTintImages(true);
    const float w = float(image->GetWidth()), h = float(image->GetHeight());
    Velk::Transform t;
    t.Translate(-w / 2, -h / 2);
    t.Scale(scale_x, scale_y);
    t.Translate(scale_x * w, scale_y * h);
    t.Translate(x, y);
    g->DrawImageTransformed(image, t, 0, 0);
}

void blit_image(Velk::Image* image, Velk::Graphics* g, float x, float y, const Velk::Color& color,
                int mode) {
    if (!image || !g)
        return;
    // The blit bypasses the context's own drawing calls, so its translation and clip are passed by
    // hand. The position stays fractional, unlike in draw_image_clipped.
    if (Velk::Image* dest = destination(g))
        dest->BlitImageF(image, x + g->transX, y + g->transY, whole(image), g->clipRect, color,
                         mode);
}

void draw_image_quad(Velk::Image* image, Velk::Graphics* g, const QuadPoint& top_left,
                     const QuadPoint& top_right, const QuadPoint& bottom_right,
                     const QuadPoint& bottom_left, const Velk::Color& color, int mode) {
    if (!image || !g)
        return;
    // Packs alpha, red, green and blue from the high byte down; opaque (255, 128, 0) gives
    // 0xFFFF8000. The masks keep an out-of-range channel from spilling into its neighbour.
    const uint32_t argb = (uint32_t(color.alpha & 0xFF) << 24) |
                          (uint32_t(color.red & 0xFF) << 16) |
                          (uint32_t(color.green & 0xFF) << 8) | uint32_t(color.blue & 0xFF);
    auto vertex = [argb](const QuadPoint& p, float u, float v) {
        return Velk::TriangleVertex{p.x, p.y, 0, 1, u, v, 0, 0, argb};
    };
    // Two triangles share the diagonal from top left to bottom right, and the texture coordinates
    // 0..1 span the whole image. The colour travels in the vertices, so only the blend mode of the
    // context changes.
    const Velk::TriangleVertex vertices[6] = {
        vertex(top_left, 0, 0),    vertex(top_right, 1, 0),   vertex(bottom_right, 1, 1),
        vertex(top_left, 0, 0),    vertex(bottom_left, 0, 1), vertex(bottom_right, 1, 1),
    };
    SavedState saved(*g);
    g->SetBlendMode(mode);
    g->DrawTrianglesTex(image, vertices, 2);
}

void draw_image_quad_alpha(Velk::Image* image, Velk::Graphics* g, const QuadPoint& top_left,
                           const QuadPoint& top_right, const QuadPoint& bottom_right,
                           const QuadPoint& bottom_left, float alpha, int mode) {
    draw_image_quad(image, g, top_left, top_right, bottom_right, bottom_left, alpha_color(alpha),
                    mode);
}

void draw_image_rotated(Velk::Image* image, Velk::Graphics* g, float x, float y,
                        const Velk::Color& color, float angle, float center_x, float center_y,
                        int mode) {
    if (!image || !g)
        return;
    // The angle changes sign for the blit, so callers must keep to this function's direction. The
    // pivot is relative to the image and gets no translation.
    if (Velk::Image* dest = destination(g))
        dest->BlitImageRotated(image, x + g->transX, y + g->transY, whole(image), g->clipRect,
                               color, mode, -double(angle), center_x, center_y);
}

void draw_image_rotated_alpha(Velk::Image* image, Velk::Graphics* g, float x, float y, float alpha,
                              float angle, float center_x, float center_y, int mode) {
    // Zero or less draws nothing, and anything above 1 is cut to 1 so that the alpha channel stays
    // at most 255.
    if (alpha <= 0)
        return;
    draw_image_rotated(image, g, x, y, alpha_color(std::min(alpha, 1.0f)), angle, center_x,
                       center_y, mode);
}

void draw_image_rotated_centered(Velk::Image* image, Velk::Graphics* g, float x, float y,
                                 const Velk::Color& color, float angle, int mode) {
    // Checked here because the image's size is read before draw_image_rotated can make its own
    // check; a null context is left to that check. A 64 by 32 image turns about (32, 16).
    if (!image)
        return;
    draw_image_rotated(image, g, x, y, color, angle, float(image->GetWidth()) * 0.5f,
                       float(image->GetHeight()) * 0.5f, mode);
}

void draw_image_rotated_centered_alpha(Velk::Image* image, Velk::Graphics* g, float x, float y,
                                       float alpha, float angle, int mode) {
    if (alpha <= 0)
        return;
    draw_image_rotated_centered(image, g, x, y, alpha_color(std::min(alpha, 1.0f)), angle, mode);
}

void draw_image_clipped(Velk::Image* image, Velk::Graphics* g, int x, int y,
                        const Velk::Color& color, int mode) {
    if (!image || !g)
        return;
    Velk::Image* dest = destination(g);
    if (!dest)
        return;
    const int px = round_half(double(g->transX) + x);
    const int py = round_half(double(g->transY) + y);
    int left = px, top = py;
    int right = px + image->GetWidth(), bottom = py + image->GetHeight();
    const Velk::Rect bounds = whole(dest);
    const Velk::Rect& clip = g->clipRect;
    // Cuts the rectangle first to the destination, then to the clip. The outer max keeps right and
    // bottom from falling below left and top, so an image wholly outside ends up empty. With px
    // 80, a width of 64 and a clip from 100 to 300, left becomes 100 and right stays 144, so the
    // blit copies 44 columns starting at source column 20.
    for (const Velk::Rect& r : {bounds, clip}) {
        left = std::max(left, r.x);
        top = std::max(top, r.y);
        right = std::max(left, std::min(right, r.x + r.width));
        bottom = std::max(top, std::min(bottom, r.y + r.height));
    }
    if (right <= left || bottom <= top)
        return;
    dest->BlitImage(image, left, top, Velk::Rect(left - px, top - py, right - left, bottom - top),
                    color, mode);
}

void draw_image_scaled_clipped(Velk::Image* image, Velk::Graphics* g, int x, int y,
                               const Velk::Color& color, float scale, int mode) {
    if (!image || !g || scale <= 0)
        return;
    // At exactly 1 the copy needs no stretching and takes the plain clipped path.
    if (scale == 1.0f) {
        draw_image_clipped(image, g, x, y, color, mode);
        return;
    }
    Velk::Image* dest = destination(g);
    if (!dest)
        return;
    // Position and size are rounded separately: a 33 pixel side at scale 0.5 becomes 17. Clipping
    // is left to the stretched blit, which gets the clip rectangle.
    const Velk::Rect target(round_half(double(g->transX) + x), round_half(double(g->transY) + y),
                            round_half(double(scale) * image->GetWidth()),
                            round_half(double(scale) * image->GetHeight()));
    dest->BlitImageStretched(image, target, whole(image), g->clipRect, color, mode, false);
}

void draw_image_alpha(Velk::Image* image, Velk::Graphics* g, int x, int y, float alpha, int mode) {
    if (alpha <= 0)
        return;
    draw_image_clipped(image, g, x, y, alpha_color(std::min(alpha, 1.0f)), mode);
}

void draw_image_alpha_scaled(Velk::Image* image, Velk::Graphics* g, int x, int y, float alpha,
                             float scale, int mode) {
    if (alpha <= 0 || scale <= 0)
        return;
    draw_image_scaled_clipped(image, g, x, y, alpha_color(std::min(alpha, 1.0f)), scale, mode);
}

void draw_image(Velk::Image* image, Velk::Graphics* g, int x, int y) {
    draw_image_alpha(image, g, x, y, 1.0f, 0);
}

void draw_image(const std::shared_ptr<Velk::Image>& image, Velk::Graphics* g, int x, int y) {
    draw_image(image.get(), g, x, y);
}

// Hue comes out as a fraction of a turn, saturation as 0..1 for non-negative input, and intensity
// as the channel mean on the input's scale. Green (0, 255, 0) gives intensity 85, saturation 1 and
// a cosine of -0.5, hence hue 1/3. The arc cosine covers only half a turn, so blue above green
// selects the other half: pure blue gives 2/3.
void rgb_to_hsi(double hsi[3], const double rgb[3]) {
    const double r = rgb[0], g = rgb[1], b = rgb[2];
    const double i = (r + g + b) / 3;
    // Written as a negation so that NaN also ends here, before the division by i.
    if (!(i > 0)) {
        hsi[0] = hsi[1] = hsi[2] = 0;
        return;
    }
    const double s = 1 - std::min({r, g, b}) / i;
    double h = 0;
    if (s != 0) {
        const double denominator = std::sqrt((r - g) * (r - g) + (r - b) * (g - b));
        double cosine = denominator > 0 ? ((r - g) + (r - b)) / 2 / denominator : 1;
        // Rounding can push the quotient just past 1 for nearly grey colours.
        cosine = std::clamp(cosine, -1.0, 1.0);
        const double theta = std::acos(cosine);
        h = g >= b ? theta / kTwoPi : (kTwoPi - theta) / kTwoPi;
    }
    hsi[0] = h;
    hsi[1] = s;
    hsi[2] = i;
}

// Expects a hue within 0..1. Each third of the turn has its smallest channel at m, one channel
// from f and the last as the remainder, since the three shares add up to 1; multiplying by 3 * i
// restores the sum. Hue 1/3, saturation 1 and intensity 85 give green a share of 1, which is 255.
void hsi_to_rgb(double rgb[3], const double hsi[3]) {
    const double h = hsi[0], s = hsi[1], i = hsi[2];
    // Within one third x runs from 0 to 1/3, so the divisor is the cosine of an angle between 60
    // and -60 degrees and stays at about 0.5 or more.
    auto f = [s](double x) {
        return (1 + s * std::cos(kTwoPi * x) / std::cos(kPiOverThree - kTwoPi * x)) / 3;
    };
    const double m = (1 - s) / 3;
    double r, g, b;
    if (h < 1.0 / 3) {
        r = f(h);
        b = m;
        g = 1 - (r + b);
    } else if (h < 2.0 / 3) {
        r = m;
        g = f(h - 1.0 / 3);
        b = 1 - (r + g);
    } else {
        g = m;
        b = f(h - 2.0 / 3);
        r = 1 - (g + b);
    }
    rgb[0] = 3 * i * r;
    rgb[1] = 3 * i * g;
    rgb[2] = 3 * i * b;
}

namespace {

// trunc toward zero, clamped to a channel; NaN counts as 0.
uint32_t channel(double v) {
    if (!(v > 0))
        return 0;
    return v >= 255 ? 255u : uint32_t(v);
}

} // namespace

// The hue delta is in turns and the intensity delta in channel units of 0..255. A null image gives
// null; an empty size or a failed lock returns the created image without writing pixels.
std::shared_ptr<Velk::MemoryImage> adjust_hsi(Velk::Image* image, float delta_hue,
                                              float delta_saturation, float delta_intensity) {
    if (!image)
        return nullptr;
    const int w = image->GetWidth(), h = image->GetHeight();
    auto result = std::make_shared<Velk::MemoryImage>();
    result->Create(w, h);
    if (w <= 0 || h <= 0)
        return result;
    Velk::Image::Lock source(image, Velk::Rect(0, 0, w, h), Velk::Image::LockRead);
    Velk::Image::Lock target(result.get(), Velk::Rect(0, 0, w, h), Velk::Image::LockWrite);
    if (!source.pixels || !target.pixels)
        return result;
    for (int y = 0; y < h; ++y) {
        // The pitch counts bytes, so rows are stepped through a byte pointer; the 64-bit product
        // keeps large images from overflowing int.
        const uint32_t* in = reinterpret_cast<const uint32_t*>(
            reinterpret_cast<const uint8_t*>(source.pixels) + int64_t(y) * source.pitch);
        uint32_t* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(target.pixels) +
                                                    int64_t(y) * target.pitch);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = in[x];
            const uint32_t alpha = p & 0xFF000000u;
            if (alpha == 0) {
                out[x] = p;
                continue;
            }
            const double rgb[3] = {double((p >> 16) & 0xFF), double((p >> 8) & 0xFF),
                                   double(p & 0xFF)};
            // Without this a positive intensity delta would turn black into grey.
            if (rgb[0] + rgb[1] + rgb[2] == 0) {
                out[x] = alpha; // black stays black
                continue;
            }
            double hsi[3];
            rgb_to_hsi(hsi, rgb);
            hsi[0] += delta_hue;
            hsi[1] += delta_saturation;
            hsi[2] += delta_intensity;
            // One wrap each way is enough for hue deltas within -1..1: 0.9 + 0.3 = 1.2 becomes
            // 0.2.
            if (hsi[0] < 0)
                hsi[0] += 1;
            if (hsi[0] > 1)
                hsi[0] -= 1;
            hsi[1] = std::clamp(hsi[1], 0.0, 255.0);
            hsi[2] = std::clamp(hsi[2], 0.0, 255.0);
            double shifted[3];
            hsi_to_rgb(shifted, hsi);
            out[x] = alpha | (channel(shifted[0]) << 16) | (channel(shifted[1]) << 8) |
                     channel(shifted[2]);
        }
    }
    return result;
}

} // namespace tavik::wendle
