/*
 * Cuts a memory image into a grid of Direct3D 9 textures, fills them with converted pixels and
 * finds the piece that holds an image position. PrepareImageTexture is the way in: it compares the
 * size, hints and change count kept in TextureData with the image's, and on a difference
 * create_direct3d_textures picks a texel format, lays out the grid and has CopyImageToTexture fill
 * the pieces. pixelFormat doubles as the state flag: kPieceNone means there are no usable textures
 * and makes the next call try again. Pieces are stored row by row, and the layout, the copying and
 * GetPiece all rely on that order.
 */
#include "velk/d3d/TextureData.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "g/d3d/Device.h"
#include "g/d3d/ExcD3d.h"
#include "t/Profiler.h"
#include "velk/common/ScopedCriticalSection.h"
#include "velk/d3d/D3DInterface.h"
#include "velk/graphics/MemoryImage.h"

namespace Velk {

// Keeps the top four bits of each channel and cuts off the rest without rounding: 0x80FF4020
// becomes 0x8F42.
uint16_t ToA4R4G4B4(uint32_t c) {
    return uint16_t((c >> 16 & 0xF000) | (c >> 12 & 0x0F00) | (c >> 8 & 0x00F0) |
                    (c >> 4 & 0x000F));
}

// Drops alpha, three low bits of red and blue and two of green: 0xFFFF8040 becomes 0xFC08.
uint16_t ToR5G6B5(uint32_t c) {
    return uint16_t((c >> 8 & 0xF800) | (c >> 5 & 0x07E0) | (c >> 3 & 0x001F));
}

// n & (n - 1) clears the lowest set bit, so it is zero for a single-bit number; zero itself would
// pass too without the n > 0 test.
bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

namespace {

// Anything up to 1, zero and negatives included, gives 1.
int NextPowerOfTwo(int n) {
    int c = 1;
    while (c < n)
        c <<= 1;
    return c;
}

const std::array<int, 2048>& PieceSizeTable() {
    static const std::array<int, 2048> table = [] {
        std::array<int, 2048> t{};
        for (int i = 0; i < 2048; ++i) {
            const int c = NextPowerOfTwo(i);
            // Rounding up is accepted while it wastes at most 64 texels: 450 gives 512.
            if (c - i <= 64) {
                t[size_t(i)] = c;
                continue;
            }
            // Otherwise halve until the remainder is below 64 or a power of two. 300 stops at 256
            // with 44 left over; 400 would leave 144 there, so it goes on to 128 with 16 left. The
            // loop ends at 64 at the latest, where every remainder is below 64.
            int d = c / 2;
            for (;;) {
                const int r = i % d;
                if (r < 64 || IsPowerOfTwo(r))
                    break;
                d /= 2;
            }
            t[size_t(i)] = d;
        }
        return t;
    }();
    return table;
}

} // namespace

// Lengths outside the table use its nearest end: negatives give 1, 2048 and above give 2048.
int PieceSizeEntry(int length) { return PieceSizeTable()[size_t(std::clamp(length, 0, 2047))]; }

void ChoosePieceSize(int& width, int& height, bool lastPiece, bool powerOfTwo, uint32_t hints) {
    const TextureLimits& l = gTextureLimits;
    // This hint wins over everything below, the device limits included.
    if (hints & kHintPieces64) {
        width = height = 64;
        return;
    }
    if (!powerOfTwo) {
        // Larger than the device allows: pieces of the limit.
        width = std::min(width, l.maxWidth);
        height = std::min(height, l.maxHeight);
        return;
    }
    // A last piece has to cover all that remains, so it rounds up; others may come out smaller
    // than v and leave the rest to the next piece. 300 becomes 512 in the first case and 256 in
    // the second.
    auto fit = [&](int& v, int maximum) {
        if (v >= maximum)
            v = maximum;
        else if (lastPiece || (hints & kHintFewestPieces))
            v = NextPowerOfTwo(v);
        else
            v = PieceSizeEntry(v);
    };
    fit(width, l.maxWidth);
    fit(height, l.maxHeight);
    width = std::min(std::max(width, l.minWidth), l.maxWidth);
    height = std::min(std::max(height, l.minHeight), l.maxHeight);
    // The short side is doubled, not the long one cut, so the piece still covers its part of the
    // image: 1024 x 16 with a limit of 8 becomes 1024 x 128. The 64-bit factor keeps the products
    // from overflowing.
    const int64_t aspect = l.maxAspect;
    if (height < width && width > aspect * height) {
        while (width > aspect * height)
            height *= 2;
    } else if (width < height && height > aspect * width) {
        while (height > aspect * width)
            width *= 2;
    }
}

D3DFORMAT PieceD3DFormat(int pixelFormat) {
    switch (pixelFormat) {
    case kPiece4444: return D3DFMT_A4R4G4B4;
    case kPiece565: return D3DFMT_R5G6B5;
    default: return D3DFMT_A8R8G8B8;
    }
}

int PieceBytesPerTexel(int pixelFormat) { return pixelFormat == kPiece8888 ? 4 : 2; }

IDirect3DTexture9* create_direct3d_textureSurface(tavik::g::d3d::Device* device, int width,
                                                  int height, int pixelFormat) {
    tavik::ProfileScope scope("create_direct3d_textureSurface");
    if (device->texture(0))
        device->set_texture(0, nullptr);
    // A Direct3D failure becomes a null return, which create_direct3d_textures turns into
    // kPieceNone.
    try {
        // In the managed pool Direct3D keeps a system memory copy, so the texture survives a
        // device reset.
        return device->create_direct3d_texture(uint32_t(width), uint32_t(height),
                                               PieceD3DFormat(pixelFormat), 1, 0, D3DPOOL_MANAGED);
    } catch (const tavik::g::d3d::ExcD3d&) {
        return nullptr;
    }
}

// ------------------------------------------------------------------ TextureData

void TextureData::ReleasePieces() {
    // A grid whose creation stopped part way still has null entries.
    for (TexturePiece& p : pieces)
        if (p.texture)
            p.texture->Release();
    pieces.clear();
    byteTotal = 0;
}

// Overwrites the old entries without releasing their textures, so ReleasePieces has to run first.
void TextureData::ResizePieces(int n) { pieces.assign(size_t(std::max(0, n)), TexturePiece{}); }

// Works out sizes only; the textures stay null. As an example, a 300 x 200 image on a power-of-two
// device whose limits don't interfere gets 256 x 256 pieces in two columns and one row, the second
// column 64 wide for the 44 texels left.
void TextureData::CreatePieceGrid(MemoryImage* image) {
    const int W = image->width, H = image->height;
    const bool p = gTextureLimits.powerOfTwo;
    int pw = W, ph = H;
    ChoosePieceSize(pw, ph, false, p, hints);
    pieceWidth = pw;
    pieceHeight = ph;
    // An empty image gets an empty grid, which also avoids dividing by zero below.
    if (W <= 0 || H <= 0 || pw <= 0 || ph <= 0) {
        columns = rows = 0;
        ResizePieces(0);
        maxU = maxV = 0;
        return;
    }
    int cw = pw, ch = ph;
    if (W % pw > 0) {
        cw = W % pw;
        ChoosePieceSize(cw, ch, true, p, hints);
    }
    int rw = pw, rh = ph;
    if (H % ph > 0) {
        rh = H % ph;
        ChoosePieceSize(rw, rh, true, p, hints);
    }
    // The corner piece takes the last column's width and the last row's height, and goes through
    // the limits again because that pair may break the aspect ratio.
    int kw = cw, kh = rh;
    ChoosePieceSize(kw, kh, true, p, hints);
    columns = (W + pw - 1) / pw;
    rows = (H + ph - 1) / ph;
    ResizePieces(columns * rows);
    for (TexturePiece& piece : pieces) {
        piece.width = pw;
        piece.height = ph;
    }
    // The order matters: the last row overwrites the corner set by the last column, and the
    // corner's own size goes in after both.
    for (int r = 0; r < rows; ++r) {
        TexturePiece& piece = pieces[size_t(r * columns + columns - 1)];
        piece.width = cw;
        piece.height = ch;
    }
    for (int c = 0; c < columns; ++c) {
        TexturePiece& piece = pieces[size_t((rows - 1) * columns + c)];
        piece.width = rw;
        piece.height = rh;
    }
    pieces.back().width = kw;
    pieces.back().height = kh;
    // The image's extent measured in regular pieces, so it exceeds 1 when there are several: 300 /
    // 256 is about 1.17.
    maxU = float(W) / float(pw);
    maxV = float(H) / float(ph);
}

void TextureData::create_direct3d_textures(MemoryImage* image, tavik::g::d3d::Device* device) {
    tavik::ProfileScope scope("TextureData::create_direct3d_textures");
    image->DeleteExtraBuffers();
    const int m = gTextureLimits.formatsMask;
    const uint32_t h = image->textureHints;
    int format = kPiece8888;
    // 565 has no alpha, so only a fully opaque image may use it. It is tested first, so an opaque
    // image with kHint4444 still gets 565 where the device allows it.
    if (!image->HasTransparency() && !image->HasTranslucency() && (m & kPiece565) &&
        !(h & kHintNo565))
        format = kPiece565;
    if (format == kPiece8888 && (((h & kHint4444) && (m & kPiece4444)) || !(m & kPiece8888)))
        format = kPiece4444;
    bool make = false;
    // If all of these match, the textures are kept and only their pixels are copied again. After a
    // failure pixelFormat is kPieceNone, which differs from any chosen format and forces a
    // rebuild.
    if (width != image->width || height != image->height || format != pixelFormat ||
        hints != h || pieces.empty()) {
        ReleasePieces();
        pixelFormat = format;
        hints = h;
        CreatePieceGrid(image);
        make = true;
    }
    int index = 0;
    // Walks the grid in storage order, so index matches row * columns + column. The tests on the
    // piece size stop a zero step from looping forever.
    for (int y = 0; y < image->height && pieceHeight > 0; y += pieceHeight) {
        for (int x = 0; x < image->width && pieceWidth > 0; x += pieceWidth, ++index) {
            TexturePiece& piece = pieces[size_t(index)];
            if (make) {
                piece.texture = create_direct3d_textureSurface(device, piece.width, piece.height,
                                                               format);
                if (!piece.texture) {
                    // The pieces made so far stay in the list until the next rebuild or the
                    // destructor releases them.
                    pixelFormat = kPieceNone;
                    return;
                }
                byteTotal += piece.width * piece.height * PieceBytesPerTexel(format);
            }
            D3DInterface::CopyImageToTexture(piece.texture, image, x, y, piece.width,
                                             piece.height, format);
        }
    }
    width = image->width;
    height = image->height;
    changeCount = image->changeCount;
    pixelFormat = format;
}

// w and h come in as the wanted size and go out cut to this piece, so a caller covers a larger
// area by asking again from x + w. With 256-wide pieces, x = 250 and w = 20 give w = 6 and uRight
// = 1. The returned texture carries no extra reference.
IDirect3DTexture9* TextureData::GetPiece(int x, int y, int& w, int& h, float& uLeft, float& vTop,
                                         float& uRight, float& vBottom) {
    if (pieces.empty() || pieceWidth <= 0 || pieceHeight <= 0)
        return nullptr;
    const int column = x / pieceWidth, row = y / pieceHeight;
    if (column < 0 || row < 0 || column >= columns || row >= rows)
        return nullptr;
    const TexturePiece& p = pieces[size_t(row * columns + column)];
    const int ox = x % pieceWidth, oy = y % pieceHeight;
    w = std::min(ox + w, p.width) - ox;
    h = std::min(oy + h, p.height) - oy;
    // Divided by the piece's own size, as edge pieces can be smaller than pieceWidth x
    // pieceHeight.
    uLeft = float(ox) / float(p.width);
    vTop = float(oy) / float(p.height);
    uRight = float(ox + w) / float(p.width);
    vBottom = float(oy + h) / float(p.height);
    return p.texture;
}

// ------------------------------------------------------------------ copying

namespace {

// Reads one source row either from the bits or through the palette.
struct SourceRows {
    const uint32_t* bits = nullptr;
    const uint8_t* indices = nullptr;
    const uint32_t* palette = nullptr;
    int stride = 0;

