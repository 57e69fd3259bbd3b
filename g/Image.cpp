/*
 * Holds the size, format, colour key and clip state of images and routes drawing to operation
 * objects. A fill or assign gets an operation from the context and sets its rectangles; dispatch
 * then cuts the target to clip and bounds, and dispatch_format picks the entry for the pixel
 * format. Pixel reads go through a Lock, whose pixels pointer stays null when there is no storage.
 * ImageRow supplies that storage as one packed heap buffer.
 */
#include "g/Image.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "g/formats/Pel.h"
#include "g/ops/ImageOp.h"

namespace tavik::g {

namespace {

// Saturates instead of wrapping, so rectangle sums made in 64 bits stay ordered when they go back
// to 32.
int32_t clamp32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The intersection of two rectangles; when it is empty, right is raised to
// left and bottom to top.
Rect intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    return r;
}

// Bounds of the pixels for which `counts` holds, scanning a locked image.
template <int Size, class Counts>
Rect scan_bounds(const Image::Lock& lock, int32_t width, int32_t height, Counts counts) {
    // The start values are inverted so that the first hit replaces them all, and right at -1
    // doubles as the sign that nothing was found.
    int32_t left = width, top = height, right = -1, bottom = -1;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* p = lock.pixels + ptrdiff_t(y) * lock.pitch;
        for (int32_t x = 0; x < width; ++x, p += Size) {
            if (!counts(load_pel<Size>(p)))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            // Rows are visited downwards, so the latest hit is already the largest.
            bottom = y;
        }
    }
    if (right < 0)
        return Rect{};
    // Hits are inclusive and a Rect is exclusive: a single hit at (3, 2) gives (3, 2, 4, 3).
    return Rect{left, top, right + 1, bottom + 1};
}

} // namespace

Image::Lock::Lock(Image& image, const Rect* rect, int mode) : image(&image), mode(mode) {
    image.lock(*this, rect, mode);
}

Image::Lock::~Lock() {
    if (pixels)
        image->unlock(*this);
}

Image::~Image() = default;

void Image::create(int32_t width, int32_t height, const PelFmt& format) {
    // Must come before the new size is set and storage allocated; in an ImageRow it also turns the
    // colour key off, so a key has to be set again after create.
    free_pixels();
    height_ = std::max(height, 0);
    width_ = std::max(width, 0);
    format_ = format;
    allocate_pixels();
    // An active clip is not kept but widened to the whole new image.
    if (clip_on_)
        clip_ = bounds();
}

void Image::set_color_key(uint32_t key) {
    key_on_ = true;
    key_ = key;
    key_color_ = format_.convert(key, pel_rgbx8888);
}

void Image::set_color_key_argb(uint32_t argb) {
    set_color_key(format_.from_argb(argb));
    // set_color_key has just stored the colour converted back from the format; this puts back the
    // exact value given, including bits the format cannot hold.
    key_color_ = argb;
}

void Image::copy_color_key(const Image& other) {
    key_on_ = other.key_on_;
    key_ = other.key_;
    key_color_ = other.key_color_;
}

uint32_t Image::get_pixel(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    const int id = format_.id();
    if (id < 1 || id > 9)
        return 0;
    const Rect r{x, y, x + 1, y + 1};
    Lock lock(*this, &r, lock_read);
    if (!lock.pixels)
        return 0;
    switch (id) {
    case pel_rgb888:
    case pel_rgbx8888:
        // Three bytes are read for the four-byte format too, which leaves its unused byte out of
        // the value.
        return load_pel<3>(lock.pixels);
    case pel_rgba8888:
        return load_pel<4>(lock.pixels);
    case pel_index8:
        return load_pel<1>(lock.pixels);
    default:
        return load_pel<2>(lock.pixels);
    }
}

Rect Image::get_key_bounds() {
    const int id = format_.id();
    if (id < 1 || id > 12 || width_ <= 0 || height_ <= 0)
        return Rect{};
    Lock lock(*this, nullptr, lock_read);
    if (!lock.pixels)
        return Rect{};
    const uint32_t key = key_;
    // Compares only the bits under the mask, so padding does not count: with mask 0x7FFF and key
    // 0, a pixel of 0x8000 still equals the key.
    auto differs = [key](uint32_t mask) {
        return [key, mask](uint32_t v) { return ((v ^ key) & mask) != 0; };
    };
    switch (id) {
    case pel_rgb888:
        return scan_bounds<3>(lock, width_, height_, differs(0xFFFFFF));
    case pel_rgbx8888:
        return scan_bounds<4>(lock, width_, height_, differs(0xFFFFFF));
    case pel_rgba8888:
        return scan_bounds<4>(lock, width_, height_, [](uint32_t v) { return (v >> 24) != 0; });
    case pel_rgbx5551:
        return scan_bounds<2>(lock, width_, height_, differs(0x7FFF));
    case pel_rgbx4444:
        return scan_bounds<2>(lock, width_, height_, differs(0x0FFF));
    case pel_index8:
        return scan_bounds<1>(lock, width_, height_, differs(0xFF));
    case 11:
        return scan_bounds<4>(lock, width_, height_, differs(0xFFFFFFFF));
    default: // 4, 6, 8, 10, 12: all 16 bits
        return scan_bounds<2>(lock, width_, height_, differs(0xFFFF));
    }
}

