// Small images for the graphics tests: rows of native values in and out, and
// an image class of the tests' own whose rows are padded and whose locks are
// counted and can be made to fail.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "g/formats/Pel.h"
#include "g/Image.h"
#include "t/Exception.h"

namespace tavik::g::test {

inline void put_native(uint8_t* p, int size, uint32_t v) {
    for (int i = 0; i < size; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

inline uint32_t get_native(const uint8_t* p, int size) {
    uint32_t v = 0;
    for (int i = 0; i < size; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// Writes native values row by row (as many as given).
inline void set_pixels(Image& image, const std::vector<uint32_t>& values) {
    Image::Lock lock(image, nullptr, lock_read_write);
    const int size = bytes_per_pixel(image.format().id());
    for (size_t i = 0; i < values.size(); ++i) {
        const int32_t x = int32_t(i % image.width()), y = int32_t(i / image.width());
        put_native(lock.pixels + y * lock.pitch + x * size, size, values[i]);
    }
}

inline std::vector<uint32_t> get_pixels(Image& image) {
    Image::Lock lock(image, nullptr, lock_read);
    const int size = bytes_per_pixel(image.format().id());
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < image.height(); ++y)
        for (int32_t x = 0; x < image.width(); ++x)
            out.push_back(get_native(lock.pixels + y * lock.pitch + x * size, size));
    return out;
}

inline std::unique_ptr<ImageRow> make_image(int id, int32_t w, int32_t h,
                                            const std::vector<uint32_t>& values = {}) {
    auto image = std::make_unique<ImageRow>(w, h, PelFmt(id));
    set_pixels(*image, values);
    return image;
}

inline std::unique_ptr<ImageRow> filled(int id, int32_t w, int32_t h, uint32_t value) {
    return make_image(id, w, h, std::vector<uint32_t>(size_t(w) * h, value));
}

// Rows padded with `pad` bytes of 0xEE after the last pixel; locks are
// counted, and a lock in `fail_mode` throws.
class PaddedImage : public Image {
public:
    PaddedImage(int32_t w, int32_t h, int id, int32_t pad = 8) : pad_(pad) {
        create(w, h, PelFmt(id));
    }
    ~PaddedImage() override { PaddedImage::free_pixels(); }

    std::unique_ptr<Image> clone() override { return nullptr; }
    void allocate_pixels() override {
        pitch_ = bytes_per_pixel(format_.id()) * width_ + pad_;
        bytes_.assign(size_t(pitch_) * height_, 0xEE);
        for (int32_t y = 0; y < height_; ++y)
            std::fill_n(bytes_.begin() + y * pitch_, pitch_ - pad_, 0);
    }
    void free_pixels() override { bytes_.clear(); }
    void lock(Lock& lock, const Rect* rect, int mode) override {
        if (mode == fail_mode)
            throw tavik::Exception("lock failed");
        ++locks;
        lock.rect = rect ? *rect : bounds();
        lock.pitch = pitch_;
        lock.pixels =
            bytes_.data() + lock.rect.top * pitch_ + lock.rect.left * bytes_per_pixel(format_.id());
    }
    void unlock(Lock&) override { ++unlocks; }

    // True when every padding byte still holds 0xEE.
    bool padding_intact() const {
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t i = pitch_ - pad_; i < pitch_; ++i)
                if (bytes_[y * pitch_ + i] != 0xEE)
                    return false;
        return true;
    }

    int locks = 0, unlocks = 0, fail_mode = -1;

private:
    int32_t pad_;
    int32_t pitch_ = 0;
    std::vector<uint8_t> bytes_;
};

// Calls f(std::type_identity<P>{}) for each of the eight pixel types.
template <class F> void for_each_pel(F&& f) {
    std::apply([&](auto... pels) { (f(std::type_identity<decltype(pels)>{}), ...); }, PixelTypes{});
}

} // namespace tavik::g::test
