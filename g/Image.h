// The pixel-access image: size, pixel format, colour key and clip rectangle,
// with pixel storage reached through locks, and the drawing entry points that
// run the software operations of the image context.
#pragma once
#include <cstdint>
#include <memory>

#include "g/formats/PelFmt.h"

namespace tavik::g {

class Op;
class BOp;
class ImageContext;

// Left, top, right, bottom; right and bottom exclusive.
struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect&) const = default;
};

struct Point {
    int32_t x = 0, y = 0;
};

// A segment between two points in float pixel units.
struct SegmentF {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Scale modes of a scaled assign (and mip modes of a texture).
using ScaleMode = int;
enum : int {
    scale_mode_nearest = 0,
    scale_mode_average = 1,
    scale_mode_average_wrap_x = 2,
    scale_mode_average_wrap_y = 3,
    scale_mode_average_wrap_xy = 4,
};

// Lock modes. Image classes map them to their own storage; an image row
// ignores them.
enum : int {
    lock_read_write = 0,
    lock_read = 1,
    lock_write = 2,
    lock_write_whole = 3,
};

class Image {
public:
    // The scope of one pixel access: the rectangle, the address of its first
    // pixel and the pitch. The destructor gives the lock back while pixels
    // is set; a user that unlocks early sets pixels to null.
    class Lock {
    public:
        Lock(Image& image, int mode) : image(&image), mode(mode) {}
        // Locks the rectangle (none: the whole image) at once.
        Lock(Image& image, const Rect* rect, int mode);
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        virtual ~Lock();

        Image* image;
        Rect rect;
        int mode;
        uint8_t* pixels = nullptr;
        int32_t pitch = 0;
    };

    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    virtual ~Image();

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    const PelFmt& format() const { return format_; }
    bool key_on() const { return key_on_; }
    // The key as a native value of the format (an index when palettised).
    uint32_t key() const { return key_; }
    // The key as 0x00RRGGBB, or the ARGB colour given to set_color_key_argb.
    uint32_t key_color() const { return key_color_; }
    bool clip_on() const { return clip_on_; }
    const Rect& clip() const { return clip_; }
    void set_clip(const Rect& clip) {
        clip_on_ = true;
        clip_ = clip;
    }
    void clear_clip() { clip_on_ = false; }

    // Gives the image a new size and format (a copy that owns its palette)
    // and fresh pixel storage. Negative sizes count as 0.
    void create(int32_t width, int32_t height, const PelFmt& format);
    void set_color_key_argb(uint32_t argb);
    // Fills the rectangle (none: the whole image) with a native colour.
    void fill(uint32_t color, const Rect* rect = nullptr);
    // Copies the source rectangle (none: the whole source) so that its
    // top-left lands at x, y, converting pixels and skipping key pixels.
    void assign(int32_t x, int32_t y, Image& source, const Rect* source_rect = nullptr);
    void assign_clipped(const Rect& dest, Image& source, const Rect* source_rect, BOp& op);
    // Runs an operation on this image: its rectangle (none: the whole image)
    // is cut to the clip rectangle when that is on and always to the image,
    // the source of a copying operation moving with it, and the operation's
    // entry for this image's format is called.
    void dispatch(Op& op);
    // Calls the operation's entry for this image's format and nothing else.
    void dispatch_format(Op& op);
    // Makes this image a copy of the source at a new size (the source may be
    // this image).
    void assign_scaled(Image& source, int32_t width, int32_t height, ScaleMode mode);

    // A new image of the same class with equal size, format and pixels.
    virtual std::unique_ptr<Image> clone() = 0;
    virtual void allocate_pixels() = 0;
    virtual void free_pixels() = 0;
    virtual void lock(Lock& lock, const Rect* rect, int mode) = 0;
    virtual void unlock(Lock& lock) = 0;
    virtual void set_color_key(uint32_t key);
    virtual void clear_color_key() { key_on_ = false; }
    // The native value at x, y; 0 outside the image or for a format without
    // a pixel size.
    virtual uint32_t get_pixel(int32_t x, int32_t y);
    virtual Rect bounds() const { return Rect{0, 0, width_, height_}; }
    // The smallest rectangle holding every pixel that differs from the key
    // (for Rgba8888: every pixel with a non-zero alpha); empty: (0, 0, 0, 0).
    virtual Rect get_key_bounds();
    virtual ImageContext& context() const;

    // Takes over the other image's colour key as it is.
    void copy_color_key(const Image& other);

protected:
    int32_t width_ = 0;
    int32_t height_ = 0;
    PelFmt format_;
    bool key_on_ = false;
    uint32_t key_color_ = 0;
    uint32_t key_ = 0;
    bool clip_on_ = false;
    Rect clip_;
};

// An image whose pixels live in a heap buffer of its own, rows packed.
class ImageRow : public Image {
public:
    ImageRow() = default;
    ImageRow(int32_t width, int32_t height, const PelFmt& format) { create(width, height, format); }
    ~ImageRow() override;

    std::unique_ptr<Image> clone() override;
    void allocate_pixels() override;
    // Releases the buffer and turns the colour key off.
    void free_pixels() override;
    void lock(Lock& lock, const Rect* rect, int mode) override;
    void unlock(Lock&) override {}

    int32_t pitch() const { return pitch_; }
    uint8_t* buffer() { return buffer_.get(); }

private:
    std::unique_ptr<uint8_t[]> buffer_;
    int32_t pitch_ = 0;
};

} // namespace tavik::g
