// Texture pieces of memory images: the piece-size table, the grid, the piece
// formats and conversions, the copy with its repeated edge, re-copies, and
// reading pixels back through the textures.
#include <cstring>

#include "renderer_fixture.h"

using namespace Velk;
using qv_test::RendererTest;

namespace {

// Restores the module-wide texture limits a test sets by hand.
struct LimitsScope {
    // Copied when the scope object is made and put back when it goes, also when an ASSERT leaves
    // the test early.
    TextureLimits saved = gTextureLimits;
    ~LimitsScope() { gTextureLimits = saved; }
};

D3DFORMAT FormatOf(IDirect3DTexture9* t) {
    D3DSURFACE_DESC desc{};
    t->GetLevelDesc(0, &desc);
    return desc.Format;
}

// The texel (x, y) of level 0, as a 16- or 32-bit value.
uint32_t Texel(IDirect3DTexture9* t, int x, int y, int bytes) {
    // Rows are found by the locked pitch, which may be wider than the texels need. For a 16-bit
    // format only two bytes are copied, and the rest of the value stays 0.
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t v = 0;
    std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch) + size_t(x * bytes),
                size_t(bytes));
    t->UnlockRect(0);
    return v;
}

} // namespace

TEST(D3dTexturePieces, PieceSizeTable) {
    // The size is not simply the next power of two. A length of 300 starts with 256 and leaves 44
    // for another piece, while 1000 takes a single 1024.
    const struct {
        int length, piece;
    } cases[] = {{100, 128}, {300, 256}, {400, 128},  {480, 512}, {600, 64},
                 {640, 512}, {800, 256}, {1000, 1024}, {1100, 64}};
    for (const auto& c : cases)
        EXPECT_EQ(PieceSizeEntry(c.length), c.piece) << c.length;
}

TEST(D3dTexturePieces, PowerOfTwoGrid) {
    // Must come before the limits are changed, or it would save the changed values.
    LimitsScope keep;
    gTextureLimits.powerOfTwo = true;
    gTextureLimits.maxWidth = gTextureLimits.maxHeight = 2048;
    gTextureLimits.minWidth = gTextureLimits.minHeight = 2;
    gTextureLimits.maxAspect = 8;

    // The grid is worked out from sizes alone, so neither an application nor a device is needed.
    MemoryImage image(nullptr);
    image.Create(800, 600);
    TextureData grid;
    grid.CreatePieceGrid(&image);
    // Across, three pieces of 256 cover 768 and the last 32 columns take a fourth. Down, nine
    // pieces of 64 cover 576 and the last 24 rows need a tenth, rounded up to 32.
    EXPECT_EQ(grid.columns, 4);
    EXPECT_EQ(grid.rows, 10);
    ASSERT_EQ(grid.pieces.size(), 40u);
    // Pieces are stored row by row, four to a row. The arguments are row then column, but the
    // answer is width then height.
    auto size = [&](int row, int column) {
        const TexturePiece& p = grid.pieces[size_t(row * 4 + column)];
        return std::make_pair(p.width, p.height);
    };
    EXPECT_EQ(size(0, 0), std::make_pair(256, 64));
    EXPECT_EQ(size(4, 3), std::make_pair(32, 64));
    EXPECT_EQ(size(9, 1), std::make_pair(256, 32));
    EXPECT_EQ(size(9, 3), std::make_pair(32, 32));
    // The limits are measured in whole pieces: 800 / 256 = 3.125 across and 600 / 64 = 9.375 down.
    EXPECT_FLOAT_EQ(grid.maxU, 800.f / 256);
    EXPECT_FLOAT_EQ(grid.maxV, 600.f / 64);

    // One pixel past 64 calls for 128 each way. Gridding the same object again must replace the
    // forty pieces, not add to them.
    image.Create(65, 65);
    grid.CreatePieceGrid(&image);
    ASSERT_EQ(grid.pieces.size(), 1u);
    EXPECT_EQ(grid.pieces[0].width, 128);
    EXPECT_EQ(grid.pieces[0].height, 128);
}

TEST_F(RendererTest, PieceFormatsFollowAlphaAndHints) {
    Start();
    // Alpha is dropped and the low bits are cut: 0xC7 gives 24, 0x63 gives 24 and 0x31 gives 6,
    // packed as 0xC000 + 0x300 + 6.
    EXPECT_EQ(ToR5G6B5(0x80C76331u), 0xC306);
    // The upper half of each byte is kept, alpha first: 8, C, 6, 3.
    EXPECT_EQ(ToA4R4G4B4(0x80C76331u), 0x8C63);

    // An opaque image gets 16-bit texels unless a hint forbids it. One with alpha gets 32 bits
    // unless the 4444 hint allows fewer.
    const struct {
        const char* name;
        uint32_t alpha, hints;
        D3DFORMAT format;
    } cases[] = {{"opaque", 0xFF000000u, 0, D3DFMT_R5G6B5},
                 {"opaque, no 565", 0xFF000000u, kHintNo565, D3DFMT_A8R8G8B8},
                 {"translucent", 0x80000000u, 0, D3DFMT_A8R8G8B8},
                 {"translucent, 4444", 0x80000000u, kHint4444, D3DFMT_A4R4G4B4}};
    for (const auto& c : cases) {
        auto image = Picture(800, 600, Gradient(800, 600, c.alpha), c.hints);
        ASSERT_TRUE(r().PrepareImageTexture(image.get())) << c.name;
        ASSERT_EQ(image->textureData->pieces.size(), 1u) << c.name;
        EXPECT_EQ(FormatOf(image->textureData->pieces[0].texture), c.format) << c.name;
    }
}

