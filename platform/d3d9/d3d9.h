// Software Direct3D 9 device: the interfaces, types and constants that the
// device layer and the renderer call, drawn by our own rasteriser into a
// 32-bit back buffer. Only what those callers use is declared; the names are
// Direct3D 9's so the calling code reads as usual, the values are ours.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9_results.h"
#include "platform/types.h"

using INT = int32_t;
using D3DCOLOR = uint32_t;

// ---------------------------------------------------------------- types
struct D3DRECT {
    // Signed pixel corners, so a rectangle may start left of or above the target; Clear cuts it to
    // the viewport before filling.
    LONG x1, y1, x2, y2;
};
struct PALETTEENTRY {
    // One byte a channel. SetPaletteEntries reads 256 of these in a row, so the caller's array
    // must be that long even if fewer colours matter.
    BYTE peRed, peGreen, peBlue, peFlags;
};
// Row vectors: v' = v x M.
struct D3DMATRIX {
    // With row vectors the translation sits in the last row: the point (x, y, z, 1) gives x' =
    // x*m[0][0] + y*m[1][0] + z*m[2][0] + m[3][0]. Products read left to right, world first, then
    // view, then projection.
    float m[4][4];
};
// The rectangle must lie inside the current render target or SetViewport refuses it: on a target
// 640 wide, X = 600 takes a Width of 40 but not 41. SetRenderTarget and a successful Reset put it
// back to the whole target.
struct D3DVIEWPORT9 {
    DWORD X, Y, Width, Height;
    float MinZ, MaxZ;
};

// Packed names list the channels from the highest bits down, so A8R8G8B8 is the word 0xAARRGGBB
// and lies in little-endian memory as the bytes B, G, R, A. The fixed 32-bit base type leaves room
// for the four-character codes near the end.
enum D3DFORMAT : uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_A8 = 28,
    D3DFMT_A8R3G3B2 = 29,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_A2B10G10R10 = 31,
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_X8B8G8R8 = 33,
    D3DFMT_G16R16 = 34,
    D3DFMT_A2R10G10B10 = 35,
    D3DFMT_A16B16G16R16 = 36,
    D3DFMT_A8P8 = 40,
    D3DFMT_P8 = 41,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_A4L4 = 52,
    D3DFMT_V8U8 = 60,
    D3DFMT_L6V5U5 = 61,
    D3DFMT_X8L8V8U8 = 62,
    D3DFMT_Q8W8V8U8 = 63,
    D3DFMT_V16U16 = 64,
    D3DFMT_A2W10V10U10 = 67,
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D16 = 80,
    D3DFMT_L16 = 81,
    D3DFMT_D32F_LOCKABLE = 82,
    D3DFMT_D24FS8 = 83,
    D3DFMT_VERTEXDATA = 100,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    D3DFMT_Q16W16V16U16 = 110,
    D3DFMT_R16F = 111,
    D3DFMT_G16R16F = 112,
    D3DFMT_A16B16G16R16F = 113,
    D3DFMT_R32F = 114,
    D3DFMT_G32R32F = 115,
    D3DFMT_A32B32G32R32F = 116,
    D3DFMT_CxV8U8 = 117,
    // Four-character codes put the first letter in the lowest byte, so the letters read in order
    // in little-endian memory. Shifts bind tighter than |, hence no brackets.
    D3DFMT_UYVY = 'U' | 'Y' << 8 | 'V' << 16 | 'Y' << 24,
    D3DFMT_R8G8_B8G8 = 'R' | 'G' << 8 | 'B' << 16 | 'G' << 24,
    D3DFMT_YUY2 = 'Y' | 'U' << 8 | 'Y' << 16 | '2' << 24,
    D3DFMT_G8R8_G8B8 = 'G' | 'R' << 8 | 'G' << 16 | 'B' << 24,
    // Worked through: 'D' 0x44, 'X' 0x58, 'T' 0x54 and '1' 0x31 make 0x31545844.
    D3DFMT_DXT1 = 'D' | 'X' << 8 | 'T' << 16 | '1' << 24,
    // DXT2 stores its blocks as DXT3 does, and DXT4 as DXT5; the even-numbered pair means colour
    // already multiplied by alpha.
    D3DFMT_DXT2 = 'D' | 'X' << 8 | 'T' << 16 | '2' << 24,
    D3DFMT_DXT3 = 'D' | 'X' << 8 | 'T' << 16 | '3' << 24,
    D3DFMT_DXT4 = 'D' | 'X' << 8 | 'T' << 16 | '4' << 24,
    D3DFMT_DXT5 = 'D' | 'X' << 8 | 'T' << 16 | '5' << 24,
    // The letters packed here spell MET1, which differs from the enumerator's name; search a file
    // or dump for those bytes.
    D3DFMT_MULTI2_ARGB8 = 'M' | 'E' << 8 | 'T' << 16 | '1' << 24,
};

