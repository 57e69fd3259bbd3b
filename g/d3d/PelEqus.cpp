// The texture-format equivalence tables of a back-buffer format: for every
// format a texture may ask for, the first candidate the device accepts.
#include <initializer_list>
#include <vector>

#include "g/d3d/d3d.h"

namespace tavik::g::d3d {
namespace {

// One requested format with its replacements in order of preference. Each list begins with the
// requested format itself, so a format the device accepts maps to itself.
struct Candidates {
    D3DFORMAT requested;
    std::vector<D3DFORMAT> list;
};

// Order matters, since the first accepted candidate wins. Uncompressed formats with colour and
// alpha are replaced only by others with alpha, while the DXT formats try alpha formats first and
// then opaque ones. Formats listed alone, such as D3DFMT_A8 or D3DFMT_L8, have no replacement. The
// table is built on the first call and lives until the program ends, so the reference stays valid.
const std::vector<Candidates>& colour_candidates() {
    static const std::vector<Candidates> table = {
        {D3DFMT_R8G8B8, {D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}},
        {D3DFMT_A8R8G8B8,
         {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A8R3G3B2, D3DFMT_A2B10G10R10,
          D3DFMT_A1R5G5B5}},
        {D3DFMT_X8R8G8B8, {D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}},
        {D3DFMT_R5G6B5, {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_R8G8B8, D3DFMT_X8R8G8B8}},
        {D3DFMT_X1R5G5B5,
         {D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_X4R4G4B4, D3DFMT_R8G8B8, D3DFMT_X8R8G8B8}},
        {D3DFMT_A1R5G5B5,
         {D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8, D3DFMT_A8R3G3B2,
          D3DFMT_A2B10G10R10}},
        {D3DFMT_A4R4G4B4,
         {D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8, D3DFMT_A8R3G3B2, D3DFMT_A2B10G10R10,
          D3DFMT_A1R5G5B5}},
        {D3DFMT_A8, {D3DFMT_A8}},
        {D3DFMT_R3G3B2,
         {D3DFMT_R3G3B2, D3DFMT_X4R4G4B4, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_R8G8B8,
          D3DFMT_X8R8G8B8}},
        {D3DFMT_A8R3G3B2,
         {D3DFMT_A8R3G3B2, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A2B10G10R10,
          D3DFMT_A1R5G5B5}},
        {D3DFMT_X4R4G4B4,
         {D3DFMT_X4R4G4B4, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_R8G8B8, D3DFMT_X8R8G8B8,
          D3DFMT_R3G3B2}},
        {D3DFMT_A2B10G10R10,
         {D3DFMT_A2B10G10R10, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5}},
        {D3DFMT_G16R16, {D3DFMT_G16R16, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8}},
        {D3DFMT_A8P8, {D3DFMT_A8P8, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5}},
        {D3DFMT_P8,
         {D3DFMT_P8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}},
        {D3DFMT_L8, {D3DFMT_L8}},
        {D3DFMT_A8L8, {D3DFMT_A8L8, D3DFMT_A4L4}},
        {D3DFMT_A4L4, {D3DFMT_A4L4, D3DFMT_A8L8}},
        {D3DFMT_V8U8, {D3DFMT_V8U8, D3DFMT_V16U16, D3DFMT_Q8W8V8U8}},
        {D3DFMT_Q8W8V8U8, {D3DFMT_Q8W8V8U8}},
        {D3DFMT_V16U16, {D3DFMT_V16U16, D3DFMT_V8U8, D3DFMT_Q8W8V8U8}},
        {D3DFMT_L6V5U5, {D3DFMT_L6V5U5, D3DFMT_X8L8V8U8}},
        {D3DFMT_X8L8V8U8, {D3DFMT_X8L8V8U8, D3DFMT_L6V5U5}},
        {D3DFMT_A2W10V10U10, {D3DFMT_A2W10V10U10}},
        {D3DFMT_UYVY, {D3DFMT_UYVY}},
        {D3DFMT_YUY2, {D3DFMT_YUY2}},
        {D3DFMT_DXT1,
         {D3DFMT_DXT1, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8, D3DFMT_X1R5G5B5,
          D3DFMT_X8R8G8B8}},
        {D3DFMT_DXT2,
         {D3DFMT_DXT2, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_X1R5G5B5, D3DFMT_X8R8G8B8}},
        {D3DFMT_DXT3,
         {D3DFMT_DXT3, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_X1R5G5B5, D3DFMT_X8R8G8B8}},
        {D3DFMT_DXT4,
         {D3DFMT_DXT4, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_X1R5G5B5, D3DFMT_X8R8G8B8}},
        {D3DFMT_DXT5,
         {D3DFMT_DXT5, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_X1R5G5B5, D3DFMT_X8R8G8B8}},
    };
    return table;
}

// Vertex and index data have no replacement: the entry is either the same format or
// D3DFMT_UNKNOWN.
const std::vector<Candidates>& buffer_candidates() {
    static const std::vector<Candidates> table = {
        {D3DFMT_VERTEXDATA, {D3DFMT_VERTEXDATA}},
        {D3DFMT_INDEX16, {D3DFMT_INDEX16}},
        {D3DFMT_INDEX32, {D3DFMT_INDEX32}},
    };
    return table;
}

// D15S1, D24S8 and D24X4S4 replace only one another, so a request with stencil bits never ends up
// without them. D32, D16 and D24X8 may end up with a stencil format. D16_LOCKABLE stands alone,
// because the other formats here cannot be locked.
const std::vector<Candidates>& depth_candidates() {
    static const std::vector<Candidates> table = {
        {D3DFMT_D16_LOCKABLE, {D3DFMT_D16_LOCKABLE}},
        {D3DFMT_D32,
         {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D16, D3DFMT_D15S1}},
        {D3DFMT_D15S1, {D3DFMT_D15S1, D3DFMT_D24X4S4, D3DFMT_D24S8}},
        {D3DFMT_D24S8, {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1}},
        {D3DFMT_D16,
         {D3DFMT_D16, D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1}},
        {D3DFMT_D24X8,
         {D3DFMT_D24X8, D3DFMT_D32, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D16, D3DFMT_D15S1}},
        {D3DFMT_D24X4S4, {D3DFMT_D24X4S4, D3DFMT_D24S8, D3DFMT_D15S1}},
    };
    return table;
}

} // namespace

// Fills one table per pair of resource type and usage by asking the device about each candidate
// until one is accepted. The answers depend on adapter, kind and format, so these must be set
// first. A repeated call overwrites every entry it visits.
void BackBufferCaps::update_pel_equs() {
    struct Table {
        D3DRESOURCETYPE type;
        DWORD usage;
    };
    // The position of a row is the table number that equivalent takes, so reordering rows changes
    // what callers get. Rows and equ_table_count must grow together: a larger count alone would
    // compile and add zeroed rows.
    static constexpr Table kTables[equ_table_count] = {
        {D3DRTYPE_TEXTURE, 0},
        {D3DRTYPE_TEXTURE, D3DUSAGE_RENDERTARGET},
        {D3DRTYPE_TEXTURE, D3DUSAGE_DEPTHSTENCIL},
        {D3DRTYPE_CUBETEXTURE, 0},
        {D3DRTYPE_CUBETEXTURE, D3DUSAGE_RENDERTARGET},
        {D3DRTYPE_CUBETEXTURE, D3DUSAGE_DEPTHSTENCIL},
        {D3DRTYPE_VOLUMETEXTURE, 0},
    };
    for (int i = 0; i < equ_table_count; ++i) {
        const Table& t = kTables[i];
        const bool depth = t.usage == D3DUSAGE_DEPTHSTENCIL;
        auto fill = [&](const std::vector<Candidates>& lists) {
            for (const Candidates& c : lists) {
                D3DFORMAT& entry = pel_equs[i][c.requested];
                // Reset first, so that a format without an accepted candidate reads as
                // D3DFMT_UNKNOWN and keeps no answer from an earlier call.
                entry = D3DFMT_UNKNOWN;
                for (D3DFORMAT f : c.list) {
                    // If the device refuses R8G8B8 but accepts X8R8G8B8, a request for R8G8B8
                    // stores X8R8G8B8 and the two 16-bit candidates are not asked about.
                    if (check_device_format(adapter, kind, format, t.usage, t.type, f)) {
                        entry = f;
                        break;
                    }
                }
            }
        };
        // Colour formats go into the five tables without depth usage and depth formats into the
        // other two, numbers 2 and 5. Buffer formats go into all seven.
        if (!depth)
            fill(colour_candidates());
        fill(buffer_candidates());
        if (depth)
            fill(depth_candidates());
    }
}

// The table number must lie from 0 to equ_table_count - 1: 0 to 2 are plain, render-target and
// depth textures, 3 to 5 the same for cube textures, and 6 volume textures. Call update_pel_equs
// first, and expect D3DFMT_UNKNOWN for a listed format the device cannot replace.
D3DFORMAT BackBufferCaps::equivalent(int table, D3DFORMAT format) {
    return pel_equs[table][format];
}

} // namespace tavik::g::d3d