TEST_F(RendererTest, PartPiecesRepeatTheirLastColumnAndRow) {
    Start();
    const auto words = Gradient(100, 70);
    auto image = Picture(100, 70, words, kHintPieces64 | kHintNo565);
    ASSERT_TRUE(r().PrepareImageTexture(image.get()));
    TextureData& t = *image->textureData;
    ASSERT_EQ(t.columns, 2);
    ASSERT_EQ(t.rows, 2);
    // Piece 3 is row 1, column 1 of the two by two grid. Only 36 columns and 6 rows of it come
    // from the image.
    IDirect3DTexture9* corner = t.pieces[3].texture;
    // Piece (1, 1) holds image columns 64..99 and rows 64..69.
    EXPECT_EQ(Texel(corner, 0, 0, 4), words[64 * 100 + 64]);
    // Column 35 is the image's last, 99, and column 36 repeats it. A filter that reaches past the
    // edge then mixes in the same colour and not whatever the texture held.
    EXPECT_EQ(Texel(corner, 36, 2, 4), Texel(corner, 35, 2, 4));
    EXPECT_EQ(Texel(corner, 35, 2, 4), words[66 * 100 + 99]);
    // The same holds downwards: row 5 is image row 69, the last, and row 6 repeats it.
    EXPECT_EQ(Texel(corner, 10, 6, 4), Texel(corner, 10, 5, 4));
    EXPECT_EQ(Texel(corner, 10, 5, 4), words[69 * 100 + 74]);
}

TEST_F(RendererTest, NewPixelsAreCopiedIntoTheSameTextures) {
    Start();
    auto image = Picture(64, 64, Gradient(64, 64), kHintNo565);
    image->purgeWanted = false;
    ASSERT_TRUE(r().PrepareImageTexture(image.get()));
    IDirect3DTexture9* before = image->textureData->pieces[0].texture;
    const int bytes = image->textureData->byteTotal;
    image->GetBits()[5 * 64 + 7] = 0xFF123456u;
    // The word was written straight through the pointer, so this call is what tells the image its
    // texture is out of date.
    image->BitsChanged();
    ASSERT_TRUE(r().PrepareImageTexture(image.get()));
    // The texture object stays and only its texels are replaced, so its bytes must not be counted
    // a second time.
    EXPECT_EQ(image->textureData->pieces[0].texture, before);
    EXPECT_EQ(image->textureData->byteTotal, bytes);
    EXPECT_EQ(Texel(before, 7, 5, 4), 0xFF123456u);
}

TEST_F(RendererTest, PixelsReadBackThroughTheTexture) {
    Start();
    std::vector<uint32_t> words(800 * 600, 0xFF000000u);
    words[10 * 800 + 20] = 0xFFC76331u; // (199, 99, 49)
    auto image = Picture(800, 600, words);
    image->purgeWanted = false;
    const int before = image->GetMemorySize();
    ASSERT_TRUE(r().PrepareImageTexture(image.get()));
    // An opaque image gets 16-bit texels, 800 * 600 * 2 = 960000 bytes. They come on top of the
    // size counted before.
    EXPECT_EQ(image->GetMemorySize() - before, 960000);
    const Color c = image->GetPixel(20, 10);
    // The values show the trip through 5, 6 and 5 bits. Red 199 becomes 24 of 31, which is 197.4
    // of 255; green 99 becomes 24 of 63, or 97.1; blue 49 becomes 6 of 31, or 49.4. The fractions
    // are dropped.
    EXPECT_EQ(c.red, 197);
    EXPECT_EQ(c.green, 97);
    EXPECT_EQ(c.blue, 49);
    EXPECT_EQ(c.alpha, 255);
}

TEST_F(RendererTest, EmptyAndOversizedImages) {
    Start();
    MemoryImage empty(app.get());
    empty.Create(0, 0);
    r().PrepareImageTexture(&empty);
    // An image without pixels still gets its texture record, only with no pieces in it.
    ASSERT_NE(empty.textureData, nullptr);
    EXPECT_TRUE(empty.textureData->pieces.empty());

    // Wider than the device's limit: limit-sized pieces.
    auto wide = Picture(2100, 4, std::vector<uint32_t>(2100 * 4, 0xFF00FF00u));
    ASSERT_TRUE(r().PrepareImageTexture(wide.get()));
    EXPECT_EQ(wide->textureData->columns, 2);
    // The first piece takes the full limit and the second just the 52 columns that remain, not
    // rounded up to a power of two.
    EXPECT_EQ(wide->textureData->pieces[0].width, 2048);
    EXPECT_EQ(wide->textureData->pieces[1].width, 52);
}
