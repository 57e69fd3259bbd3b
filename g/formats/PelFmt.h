// The palette of palettised images and the pixel format of an image.
#pragma once
#include <cstdint>
#include <memory>

namespace tavik::g {

// Entries in one of the eight pixel types, with a cached copy converted to
// another type for the software kernels.
class Palette {
public:
    Palette() = default;
    Palette(const Palette& other) { assign(other); }
    Palette& operator=(const Palette& other) {
        assign(other);
        return *this;
    }
    ~Palette();

    // Makes `count` entries of format id `entry_format`, copied from `data`
    // when given, else zero; the converted entries are dropped.
    void reset(int entry_format, uint32_t count, const void* data = nullptr);

    int entry_format() const { return entry_format_; }
    uint32_t count() const { return count_; }
    uint8_t* entries() { return entries_.get(); }
    const uint8_t* entries() const { return entries_.get(); }
    int converted_format() const { return converted_format_; }

    // Entry `index` converted to format id `target`; 0 for an index at or
    // above the count or an entry format outside 1 to 8.
    uint32_t convert_entry(uint32_t index, int target) const;
    // The entries converted to format id `target` (1 to 8), at least 256 of
    // them so that every 8-bit index has one (those past the count are 0).
    // The array is cached until another format is asked for or the palette
    // changes. Null for a target outside 1 to 8.
    const uint8_t* get_in_format(int target);
    // Index of the entry nearest to a packed ARGB colour (alpha ignored):
    // the first exact match, else the first entry at the least squared
    // distance; 0 for an empty palette.
    uint32_t nearest(uint32_t argb) const;
    // Red, green, blue and (entry format 3) alpha bytes of an entry of format
    // 2 or 3; four zero bytes for other formats or an index past the count.
    void get_color(uint32_t index, uint8_t out[4]) const;
    // Copies count, entry format and entries; the converted copy is not taken.
    void assign(const Palette& source);

private:
    int entry_format_ = 0;
    uint32_t count_ = 0;
    std::unique_ptr<uint8_t[]> entries_;
    std::unique_ptr<uint8_t[]> converted_;
    int converted_format_ = 0;
};

// A format id with an optional palette, owned when it came by copy.
class PelFmt {
public:
    PelFmt() = default;
    explicit PelFmt(int id) : id_(id) {}
    // The palette is borrowed: it stays the giver's.
    PelFmt(int id, Palette* palette) : id_(id), palette_(palette) {}
    PelFmt(const PelFmt& other) { *this = other; }
    // Takes the id and a copy of the other's palette, which it then owns.
    PelFmt& operator=(const PelFmt& other);
    virtual ~PelFmt();

    int id() const { return id_; }
    Palette* palette() const { return palette_; }
    bool owns_palette() const { return owns_palette_; }

    // A native value of this format (an index when there is a palette)
    // converted to format id `target`; id 3 gives packed ARGB.
    uint32_t convert(uint32_t native, int target) const;
    // A packed ARGB colour as a native value of this format: the nearest
    // palette entry, or the colour converted from Rgba8888.
    uint32_t from_argb(uint32_t argb) const;

private:
    void drop_palette();

    int id_ = 0;
    Palette* palette_ = nullptr;
    bool owns_palette_ = false;
};

} // namespace tavik::g
