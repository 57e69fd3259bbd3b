/*
 * Holds palette entries in their own pixel format and turns them, or direct pixel values, into
 * other formats. PelFmt sends a conversion through its palette when it has one, else straight to
 * the pixel rules. Whole-table conversions are cached under a format id, which reset sets to 0 so
 * that old results no longer match. A PelFmt deletes the palettes it copied but not a borrowed
 * one.
 */
#include "g/formats/PelFmt.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "g/formats/Pel.h"

namespace tavik::g {

namespace {

std::unique_ptr<uint8_t[]> copy_bytes(const void* data, size_t size) {
    if (size == 0)
        return nullptr;
    auto bytes = std::make_unique<uint8_t[]>(size);
    if (data)
        std::memcpy(bytes.get(), data, size);
    return bytes;
}

size_t palette_bytes(int format, uint32_t count) {
    return size_t(count) * size_t(bytes_per_pixel(format));
}

} // namespace

Palette::~Palette() = default;

// A zero count or an entry format of unknown size makes no array and the count becomes 0, so a
// non-zero count implies entries.
void Palette::reset(int entry_format, uint32_t count, const void* data) {
    // The copy is complete before the old array is freed, so data may point into the current
    // entries.
    entries_ = copy_bytes(data, palette_bytes(entry_format, count));
    entry_format_ = entry_format;
    count_ = entries_ ? count : 0;
    converted_format_ = 0;
}

void Palette::assign(const Palette& source) {
    if (&source == this)
        return;
    reset(source.entry_format_, source.count_, source.entries_.get());
}

uint32_t Palette::convert_entry(uint32_t index, int target) const {
    if (index >= count_ || !entries_)
        return 0;
    const uint8_t* entry = entries_.get() + size_t(index) * bytes_per_pixel(entry_format_);
    return visit_pel(entry_format_, 0u, [entry, target]<class S>(std::type_identity<S>) {
        return pel_convert(S(load_pel<S::size>(entry)), target);
    });
}

const uint8_t* Palette::get_in_format(int target) {
    if (target < 1 || target > 8)
        return nullptr;
    if (target == converted_format_ && converted_)
        return converted_.get();
    converted_.reset();
    // Cleared before allocating, so a failed allocation leaves no format id claiming a cached
    // array.
    converted_format_ = 0;
    const int size = bytes_per_pixel(target);
    const uint32_t n = std::max<uint32_t>(count_, 256);
    // make_unique zeroes the array, which gives indices past the count their 0.
    converted_ = std::make_unique<uint8_t[]>(size_t(n) * size);
    for (uint32_t i = 0; i < count_; ++i) {
        uint32_t v = convert_entry(i, target);
        // Low byte first, as load_pel reads it: 0xF800 is stored as 00 F8.
        for (int b = 0; b < size; ++b)
            converted_[size_t(i) * size + b] = uint8_t(v >> (8 * b));
    }
    converted_format_ = target;
    return converted_.get();
}

uint32_t Palette::nearest(uint32_t argb) const {
    const int32_t r = int32_t(argb >> 16 & 0xFF), g = int32_t(argb >> 8 & 0xFF),
                  b = int32_t(argb & 0xFF);
    // The largest distance, 3 * 255 * 255 = 195075, fits in 32 bits.
    int32_t best = INT_MAX;
    uint32_t result = 0;
    for (uint32_t i = 0; i < count_; ++i) {
        const uint32_t e = convert_entry(i, pel_rgbx8888);
        const int32_t dr = int32_t(e >> 16 & 0xFF) - r, dg = int32_t(e >> 8 & 0xFF) - g,
                      db = int32_t(e & 0xFF) - b;
        const int32_t d = db * db + dr * dr + dg * dg;
        if (d == 0)
            return i;
        // Strictly less, so the earlier of two equally near entries wins.
        if (d < best) {
            best = d;
            result = i;
        }
    }
    return result;
}

void Palette::get_color(uint32_t index, uint8_t out[4]) const {
    if (index >= count_ || (entry_format_ != pel_rgbx8888 && entry_format_ != pel_rgba8888)) {
        std::memset(out, 0, 4);
        return;
    }
    const uint32_t v = load_pel<4>(entries_.get() + size_t(index) * 4);
    out[0] = uint8_t(v >> 16);
    out[1] = uint8_t(v >> 8);
    out[2] = uint8_t(v);
    // Format 2 leaves out[3] untouched.
    if (entry_format_ == pel_rgba8888)
        out[3] = uint8_t(v >> 24);
}

PelFmt& PelFmt::operator=(const PelFmt& other) {
    if (&other == this)
        return *this;
    id_ = other.id_;
    drop_palette();
    if (other.palette_) {
        auto copy = std::make_unique<Palette>(*other.palette_);
        palette_ = copy.release();
        owns_palette_ = true;
    }
    return *this;
}

PelFmt::~PelFmt() {
    drop_palette();
}

// Resets both members, so a repeated call deletes nothing.
void PelFmt::drop_palette() {
    if (owns_palette_)
        delete palette_;
    palette_ = nullptr;
    owns_palette_ = false;
}

uint32_t PelFmt::convert(uint32_t native, int target) const {
    if (palette_)
        return palette_->convert_entry(native, target);
    return pel_convert_native(id_, native, target);
}

uint32_t PelFmt::from_argb(uint32_t argb) const {
    if (palette_)
        return palette_->nearest(argb);
    if (id_ < 1 || id_ > 8)
        return 0;
    // For Rgb565, 0xFFFF0000 gives 0xF800: red 255 becomes 31, shifted left by 11.
    return pel_convert(Rgba8888(argb), id_);
}

} // namespace tavik::g