struct D3DDISPLAYMODE {
    UINT Width, Height, RefreshRate;
    D3DFORMAT Format;
};
// Pitch is the distance in bytes between rows and may exceed width times pixel size, so row y
// starts at pBits plus y * Pitch. The pointer is good until the matching unlock.
struct D3DLOCKED_RECT {
    INT Pitch;
    void* pBits;
};
struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    DWORD Usage;
    UINT Width, Height;
};
struct D3DADAPTER_IDENTIFIER9 {
    // Both texts live inside the struct, so there is nothing to free; 512 counts the closing zero.
    char Driver[512];
    char Description[512];
    int64_t DriverVersion;
    DWORD DeviceId;
};
// Holds a subset of the system structure's members, so size and layout differ from the SDK's; code
// that fills or copies it must be built against this header.
struct D3DCAPS9 {
    DWORD DevCaps;
    DWORD TextureCaps;
    DWORD MaxTextureWidth, MaxTextureHeight, MaxTextureAspectRatio;
    DWORD MaxStreams;
    DWORD MaxTextureBlendStages;
    // Packed as D3DVS_VERSION packs it, so compare it with that function's result and not with a
    // plain number.
    DWORD VertexShaderVersion;
    DWORD VertexProcessingCaps;
    DWORD MaxActiveLights;
    DWORD MaxUserClipPlanes;
    DWORD MaxVertexBlendMatrices;
    DWORD MaxVertexBlendMatrixIndex;
};

enum D3DDEVTYPE : uint32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2 };
// SYSTEMMEM has to stay the largest value: CreateTexture and CreateVertexBuffer reject a bad pool
// by testing for anything above it. UpdateTexture copies from SYSTEMMEM to DEFAULT.
enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2 };
enum D3DRESOURCETYPE : uint32_t {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
};
enum D3DSWAPEFFECT : uint32_t { D3DSWAPEFFECT_FLIP = 2 };
// 0 none; 2 to 16 that many samples.
using D3DMULTISAMPLE_TYPE = uint32_t;
// Draw calls count primitives, not vertices. For n triangles a list reads 3n vertices, a strip or
// fan n + 2; for n lines a list reads 2n and a strip n + 1. Two triangles thus need 6 vertices as
// a list and 4 as a strip.
enum D3DPRIMITIVETYPE : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};
// The device has one matrix slot for each of these five; SetTransform answers D3DERR_INVALIDCALL
// for another number.
enum D3DTRANSFORMSTATETYPE : uint32_t {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    D3DTS_TEXTURE0 = 16,
    D3DTS_TEXTURE1 = 17,
    D3DTS_WORLD = 256,
};
// LINEAR must stay the highest value, since StretchRect refuses whatever lies above it. NONE and
// POINT both give its unfiltered copy.
enum D3DTEXTUREFILTERTYPE : uint32_t {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
};

struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth, BackBufferHeight;
    // Describes what the caller asked for; the device allocates its back buffer as X8R8G8B8
    // whatever stands here.
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    // Zero asks for full screen. A Reset that changes this value also switches the window's mode.
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

// ------------------------------------------------------------ constants
inline constexpr UINT D3D_SDK_VERSION = 31;
inline constexpr UINT D3DADAPTER_DEFAULT = 0;

inline constexpr DWORD D3DCREATE_MULTITHREADED = 0x4;
inline constexpr DWORD D3DCREATE_PUREDEVICE = 0x10;
inline constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
inline constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
inline constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

