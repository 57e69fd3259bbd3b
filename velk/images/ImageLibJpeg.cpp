// JPEG reading through the pak layer and JPEG writing, with libjpeg.
//
// libjpeg leaves on an error through error_exit, which jumps back to the
// setjmp of the decoding or encoding function; those functions hold nothing
// with a destructor, and the pixels stay in a raw buffer until success.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

#include "paklib/PakInterface.h"
#include "velk/graphics/PixelOps.h"
#include "velk/images/ImageLib.h"
#include "velk/images/ImageLibDetail.h"

namespace ImageLib {

namespace {

// Must be at least 2, the size of the end marker FillInputBuffer may store.
constexpr size_t kSourceBufferSize = 4096;

// libjpeg hands its callbacks a pointer to `pub`, and they cast it back to JpegError; that holds
// only while `pub` is the first member.
struct JpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    const char* path;
};

// Takes the place of libjpeg's printing to stderr; warnings and the text of a fatal error both
// come through here.
void JpegOutputMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    detail::LogLibraryMessage("libjpeg", reinterpret_cast<JpegError*>(cinfo->err)->path, text);
}

// Must not return, as libjpeg's code after an error relies on that. The jump is valid only while
// the DecodeJpeg or EncodeJpeg call that ran setjmp is still active.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// jpeg_std_error fills in the whole table, so the two overrides have to follow it; its own
// error_exit would end the process.
void InitErrors(JpegError* err, const char* path) {
    jpeg_std_error(&err->pub);
    err->pub.error_exit = JpegErrorExit;
    err->pub.output_message = JpegOutputMessage;
    err->path = path;
}

// The source manager over a pak file.
struct PakSource {
    jpeg_source_mgr pub;
    paklib::PakFileHandle* file;
    JOCTET* buffer;
    bool startOfFile;
};

void InitSource(j_decompress_ptr cinfo) {
    reinterpret_cast<PakSource*>(cinfo->src)->startOfFile = true;
}

// Called by libjpeg when the buffer is used up. It never returns FALSE, so decoding does not
// suspend to wait for data.
boolean FillInputBuffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<PakSource*>(cinfo->src);
    size_t n = paklib::pak_fread(src->buffer, 1, kSourceBufferSize, src->file);
    if (n == 0) {
        if (src->startOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // Data that ends early is a warning, not an error: a made-up end-of-image marker lets
        // libjpeg finish with what it has read.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
    src->startOfFile = false;
    return TRUE;
}

// Refills as often as the skip needs. With 1000 bytes buffered, a skip of 5000 has 4000 to go
// after the first refill; if that brings 4096 bytes, 96 remain. Past the end of the file each
// refill still yields 2 bytes, so the loop ends.
void SkipInputData(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<PakSource*>(cinfo->src);
    if (count <= 0)
        return;
    while (count > long(src->pub.bytes_in_buffer)) {
        count -= long(src->pub.bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    src->pub.next_input_byte += size_t(count);
    src->pub.bytes_in_buffer -= size_t(count);
}

// The buffer belongs to libjpeg's pool and GetJPEGImage closes the file, so nothing is left to
// release.
void TermSource(j_decompress_ptr) {}

// Needs a cinfo set up by jpeg_create_decompress: the memory comes from its permanent pool and
// goes with jpeg_destroy_decompress.
void UsePakSource(j_decompress_ptr cinfo, paklib::PakFileHandle* file) {
    auto* src = static_cast<PakSource*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(PakSource)));
    src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kSourceBufferSize));
    src->file = file;
    src->startOfFile = true;
    src->pub.init_source = InitSource;
    src->pub.fill_input_buffer = FillInputBuffer;
    src->pub.skip_input_data = SkipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = TermSource;
    // An empty buffer makes libjpeg call FillInputBuffer for the first byte.
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    cinfo->src = &src->pub;
}

// Results are kept here rather than in locals of DecodeJpeg, because a local changed after setjmp
// has no defined value once longjmp has returned there.
struct JpegRead {
    const char* path;
    paklib::PakFileHandle* file;
    jpeg_decompress_struct cinfo;
    JpegError err;
    uint32_t* bits;
    int width;
    int height;
};

