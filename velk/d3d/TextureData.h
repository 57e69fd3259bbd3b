// The Direct3D textures made from one memory image: the image cut into a
// grid of pieces that suit the device (powers of two when it needs them,
// within its maximum size and aspect ratio), each a managed texture holding
// the image's pixels converted to the piece format. Made on the image's first
// Direct3D draw, re-copied when its pixels change, remade when its size,
// hints or format change; freed by the renderer. Pieces are made and read on
// the main thread.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "velk/graphics/Color.h"

namespace tavik::g::d3d {
class Device;
}

namespace Velk {

class Graphics;
class Matrix3;
class MemoryImage;
struct TriangleVertex;

struct TexturePiece {
    IDirect3DTexture9* texture = nullptr;
    int width = 0;
    int height = 0;
};

// Piece formats: 1 A8R8G8B8, 2 A4R4G4B4, 4 R5G6B5 (0: no textures).
enum PieceFormat { kPieceNone = 0, kPiece8888 = 1, kPiece4444 = 2, kPiece565 = 4 };
// Texture hints of a memory image.
enum TextureHint {
    kHintFewestPieces = 1,
    kHintPieces64 = 2,
    kHint4444 = 4,
    kHintNo565 = 8,
};

uint16_t ToA4R4G4B4(uint32_t c);
uint16_t ToR5G6B5(uint32_t c);

class TextureData {
public:
    TextureData() = default;
    TextureData(const TextureData&) = delete;
    TextureData& operator=(const TextureData&) = delete;
    ~TextureData() { ReleasePieces(); }

    void ReleasePieces();
    void ResizePieces(int n);
    void CreatePieceGrid(MemoryImage* image);
    void create_direct3d_textures(MemoryImage* image, tavik::g::d3d::Device* device);
    IDirect3DTexture9* GetPiece(int x, int y, int& width, int& height, float& uLeft, float& vTop,
                                float& uRight, float& vBottom);

    // Per-piece drawers of the renderer.
    void Blt(tavik::g::d3d::Device* device, float x, float y, const Rect& src, const Color& color,
             Graphics* g);
    bool BltTransformed(tavik::g::d3d::Device* device, const Matrix3& m, const Rect& src,
                        const Color& color, Graphics* g, const Rect* clip, float offsetX,
                        float offsetY, bool centred);

    std::vector<TexturePiece> pieces;
    int width = 0, height = 0;
    int columns = 0, rows = 0;
    int pieceWidth = 64, pieceHeight = 64;
    int32_t changeCount = 0;
    int byteTotal = 0;
    float maxU = 0, maxV = 0;
    int pixelFormat = kPieceNone;
    uint32_t hints = 0;
    bool premultiplied = false;
    int lastUsedFrame = -1;
};

bool IsPowerOfTwo(int n);
void ChoosePieceSize(int& width, int& height, bool lastPiece, bool powerOfTwo, uint32_t hints);
// The piece-size table's entry for a length below 2048.
int PieceSizeEntry(int length);
D3DFORMAT PieceD3DFormat(int pixelFormat);
int PieceBytesPerTexel(int pixelFormat);
// A managed texture of one level for a piece; null when it cannot be made.
IDirect3DTexture9* create_direct3d_textureSurface(tavik::g::d3d::Device* device, int width,
                                                  int height, int pixelFormat);

} // namespace Velk