ImageContext& Image::context() const {
    return ImageContext::instance();
}

void Image::fill(uint32_t color, const Rect* rect) {
    auto op = context().create_fill(color);
    op->dst = this;
    if (rect)
        op->dst_rect = *rect;
    dispatch(*op);
}

void Image::assign(int32_t x, int32_t y, Image& source, const Rect* source_rect) {
    auto op = context().create_assign();
    Rect s = source_rect ? *source_rect : source.bounds();
    int64_t dx = x, dy = y;
    // Without a rectangle the origin of the source's bounds is added, so bounds starting at (2, 3)
    // land at x + 2, y + 3.
    if (!source_rect) {
        dx += s.left;
        dy += s.top;
    }
    const Rect d{clamp32(dx), clamp32(dy), clamp32(dx + int64_t(s.right) - s.left),
                 clamp32(dy + int64_t(s.bottom) - s.top)};
    assign_clipped(d, source, &s, *op);
}

void Image::assign_clipped(const Rect& dest, Image& source, const Rect* source_rect, BOp& op) {
    Rect s = source_rect ? *source_rect : source.bounds();
    Rect d = dest;
    if (clip_on_) {
        if (d.empty())
            return;
        d = intersect(d, clip_);
    }
    // The copy never reaches past this image: cut it here and move the
    // source by the same amounts, so that the dispatch has nothing to cut.
    d = intersect(d, bounds());
    if (d.empty())
        return;
    // Moves the source by what was cut off the target's top-left: a target starting at -5 and cut
    // to 0 advances the source's left edge by 5.
    s.left = clamp32(int64_t(s.left) + d.left - dest.left);
    s.top = clamp32(int64_t(s.top) + d.top - dest.top);
    const int32_t right = clamp32(int64_t(s.left) + d.width());
    const int32_t bottom = clamp32(int64_t(s.top) + d.height());
    s.right = clip_on_ ? right : std::min(s.right, right);
    s.bottom = clip_on_ ? bottom : std::min(s.bottom, bottom);
    op.dst_rect = d;
    op.dst = this;
    op.src = &source;
    op.src_rect = s;
    dispatch(op);
}

void Image::dispatch(Op& op) {
    // Kept uncut, because the shift passed to moved is measured against it.
    const Rect given = op.dst_rect ? *op.dst_rect : bounds();
    Rect r = given;
    if (clip_on_) {
        if (r.empty())
            return;
        r = intersect(r, clip_);
    }
    r = intersect(r, bounds());
    op.dst_rect = r;
    op.dst = this;
    // Tells the operation how far the top-left corner moved: a left edge of -3 cut to 0 gives
    // moved(3, 0). Cuts at the right or bottom need no shift. A target wholly outside the image
    // still goes on, with an empty rectangle, so the entries must accept one.
    if (r.left != given.left || r.top != given.top)
        op.moved(clamp32(int64_t(r.left) - given.left), clamp32(int64_t(r.top) - given.top));
    dispatch_format(op);
}

void Image::dispatch_format(Op& op) {
    // The palette decides before the id does, so case 9 is reached only by a format that has none.
    if (format_.palette()) {
        op.apply_raw();
        return;
    }
    switch (format_.id()) {
    case 1:
        return op.apply_rgb888();
    case 2:
        return op.apply_rgbx8888();
    case 3:
        return op.apply_rgba8888();
    case 4:
        return op.apply_rgb565();
    case 5:
        return op.apply_rgbx5551();
    case 6:
        return op.apply_rgba5551();
    case 7:
        return op.apply_rgbx4444();
    case 8:
        return op.apply_rgba4444();
    case 9:
        return op.apply_palette8();
    case 10:
        return op.apply_format10();
    case 11:
        return op.apply_format11();
    case 12:
        return op.apply_format12();
    default:
        return;
    }
}

ImageRow::~ImageRow() {
    ImageRow::free_pixels();
}

std::unique_ptr<Image> ImageRow::clone() {
    auto copy = std::make_unique<ImageRow>(width_, height_, format_);
    copy->assign(0, 0, *this);
    return copy;
}

void ImageRow::allocate_pixels() {
    // Computed in 64 bits so that a wide row is refused rather than wrapped: 600,000,000 pixels of
    // 4 bytes exceed INT32_MAX and throw.
    const int64_t pitch = int64_t(bytes_per_pixel(format_.id())) * width_;
    if (pitch > INT32_MAX)
        throw std::bad_alloc();
    pitch_ = int32_t(pitch);
    // The array form of make_unique zeroes the buffer, so a new image starts with all bytes 0.
    buffer_ = std::make_unique<uint8_t[]>(size_t(pitch_) * size_t(height_));
}

void ImageRow::free_pixels() {
    buffer_.reset();
    key_on_ = false;
}

void ImageRow::lock(Lock& lock, const Rect* rect, int) {
    // The rectangle is taken as given, without cutting, so callers must keep it inside the image.
    // With a pitch of 40 and 4-byte pixels, left 2 and top 1 give an offset of 48.
    lock.rect = rect ? *rect : bounds();
    lock.pitch = pitch_;
    lock.pixels = buffer_ ? buffer_.get() + ptrdiff_t(lock.rect.top) * pitch_ +
                                ptrdiff_t(lock.rect.left) * bytes_per_pixel(format_.id())
                          : nullptr;
}

} // namespace tavik::g