inline constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
inline constexpr DWORD D3DDEVCAPS_PUREDEVICE = 0x100000;
inline constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x2;
inline constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY = 0x20;
// Qualifies D3DPTEXTURECAPS_POW2, so it has to be read together with that bit.
inline constexpr DWORD D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
inline constexpr DWORD D3DPTEXTURECAPS_CUBEMAP = 0x800;
inline constexpr DWORD D3DPTEXTURECAPS_VOLUMEMAP = 0x2000;
// The high word 0xFFFE marks a vertex shader, the next byte is the major and the lowest the minor
// version: (1, 1) gives 0xFFFE0101 and (3, 0) gives 0xFFFE0300. Later versions compare greater as
// long as minor stays below 256.
constexpr DWORD D3DVS_VERSION(DWORD major, DWORD minor) {
    return 0xFFFE0000u | major << 8 | minor;
}

// CreateTexture takes this bit with D3DPOOL_DEFAULT and refuses it with another pool;
// CreateVertexBuffer accepts no usage bits but WRITEONLY and DYNAMIC.
inline constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
inline constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x2;
inline constexpr DWORD D3DUSAGE_WRITEONLY = 0x8;
inline constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;

inline constexpr DWORD D3DLOCK_READONLY = 0x10;
// NOOVERWRITE is the caller's promise to leave data of earlier draws untouched; DISCARD gives up
// the old contents, so the caller must write again whatever it still needs.
inline constexpr DWORD D3DLOCK_NOOVERWRITE = 0x1000;
inline constexpr DWORD D3DLOCK_DISCARD = 0x2000;

// Device::Clear accepts exactly this value. Adding the depth or stencil bit makes the call fail
// and not merely skip that part, because the device takes no depth surface.
inline constexpr DWORD D3DCLEAR_TARGET = 1;
inline constexpr DWORD D3DCLEAR_ZBUFFER = 2;
inline constexpr DWORD D3DCLEAR_STENCIL = 4;

// Bit 31 is set, so the value needs the unsigned type; held in an INT it would turn negative.
inline constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
inline constexpr DWORD D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 1;

// Position is a field holding one choice, so XYZ and XYZRHW are not combined; the other values are
// added with |. XYZRHW | DIFFUSE | TEX2 is 0x244: 16 bytes of position, 4 of colour and two pairs
// of floats, a stride of 36.
inline constexpr DWORD D3DFVF_XYZ = 0x2;
inline constexpr DWORD D3DFVF_XYZRHW = 0x4;
inline constexpr DWORD D3DFVF_DIFFUSE = 0x40;
inline constexpr DWORD D3DFVF_SPECULAR = 0x80;
inline constexpr DWORD D3DFVF_TEX2 = 0x200;

