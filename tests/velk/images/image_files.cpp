/*
 * Builds small picture files in memory for the tests. PNG, JPEG and WebP go through their
 * libraries, and the encoder's output ends up in a Bytes that the caller owns; GIF and TGA are put
 * together byte by byte. For a GIF, EncodeGifData first packs the indices through BitWriter, and
 * its result goes into GifSpec::data before BuildGif puts the header, tables and blocks around it.
 * BuildGif and BuildTga do not check that header fields agree with the data, so a test can ask for
 * a file that contradicts itself.
 */
#include "image_files.h"

#include <png.h>
#include <webp/encode.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include <jpeglib.h>

namespace velk_test {

namespace {

// libpng calls this once per piece of output, so it appends; the io pointer is the Bytes that
// WritePng registers.
void AppendData(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// With a null flush callback libpng would fall back to its own, which takes the io pointer for a
// FILE.
void FlushNothing(png_structp) {}

// Row pointers are made by the caller so that this function holds nothing
// with a destructor across setjmp.
bool WritePng(const PngSpec* spec, png_bytep* rows, png_colorp palette, Bytes* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // Errors in the libpng calls below jump back here, so this must come before them; the write
    // struct is then freed and false returned.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendData, FlushNothing);
    png_set_IHDR(png, info, png_uint_32(spec->width), png_uint_32(spec->height), spec->bitDepth,
                 spec->colorType, spec->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!spec->palette.empty())
        png_set_PLTE(png, info, palette, int(spec->palette.size() / 3));
    if (!spec->trns.empty())
        png_set_tRNS(png, info, spec->trns.data(), int(spec->trns.size()), nullptr);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

Bytes EncodePng(const PngSpec& spec) {
    // The row size follows from the data, so height must be at least 1 and rows must hold whole
    // rows of equal length.
    const size_t rowBytes = spec.rows.size() / size_t(spec.height);
    std::vector<png_bytep> rows;
    for (int y = 0; y < spec.height; ++y)
        rows.push_back(const_cast<png_bytep>(spec.rows.data() + size_t(y) * rowBytes));
    std::vector<png_color> palette;
    for (size_t i = 0; i + 2 < spec.palette.size(); i += 3)
        palette.push_back(png_color{spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
    Bytes out;
    // After an error out may hold the first chunks of a file; clearing it makes failure show as
    // empty.
    if (!WritePng(&spec, rows.data(), palette.data(), &out))
        out.clear();
    return out;
}

Bytes EncodeGreyJpeg(int width, int height, const Bytes& samples, int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates the memory itself. Pointer and size are final
    // only after jpeg_finish_compress, and the caller has to free the buffer.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < height; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t(y) * size_t(width));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

Bytes EncodeLosslessWebp(int width, int height, const std::vector<uint32_t>& argb) {
    uint8_t* output = nullptr;
    // On a little-endian machine an ARGB word lies in memory as B, G, R, A, which is the order
    // this call takes; a row is width * 4 bytes.
    const size_t size = WebPEncodeLosslessBGRA(reinterpret_cast<const uint8_t*>(argb.data()), width,
                                               height, width * 4, &output);
    Bytes out(output, output + size);
    WebPFree(output);
    return out;
}

namespace {

// Packs codes lowest bit first. Put leaves fewer than 8 bits pending, so a 12-bit code fits easily
// in the 32-bit buffer. Codes 4, 1, 5 of 3 bits each give 0x14C, stored as 0x4C, 0x01.
class BitWriter {
public:
    void Put(int code, int size) {
        buffer_ |= uint32_t(code) << count_;
        count_ += size;
        while (count_ >= 8) {
            bytes_.push_back(uint8_t(buffer_));
            buffer_ >>= 8;
            count_ -= 8;
        }
    }
    // Pads the last byte with zero bits, then cuts the bytes into blocks of at most 255, each led
    // by its length: 300 bytes become blocks of 255 and 45, then the closing 0.
    Bytes Finish() {
        if (count_ > 0)
            bytes_.push_back(uint8_t(buffer_));
        Bytes out;
        for (size_t at = 0; at < bytes_.size(); at += 255) {
            const size_t n = std::min<size_t>(255, bytes_.size() - at);
            out.push_back(uint8_t(n));
            out.insert(out.end(), bytes_.begin() + long(at), bytes_.begin() + long(at + n));
        }
        out.push_back(0);
        return out;
    }

private:
    Bytes bytes_;
    uint32_t buffer_ = 0;
    int count_ = 0;
};

} // namespace

// Indices must be below 1 << minCodeSize, as the two codes from there on mean clear and end. With
// size 2, the indices 1, 1, 1 give the codes 4, 1, 6, 5: the pair (1, 1) became code 6 and is used
// at once.
Bytes EncodeGifData(const std::vector<int>& indices, int minCodeSize, bool endCode) {
    const int clear = 1 << minCodeSize;
    BitWriter w;
    int codeSize = minCodeSize + 1;
    int next = clear + 2;
    std::map<std::pair<int, int>, int> table;
    w.Put(clear, codeSize);
    int prefix = -1;
    int emitted = 0;
    // The decoder adds an entry for every code but the first after a clear,
    // one code later than this encoder, and grows its code size when its
    // next free code reaches 2^size.
    const auto emit = [&](int code, bool add) {
        w.Put(code, codeSize);
        ++emitted;
        if (add && next < 4096)
            ++next;
        // From next = 6, three adding codes raise it to 7, 8, 9 while the decoder stands at 6, 7,
        // 8; at 8 the code size goes from 3 to 4. The last code adds nothing here, so the decoder
        // catches up.
        const int decoderNext = add ? next - 1 : (emitted > 1 ? next : next - 1);
        if (decoderNext == (1 << codeSize) && codeSize < 12)
            ++codeSize;
    };
    for (int index : indices) {
        if (prefix < 0) {
            prefix = index;
            continue;
        }
        const auto it = table.find({prefix, index});
        if (it != table.end()) {
            prefix = it->second;
            continue;
        }
        // The pair must be stored before emit raises next. Once 4096 codes exist the table stays
        // as it is, with no second clear.
        if (next < 4096)
            table[{prefix, index}] = next;
        emit(prefix, true);
        prefix = index;
    }
    if (prefix >= 0)
        emit(prefix, false);
    if (endCode)
        w.Put(clear + 1, codeSize);
    return w.Finish();
}

namespace {

void Put16(Bytes& out, int v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Gives the header's size field, where n stands for 2 << n entries: 2 entries give 0, 4 give 1.
int TableBits(size_t entries) {
    int bits = 0;
    while ((size_t(2) << bits) < entries)
        ++bits;
    return bits;
}

void PutTable(Bytes& out, const std::vector<uint32_t>& table) {
    for (uint32_t c : table) {
        out.push_back(uint8_t(c >> 16));
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c));
    }
}

} // namespace

Bytes BuildGif(const GifSpec& spec) {
    Bytes out(spec.signature.begin(), spec.signature.end());
    Put16(out, spec.screenWidth ? spec.screenWidth : spec.width);
    Put16(out, spec.screenHeight ? spec.screenHeight : spec.height);
    // 0x80 says that a table follows; the low three bits carry its size.
    out.push_back(spec.globalTable.empty() ? 0
                                           : uint8_t(0x80 | TableBits(spec.globalTable.size())));
    out.push_back(0);
    out.push_back(0);
    PutTable(out, spec.globalTable);
    // An application extension that the reader passes over.
    const std::string app = "NETSCAPE2.0";
    out.push_back(0x21);
    out.push_back(0xFF);
    out.push_back(uint8_t(app.size()));
    out.insert(out.end(), app.begin(), app.end());
    out.insert(out.end(), {3, 1, 0, 0, 0});
    if (spec.transparent >= 0)
        out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, uint8_t(spec.transparent), 0});
    out.push_back(0x2C);
    Put16(out, spec.left);
    Put16(out, spec.top);
    Put16(out, spec.width);
    Put16(out, spec.height);
    uint8_t flags = spec.interlaced ? 0x40 : 0;
    if (!spec.localTable.empty())
        flags |= uint8_t(0x80 | TableBits(spec.localTable.size()));
    out.push_back(flags);
    PutTable(out, spec.localTable);
    out.push_back(uint8_t(spec.minCodeSize));
    out.insert(out.end(), spec.data.begin(), spec.data.end());
    out.push_back(0x3B);
    return out;
}

// Four passes: every eighth row from 0, every eighth from 4, every fourth from 2, every second
// from 1. Height 10 gives 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
std::vector<int> GifInterlaceOrder(int height) {
    std::vector<int> order;
    const int start[4] = {0, 4, 2, 1};
    const int step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass])
            order.push_back(y);
    return order;
}

Bytes BuildTga(int imageType, int depth, int width, int height, const Bytes& pixels,
               const std::string& id) {
    Bytes out;
    out.push_back(uint8_t(id.size()));
    out.push_back(0); // no colour map
    out.push_back(uint8_t(imageType));
    out.insert(out.end(), 5, 0); // colour map origin, length and entry size
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, width);
    Put16(out, height);
    out.push_back(uint8_t(depth));
    out.push_back(8); // alpha bits, bottom-up
    out.insert(out.end(), id.begin(), id.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// The bitwise form of the CRC that PNG chunks carry. The mask is all ones when the low bit is set
// and zero otherwise, so the polynomial is applied without a branch.
uint32_t Crc32(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace velk_test
