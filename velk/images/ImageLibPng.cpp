// PNG reading through the pak layer and PNG writing, with libpng.
//
// libpng reports errors by jumping back to the setjmp of the calling
// function, so the decoding and encoding functions below hold nothing with a
// destructor: their state lives in plain structures and the pixels in a raw
// buffer that is handed to an Image only after success.
#include <png.h>

#include <csetjmp>
#include <new>

#include "paklib/PakInterface.h"
#include "t/Profiler.h"
#include "velk/images/ImageLib.h"
#include "velk/images/ImageLibDetail.h"

namespace ImageLib {

namespace {

struct PngRead {
    // Also given to libpng as its error pointer, which is how PngError and PngWarning know the
    // file.
    const char* path;
    paklib::PakFileHandle* file;
    png_structp png;
    png_infop info;
    uint32_t* bits;
    int width;
    int height;
    bool headerOnly; // stop after the size: nothing is decoded
};

// libpng requires that its error handler does not return; the jump goes to the setjmp in DecodePng
// or EncodePng.
void PngError(png_structp png, png_const_charp message) {
    auto* path = static_cast<const char*>(png_get_error_ptr(png));
    detail::LogLibraryMessage("libpng error", path, message);
    png_longjmp(png, 1);
}

void PngWarning(png_structp png, png_const_charp message) {
    auto* path = static_cast<const char*>(png_get_error_ptr(png));
    detail::LogLibraryMessage("libpng warning", path, message);
}

// libpng expects exactly `length` bytes, so a short read is an error and a truncated file gives no
// picture.
void PngReadData(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<paklib::PakFileHandle*>(png_get_io_ptr(png));
    if (paklib::pak_fread(data, 1, length, file) != length)
        png_error(png, "Read Error");
}

// Decodes into s->bits; false (with everything but the file released) on
// any error.
bool DecodePng(PngRead* s) {
    s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, const_cast<char*>(s->path), PngError,
                                    PngWarning);
    if (!s->png)
        return false;
    s->info = png_create_info_struct(s->png);
    // Testing `info` first sends a failed allocation to the cleanup without calling setjmp. Later
    // errors jump back here; `bits` is null until the pixels are allocated, so delete[] does
    // nothing before that.
    if (!s->info || setjmp(png_jmpbuf(s->png))) {
        png_destroy_read_struct(&s->png, s->info ? &s->info : nullptr, nullptr);
        delete[] s->bits;
        s->bits = nullptr;
        return false;
    }
    // Headers naming pictures larger than the readers accept fail in libpng.
    png_set_user_limits(s->png, 1u << 16, 1u << 16);
    png_set_read_fn(s->png, s->file, PngReadData);
    png_read_info(s->png, s->info);

    png_uint_32 w = 0, h = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(s->png, s->info, &w, &h, &depth, &colorType, &interlace, nullptr, nullptr);
    // Each side may reach 65536, so the area needs its own test: 65536 x 2048 is 2^27 and fails,
    // 8192 x 8192 is exactly 2^26 and passes. In 32 bits, 65536 x 65536 would wrap to 0.
    if (int64_t(w) * int64_t(h) > kMaxPixels)
        png_error(s->png, "Image too large");
    if (s->headerOnly) {
        s->width = int(w);
        s->height = int(h);
        png_destroy_read_struct(&s->png, &s->info, nullptr);
        return true;
    }

    // These settings bring each PNG colour type to four bytes a pixel. Expanding turns palettes
    // and low-depth gray into 8-bit samples and tRNS into alpha; the filler adds alpha 255 where
    // there is none. With blue first, an opaque pixel of red 0x11, green 0x22, blue 0x33 is stored
    // as 33 22 11 FF, the little-endian word 0xFF112233.
    png_set_expand(s->png);
    png_set_filler(s->png, 255, PNG_FILLER_AFTER);
    png_set_expand(s->png);
    png_set_gray_to_rgb(s->png);
    png_set_bgr(s->png);
    // The high byte of each 16-bit sample.
    png_set_strip_16(s->png);
    // 7 for an interlaced picture, else 1. Like the settings above, this must precede
    // png_read_update_info, which works out the final row layout.
    const int passes = png_set_interlace_handling(s->png);
    png_read_update_info(s->png, s->info);
    // png_read_row does not know the size of our buffer; a longer row would run past its end.
    if (png_get_rowbytes(s->png, s->info) != png_size_t(w) * 4)
        png_error(s->png, "Unexpected row size");