// These numbers are indexes into the device's table of states. SetRenderState tests just the upper
// bound, so a number in a gap, such as 10, is stored without an error.
enum D3DRENDERSTATETYPE : uint32_t {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    // A float state: the DWORD carries the bits of the float, so 1.0 is passed as 0x3F800000 and
    // not as 1. The point sizes and scales and the tessellation levels work the same way.
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_FOGDENSITY = 38,
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_WRAP0 = 128,
    D3DRS_WRAP1 = 129,
    D3DRS_WRAP2 = 130,
    D3DRS_WRAP3 = 131,
    D3DRS_WRAP4 = 132,
    D3DRS_WRAP5 = 133,
    D3DRS_WRAP6 = 134,
    D3DRS_WRAP7 = 135,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    D3DRS_VERTEXBLEND = 151,
    D3DRS_CLIPPLANEENABLE = 152,
    D3DRS_POINTSIZE = 154,
    D3DRS_POINTSIZE_MIN = 155,
    D3DRS_POINTSPRITEENABLE = 156,
    D3DRS_POINTSCALEENABLE = 157,
    D3DRS_POINTSCALE_A = 158,
    D3DRS_POINTSCALE_B = 159,
    D3DRS_POINTSCALE_C = 160,
    D3DRS_MULTISAMPLEANTIALIAS = 161,
    D3DRS_MULTISAMPLEMASK = 162,
    D3DRS_PATCHEDGESTYLE = 163,
    D3DRS_DEBUGMONITORTOKEN = 165,
    D3DRS_POINTSIZE_MAX = 166,
    D3DRS_INDEXEDVERTEXBLENDENABLE = 167,
    // A mask with red 1, green 2, blue 4 and alpha 8; the default 0xF writes the four channels.
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_TWEENFACTOR = 170,
    D3DRS_BLENDOP = 171,
    D3DRS_POSITIONDEGREE = 172,
    D3DRS_NORMALDEGREE = 173,
    D3DRS_SCISSORTESTENABLE = 174,
    D3DRS_SLOPESCALEDEPTHBIAS = 175,
    D3DRS_ANTIALIASEDLINEENABLE = 176,
    D3DRS_MINTESSELLATIONLEVEL = 178,
    D3DRS_MAXTESSELLATIONLEVEL = 179,
    D3DRS_ADAPTIVETESS_X = 180,
    D3DRS_ADAPTIVETESS_Y = 181,
    D3DRS_ADAPTIVETESS_Z = 182,
    D3DRS_ADAPTIVETESS_W = 183,
    D3DRS_ENABLEADAPTIVETESSELLATION = 184,
    D3DRS_TWOSIDEDSTENCILMODE = 185,
    D3DRS_CCW_STENCILFAIL = 186,
    D3DRS_CCW_STENCILZFAIL = 187,
    D3DRS_CCW_STENCILPASS = 188,
    D3DRS_CCW_STENCILFUNC = 189,
    // The masks for further targets do not follow on from D3DRS_COLORWRITEENABLE at 168, so they
    // can't be reached by adding an index to it.
    D3DRS_COLORWRITEENABLE1 = 190,
    D3DRS_COLORWRITEENABLE2 = 191,
    D3DRS_COLORWRITEENABLE3 = 192,
    D3DRS_BLENDFACTOR = 193,
    D3DRS_SRGBWRITEENABLE = 194,
    D3DRS_DEPTHBIAS = 195,
    // The numbering jumps here: WRAPn is 128 + n for n up to 7 but 190 + n from 8 on. A loop over
    // the sixteen needs both formulas.
    D3DRS_WRAP8 = 198,
    D3DRS_WRAP9 = 199,
    D3DRS_WRAP10 = 200,
    D3DRS_WRAP11 = 201,
    D3DRS_WRAP12 = 202,
    D3DRS_WRAP13 = 203,
    D3DRS_WRAP14 = 204,
    D3DRS_WRAP15 = 205,
    D3DRS_SEPARATEALPHABLENDENABLE = 206,
    D3DRS_SRCBLENDALPHA = 207,
    D3DRS_DESTBLENDALPHA = 208,
    D3DRS_BLENDOPALPHA = 209,
};

// Indexes into the table of one stage; the device keeps eight such tables though SetTexture binds
// to stages 0 and 1.
enum D3DTEXTURESTAGESTATETYPE : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_BUMPENVMAT00 = 7,
    D3DTSS_BUMPENVMAT01 = 8,
    D3DTSS_BUMPENVMAT10 = 9,
    D3DTSS_BUMPENVMAT11 = 10,
    // Which coordinate set of the vertex the stage reads. It starts as the stage's own number, so
    // two stages sharing one set need this changed.
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_BUMPENVLSCALE = 22,
    D3DTSS_BUMPENVLOFFSET = 23,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    // The third argument of an operation, numbered apart from arguments 1 and 2, so argument
    // numbers can't be computed by adding.
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    D3DTSS_RESULTARG = 28,
    D3DTSS_CONSTANT = 32,
};

// Kept per sampler in a table separate from the stage states; the two enums overlap in value, so
// passing one for the other through a cast would set an unrelated state.
enum D3DSAMPLERSTATETYPE : uint32_t {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    // The three filters take D3DTEXTUREFILTERTYPE values. D3DTEXF_NONE for the mip filter means
    // that just the largest allowed level is sampled.
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MIPMAPLODBIAS = 8,
    D3DSAMP_MAXMIPLEVEL = 9,
    D3DSAMP_MAXANISOTROPY = 10,
    D3DSAMP_SRGBTEXTURE = 11,
    D3DSAMP_ELEMENTINDEX = 12,
    D3DSAMP_DMAPOFFSET = 13,
};