// Decodes into s->bits; false with everything released on any error.
bool DecodeJpeg(JpegRead* s) {
    j_decompress_ptr cinfo = &s->cinfo;
    cinfo->err = &s->err.pub;
    InitErrors(&s->err, s->path);
    // Errors raised by the libjpeg calls below land here. `bits` is null if the pixels were not
    // allocated yet, which delete[] accepts.
    if (setjmp(s->err.jump)) {
        jpeg_destroy_decompress(cinfo);
        delete[] s->bits;
        s->bits = nullptr;
        return false;
    }
    jpeg_create_decompress(cinfo);
    UsePakSource(cinfo, s->file);
    jpeg_read_header(cinfo, TRUE);
    // Comes before jpeg_start_decompress, which allocates working memory according to the
    // picture's size.
    if (int64_t(cinfo->image_width) * int64_t(cinfo->image_height) > kMaxPixels) {
        detail::LogLibraryMessage("libjpeg", s->path, "Image too large");
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_start_decompress(cinfo);
    const int width = int(cinfo->output_width);
    const int height = int(cinfo->output_height);
    const int components = cinfo->output_components;
    s->bits = detail::AllocatePixels(width, height);
    if (!s->bits)
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    s->width = width;
    s->height = height;
    JSAMPARRAY line = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                  JPOOL_IMAGE, JDIMENSION(width * components), 1);
    bool complete = true;
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION y = cinfo->output_scanline;
        if (jpeg_read_scanlines(cinfo, line, 1) != 1) {
            complete = false;
            break;
        }
        const JSAMPLE* in = line[0];
        uint32_t* out = s->bits + size_t(y) * size_t(width);
        // Grayscale: the sample is copied to red, green and blue, so 0x80 * 0x010101 = 0x808080
        // gives 0xFF808080.
        if (components < 3) {
            for (int x = 0; x < width; ++x, in += components)
                out[x] = 0xFF000000u | uint32_t(in[0]) * 0x010101u;
        } else {
            for (int x = 0; x < width; ++x, in += components)
                out[x] = Velk::pixel::Pack(255, in[0], in[1], in[2]);
        }
    }
    // Finishing with rows still unread is an error in libjpeg, and would discard the pixels.
    if (complete)
        jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    return true;
}

struct JpegWrite {
    const char* path;
    FILE* file;
    const uint32_t* bits;
    int width;
    int height;
    int quality;
    jpeg_compress_struct cinfo;
    JpegError err;
};

// Compresses the rows into s->file without their alpha. A zero width or height is refused by
// libjpeg and ends in the setjmp branch.
bool EncodeJpeg(JpegWrite* s) {
    j_compress_ptr cinfo = &s->cinfo;
    cinfo->err = &s->err.pub;
    InitErrors(&s->err, s->path);
    if (setjmp(s->err.jump)) {
        jpeg_destroy_compress(cinfo);
        return false;
    }
    jpeg_create_compress(cinfo);
    cinfo->image_width = JDIMENSION(s->width);
    cinfo->image_height = JDIMENSION(s->height);
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    // Reads in_color_space, so that is set first, and resets the quality, so jpeg_set_quality
    // follows. That call brings the quality into 1..100.
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, s->quality, TRUE);
    jpeg_stdio_dest(cinfo, s->file);
    jpeg_start_compress(cinfo, TRUE);
    JSAMPARRAY line = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                  JPOOL_IMAGE, JDIMENSION(s->width * 3), 1);
    for (int y = 0; y < s->height; ++y) {
        const uint32_t* in = s->bits + size_t(y) * size_t(s->width);
        JSAMPLE* out = line[0];
        for (int x = 0; x < s->width; ++x, out += 3) {
            // The cast keeps the low 8 bits: 0xFF102030 gives 0x10, 0x20, 0x30.
            out[0] = JSAMPLE(in[x] >> 16);
            out[1] = JSAMPLE(in[x] >> 8);
            out[2] = JSAMPLE(in[x]);
        }
        jpeg_write_scanlines(cinfo, line, 1);
    }
    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    return true;
}

} // namespace

ImagePtr GetJPEGImage(const std::string& path) {
    paklib::PakFileHandle* file = paklib::pak_fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    auto* s = new (std::nothrow) JpegRead;
    if (!s) {
        paklib::pak_fclose(file);
        return nullptr;
    }
    // Makes `bits` null for a decode that fails before AllocatePixels.
    std::memset(static_cast<void*>(s), 0, sizeof(JpegRead));
    s->path = path.c_str();
    s->file = file;
    const bool ok = DecodeJpeg(s);
    paklib::pak_fclose(file);
    ImagePtr image;
    // AdoptPixels owns the pixels from here, even when it fails; deleting `s` does not free them.
    if (ok)
        image = detail::AdoptPixels(s->width, s->height, s->bits);
    delete s;
    return image;
}

bool WriteJPEGImage(const std::string& path, const Image* image, int quality) {
    if (!image || !image->GetBits())
        return false;
    // Allocated before BeginWrite, so that a failure here leaves no open stream.
    auto* s = new (std::nothrow) JpegWrite;
    if (!s)
        return false;
    std::memset(static_cast<void*>(s), 0, sizeof(JpegWrite));
    detail::PendingFile pending;
    if (!detail::BeginWrite(pending, path)) {
        delete s;
        return false;
    }
    s->path = path.c_str();
    s->file = pending.file;
    s->bits = image->GetBits();
    s->width = image->GetWidth();
    s->height = image->GetHeight();
    s->quality = quality;
    const bool ok = EncodeJpeg(s);
    delete s;
    // Also needed after a failed encode, since it closes the stream; `ok` decides whether the file
    // at `path` is replaced.
    return detail::EndWrite(pending, ok);
}

} // namespace ImageLib