    s->bits = detail::AllocatePixels(w, h);
    if (!s->bits)
        png_error(s->png, "Out of memory");
    s->width = int(w);
    s->height = int(h);
    // Each pass covers all rows of the same buffer, because an interlaced pass supplies only some
    // pixels and the earlier ones must still be there.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < h; ++y)
            png_read_row(s->png, reinterpret_cast<png_bytep>(s->bits + size_t(y) * w), nullptr);
    // Reads on to the closing chunk, so a file cut off after its pixels still fails.
    png_read_end(s->png, nullptr);
    png_destroy_read_struct(&s->png, &s->info, nullptr);
    return true;
}

struct PngWrite {
    const char* path;
    FILE* file;
    const uint32_t* bits;
    int width;
    int height;
    png_structp png;
    png_infop info;
};

// Writes 8-bit RGBA rows to s->file. A zero width or height is refused by png_set_IHDR through the
// error jump.
bool EncodePng(PngWrite* s) {
    s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, const_cast<char*>(s->path), PngError,
                                     PngWarning);
    if (!s->png)
        return false;
    s->info = png_create_info_struct(s->png);
    if (!s->info || setjmp(png_jmpbuf(s->png))) {
        png_destroy_write_struct(&s->png, s->info ? &s->info : nullptr);
        return false;
    }
    png_init_io(s->png, s->file);
    png_color_8 sig{};
    sig.red = sig.green = sig.blue = sig.alpha = 8;
    png_set_sBIT(s->png, s->info, &sig);
    // The words lie in memory as blue, green, red, alpha; libpng swaps them to the file's order.
    png_set_bgr(s->png);
    png_set_IHDR(s->png, s->info, png_uint_32(s->width), png_uint_32(s->height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s->png, s->info);
    for (int y = 0; y < s->height; ++y) {
        // The cast only suits libpng's signature: it transforms its own copy of the row, so the
        // image stays unchanged.
        png_bytep row = reinterpret_cast<png_bytep>(
            const_cast<uint32_t*>(s->bits + size_t(y) * size_t(s->width)));
        png_write_rows(s->png, &row, 1);
    }
    png_write_end(s->png, s->info);
    png_destroy_write_struct(&s->png, &s->info);
    return true;
}

} // namespace

// The profile scopes have destructors, so they live here, in a function that no libpng jump
// crosses.
ImagePtr GetPNGImage(const std::string& path) {
    tavik::ProfileScope scope("GetPNGImage");
    PngRead s{path.c_str(), paklib::pak_fopen(path.c_str(), "rb"), nullptr, nullptr, nullptr, 0, 0,
              false};
    if (!s.file)
        return nullptr;
    bool ok;
    {
        tavik::ProfileScope decode("read_and_decode");
        ok = DecodePng(&s);
    }
    paklib::pak_fclose(s.file);
    if (!ok)
        return nullptr;
    return detail::AdoptPixels(s.width, s.height, s.bits);
}

// Runs DecodePng as far as the header, so the reader's size limits apply here too; on failure both
// sizes are 0.
bool GetPNGSize(const std::string& path, int& width, int& height) {
    width = height = 0;
    PngRead s{path.c_str(), paklib::pak_fopen(path.c_str(), "rb"), nullptr, nullptr, nullptr, 0, 0,
              true};
    if (!s.file)
        return false;
    const bool ok = DecodePng(&s);
    paklib::pak_fclose(s.file);
    if (!ok)
        return false;
    width = s.width;
    height = s.height;
    return true;
}

bool WritePNGImage(const std::string& path, const Image* image) {
    if (!image || !image->GetBits())
        return false;
    detail::PendingFile pending;
    if (!detail::BeginWrite(pending, path))
        return false;
    PngWrite s{path.c_str(),       pending.file, image->GetBits(), image->GetWidth(),
               image->GetHeight(), nullptr,      nullptr};
    const bool ok = EncodePng(&s);
    // Runs after a failed encode too, as it closes the stream BeginWrite opened.
    return detail::EndWrite(pending, ok);
}

} // namespace ImageLib