// State values.
inline constexpr DWORD D3DZB_FALSE = 0, D3DZB_TRUE = 1;
inline constexpr DWORD D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3;
inline constexpr DWORD D3DSHADE_GOURAUD = 2;
// Factors for source and destination. SRCALPHA with INVSRCALPHA is the usual mix: alpha 0.25,
// source 200 and destination 100 give 50 + 75 = 125.
inline constexpr DWORD D3DBLEND_ZERO = 1, D3DBLEND_ONE = 2, D3DBLEND_SRCCOLOR = 3,
                       D3DBLEND_SRCALPHA = 5, D3DBLEND_INVSRCALPHA = 6;
inline constexpr DWORD D3DBLENDOP_ADD = 1;
// Names the winding that is dropped, as seen on screen, so D3DCULL_CCW keeps clockwise triangles.
// Mirroring a transform flips the winding.
inline constexpr DWORD D3DCULL_NONE = 1, D3DCULL_CCW = 3;
// The new value stands on the left: GREATER in the alpha test passes a pixel whose alpha is above
// the reference value.
inline constexpr DWORD D3DCMP_LESSEQUAL = 4, D3DCMP_GREATER = 5, D3DCMP_ALWAYS = 8;
inline constexpr DWORD D3DFOG_NONE = 0, D3DFOG_EXP = 1;
inline constexpr DWORD D3DSTENCILOP_KEEP = 1;
inline constexpr DWORD D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2;
inline constexpr DWORD D3DVBF_DISABLE = 0;
inline constexpr DWORD D3DPATCHEDGE_DISCRETE = 0;
inline constexpr DWORD D3DDEGREE_LINEAR = 1, D3DDEGREE_CUBIC = 3;
// DISABLE ends the chain of stages, so later stages have no effect even if they are set up.
inline constexpr DWORD D3DTOP_DISABLE = 1, D3DTOP_SELECTARG1 = 2, D3DTOP_SELECTARG2 = 3,
                       D3DTOP_MODULATE = 4;
// CURRENT is the result of the stage before; in stage 0, which has none, it is the diffuse colour.
inline constexpr DWORD D3DTA_DIFFUSE = 0, D3DTA_CURRENT = 1, D3DTA_TEXTURE = 2;
inline constexpr DWORD D3DTTFF_DISABLE = 0, D3DTTFF_COUNT3 = 3;
// A coordinate of 1.25 wraps to 0.25 but clamps to the edge at 1.
inline constexpr DWORD D3DTADDRESS_WRAP = 1, D3DTADDRESS_CLAMP = 3;

// ------------------------------------------------------------ interfaces
// Shaders are never made here; only null is passed.
class IDirect3DVertexShader9;
// Left incomplete, so a pointer can be passed but a call through it won't compile. The shader
// setters take null, meaning fixed function, and refuse other values.
class IDirect3DPixelShader9;