    uint32_t at(int x, int y) const {
        const size_t i = size_t(y) * size_t(stride) + size_t(x);
        // Null bits select the palette, so indices and palette must both be set then.
        return bits ? bits[i] : palette[indices[i]];
    }
};

template <class Texel, Texel (*Convert)(uint32_t)>
void ConvertRows(uint8_t* dest, int pitch, const SourceRows& src, int x, int y, int w, int h,
                 bool repeatLast) {
    for (int row = 0; row < h; ++row) {
        uint8_t* d = dest + size_t(row) * size_t(pitch);
        Texel last = 0;
        for (int col = 0; col < w; ++col) {
            last = Convert(src.at(x + col, y + row));
            std::memcpy(d + size_t(col) * sizeof(Texel), &last, sizeof(Texel));
        }
        // Repeats the last texel once to the right, so that filtering at the image's edge blends
        // with the same colour and not with unset padding. There must be room for w + 1 texels,
        // hence the caller's w < tw test.
        if (repeatLast)
            std::memcpy(d + size_t(w) * sizeof(Texel), &last, sizeof(Texel));
    }
}

uint32_t Same(uint32_t c) { return c; }

} // namespace

void D3DInterface::CopyImageToTexture(IDirect3DTexture9* texture, MemoryImage* image, int x, int y,
                                      int tw, int th, int format) {
    tavik::ProfileScope scope("CopyImageToTexture");
    if (!texture)
        return;
    D3DLOCKED_RECT locked{0, nullptr};
    if (CheckDXError(texture->LockRect(0, &locked, nullptr, 0), "Lock Texture"))
        return;
    // The part of the piece the image really fills. For the 300-wide image, the piece at x = 256
    // has tw = 64 but w = 44, and column 44 gets the repeated texel.
    const int w = std::min(image->width - x, tw), h = std::min(image->height - y, th);
    if (w >= 1 && h >= 1 && locked.pBits) {
        SourceRows src;
        src.stride = image->width;
        if (!image->HasBits() && image->palette && image->colorIndices) {
            src.indices = image->colorIndices;
            src.palette = image->palette;
        } else {
            src.bits = image->GetBits();
        }
        auto* dest = static_cast<uint8_t*>(locked.pBits);
        const bool repeat = w < tw;
        if (format == kPiece8888) {
            ConvertRows<uint32_t, Same>(dest, locked.Pitch, src, x, y, w, h, repeat);
        } else if (format == kPiece4444) {
            ConvertRows<uint16_t, ToA4R4G4B4>(dest, locked.Pitch, src, x, y, w, h, repeat);
        } else {
            tavik::ProfileScope rows("CopyImageToTexture565");
            ConvertRows<uint16_t, ToR5G6B5>(dest, locked.Pitch, src, x, y, w, h, repeat);
        }
        // Repeats the last row below the image for the same reason. It runs after the conversion
        // so that the copied row includes the repeated texel.
        if (h < th)
            std::memcpy(dest + size_t(h) * size_t(locked.Pitch),
                        dest + size_t(h - 1) * size_t(locked.Pitch), size_t(locked.Pitch));
    }
    // Reached even when nothing was copied, since a locked texture must be unlocked.
    CheckDXError(texture->UnlockRect(0), "Texture Unlock");
}

// ------------------------------------------------------------------ the interface's part

bool D3DInterface::PrepareImageTexture(MemoryImage* image) {
    if (!device || !device->get_device())
        return false;
    // A render target is already a texture, so it is wrapped as a single piece and no pixels are
    // copied. AddRef balances the Release in ReleasePieces.
    if (IDirect3DTexture9* target = image->GetRenderTargetTexture()) {
        if (!image->textureData) {
            auto* data = new TextureData;
            target->AddRef();
            data->pieces.push_back({target, image->width, image->height});
            data->width = image->width;
            data->height = image->height;
            data->pixelFormat = kPiece8888;
            data->columns = data->rows = 1;
            data->pieceWidth = image->width;
            data->pieceHeight = image->height;
            data->maxU = data->maxV = 1.f;
            data->changeCount = image->changeCount;
            data->hints = image->textureHints;
            image->textureData = data;
        }
        return true;
    }
    if (!image->textureData) {
        ScopedCriticalSection guard(*lock);
        image->textureData = new TextureData;
        texturedImages.insert(image);
    }
    TextureData* data = image->textureData;
    bool made = false, purge = false;
    // A new TextureData starts as kPieceNone, so the first call always builds.
    if (data->pixelFormat == kPieceNone || data->width != image->width ||
        data->height != image->height || data->changeCount != image->changeCount ||
        data->hints != image->textureHints) {
        data->create_direct3d_textures(image, device);
        made = true;
        purge = image->IsPurgeWanted();
    }
    data->lastUsedFrame = frameCount;
    // The bits may go only after the copy above has read them.
    if (made && purge)
        image->PurgeBits();
    return data->pixelFormat != kPieceNone;
}

void D3DInterface::RemoveMemoryImage(MemoryImage* image) {
    tavik::ProfileScope scope("D3DInterface::RemoveMemoryImage");
    // Everything under the lock: a loader thread deleting an image must not
    // free its pieces while the main thread's purge walk reads them.
    ScopedCriticalSection guard(*lock);
    if (!image->textureData)
        return;
    // Taken out of the set before the delete, so the set never lists an image whose pieces are
    // gone.
    texturedImages.erase(image);
    {
        tavik::ProfileScope del("delete");
        delete image->textureData;
        image->textureData = nullptr;
    }
}

} // namespace Velk