// A surface belongs to the device that made it; handing it to another device's calls gives
// D3DERR_INVALIDCALL.
class IDirect3DSurface9 : public IUnknown {
public:
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    // A null rect locks the whole surface; otherwise pBits points at the rectangle's top left
    // pixel while Pitch stays that of the surface.
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

class IDirect3DBaseTexture9 : public IUnknown {
public:
    virtual DWORD GetLevelCount() = 0;
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
public:
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    // Hands out a counted reference that the caller must release.
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
    virtual HRESULT AddDirtyRect(const RECT* rect) = 0;
};

class IDirect3DVertexBuffer9 : public IUnknown {
public:
    // Offset and size are in bytes, and zero for both means the whole buffer.
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
};

// The dirty region of a Present: a header, then nCount rectangles
// (iType RDH_RECTANGLES) in Buffer.
struct RGNDATAHEADER {
    DWORD dwSize;
    DWORD iType;
    DWORD nCount;
    DWORD nRgnSize;
    RECT rcBound;
};
struct RGNDATA {
    RGNDATAHEADER rdh;
    // Stands for an array of nCount rectangles running past the struct's end, so sizeof(RGNDATA)
    // is too small for an allocation: take the offset of Buffer plus nCount * sizeof(RECT).
    char Buffer[1];
};
constexpr DWORD RDH_RECTANGLES = 1;

// While the device is lost, state setters such as SetRenderState still check their arguments and
// answer D3D_OK but drop the value, so a caller can't tell from them that the device is lost. A
// successful Reset restores the defaults, after which states must be set again.
class IDirect3DDevice9 : public IUnknown {
public:
    // The caller polls this after a loss: on DEVICELOST it waits, on DEVICENOTRESET it may call
    // Reset.
    virtual HRESULT TestCooperativeLevel() = 0;
    // Release default-pool resources and back buffer references first, or the call is refused.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
    // With a dirty region (an RGNDATA), only its rectangles of the back
    // buffer are shown where the window takes the frame unscaled; the rest
    // of the window keeps what the last Present showed.
    virtual HRESULT Present(const RECT* source, const RECT* dest, HWND window_override,
                            const void* dirty_region) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;

    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // With a count of zero the whole viewport is filled. Depth and stencil values are ignored.
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT SetScissorRect(const RECT* rect) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) = 0;

    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                         DWORD value) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    // Only stream 0 exists. A null buffer unbinds it.
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                    UINT stride) = 0;
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual BOOL GetSoftwareVertexProcessing() = 0;
    virtual HRESULT SetSoftwareVertexProcessing(BOOL software) = 0;
    // Slots run from 0 to 16383.
    virtual HRESULT SetPaletteEntries(UINT slot, const PALETTEENTRY* entries) = 0;
    virtual HRESULT SetCurrentTexturePalette(UINT slot) = 0;

    // Also sets the viewport to the whole new target, so a viewport of the caller's own has to be
    // set after this call.
    virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;

    // Zero levels asks for the full chain down to 1 x 1.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                  D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer) = 0;
    virtual HRESULT UpdateTexture(IDirect3DBaseTexture9* source,
                                  IDirect3DBaseTexture9* destination) = 0;
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* target,
                                        IDirect3DSurface9* destination) = 0;
    virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* source_rect,
                                IDirect3DSurface9* destination, const RECT* dest_rect,
                                D3DTEXTUREFILTERTYPE filter) = 0;

    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT count) = 0;
    // Reads the vertices straight from the caller's memory, with no vertex buffer involved.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data,
                                    UINT stride) = 0;
};

// A device holds a reference to the object it was made from, so a caller may release its own while
// the device lives.
class IDirect3D9 : public IUnknown {
public:
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags,
                                         D3DADAPTER_IDENTIFIER9* identifier) = 0;
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    // Modes are numbered from 0 to one below GetAdapterModeCount for the same format.
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                                     D3DDISPLAYMODE* out) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display_format,
                                    D3DFORMAT back_buffer_format, BOOL windowed) = 0;
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                      DWORD usage, D3DRESOURCETYPE resource, D3DFORMAT format) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format,
                                               BOOL windowed, D3DMULTISAMPLE_TYPE samples,
                                               DWORD* quality_levels) = 0;
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                           D3DFORMAT target_format, D3DFORMAT depth_format) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) = 0;
};

// A new Direct3D object for SDK version 31; null for any other version.
IDirect3D9* Direct3DCreate9(UINT sdk_version);

namespace platform::d3d9::testing {

// Makes the device lost: Present answers DEVICELOST, the next `lost_checks`
// TestCooperativeLevel calls answer DEVICELOST and later ones DEVICENOTRESET,
// and the next `lost_resets` Reset calls answer DEVICELOST.
void lose(IDirect3DDevice9* device, int lost_checks, int lost_resets);

// The frame kept by the last Present (X8R8G8B8 words, `pitch` bytes a row).
struct Frame {
    // The pixels hold pitch * height bytes and are a copy, so a frame stays valid after the device
    // draws on or is gone.
    UINT width = 0, height = 0, pitch = 0;
    std::vector<uint8_t> pixels;
};
// Present keeps a copy of each frame only while frames are watched (off at
// start): the program itself hands its frames to SDL and keeps none.
void keep_presented_frames(bool on);
// An interface pointer that isn't this library's device, null included, gives an empty frame of
// size 0 x 0.
Frame presented_frame(IDirect3DDevice9* device);
// The back buffer as it is now, even while the device is lost.
Frame back_buffer(IDirect3DDevice9* device);

// Makes CreateDevice answer D3DERR_NOTAVAILABLE for windowed devices,
// full-screen devices, or both, as a machine without 3D acceleration would.
void refuse_devices(bool windowed, bool full_screen);

// Switches the rasteriser's specialised paths on or off (on by default) so
// tests can check they give exactly the bytes of the general path.
void set_fast_paths(bool on);

} // namespace platform::d3d9::testing
