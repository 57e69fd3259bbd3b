// The process-wide Direct3D object and what is known about the adapters
// before a device exists: identities, display modes, device kinds with their
// back-buffer, depth and multisampling support, and the choice of a device
// mode from a request. Also the small format utilities of the device layer
// and its progress log, "d3d.log" beside the executable.
//
// Main thread only: the object, the adapter list and format_name's text
// buffer are unguarded process-wide state.
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace tavik {
class Logger;
}

namespace tavik::g::d3d {

// How a device draws: the reference rasteriser or hardware rasterisation
// with software, mixed or hardware vertex processing.
enum DeviceKind : uint32_t {
    REF = 0,
    HAL_SOFTWARE_VP = 1,
    HAL_MIXED_VP = 2,
    HAL_HARDWARE_VP = 3,
};

// One display mode (the layout of D3DDISPLAYMODE).
struct AdapterMode {
    uint32_t width = 0, height = 0, refresh_rate = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
};

// The texture-format equivalence tables: requested format -> format used.
enum PelEquTable : int {
    equ_texture = 0,
    equ_texture_target,
    equ_texture_depth,
    equ_cube,
    equ_cube_target,
    equ_cube_depth,
    equ_volume,
    equ_table_count
};

// What a device kind offers for one back-buffer format.
struct BackBufferCaps {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    std::vector<D3DMULTISAMPLE_TYPE> multisample_types;
    std::vector<D3DFORMAT> depth_formats;
    std::map<uint32_t, D3DFORMAT> pel_equs[equ_table_count];
    uint32_t adapter = 0;
    DeviceKind kind = REF;

    // Fills the equivalence tables from the device's format checks.
    void update_pel_equs();
    // The table's entry for a format; an absent entry is made as UNKNOWN.
    D3DFORMAT equivalent(int table, D3DFORMAT format);
};

struct DeviceCaps {
    DeviceKind kind = REF;
    D3DCAPS9 caps{};
    std::vector<std::shared_ptr<BackBufferCaps>> back_buffers;

    BackBufferCaps* find(D3DFORMAT format) const;
};

struct AdapterCaps {
    uint32_t ordinal = 0;
    D3DADAPTER_IDENTIFIER9 identifier{};
    std::vector<std::shared_ptr<AdapterMode>> modes;
    // Best kind first.
    std::list<std::shared_ptr<DeviceCaps>> devices;
    D3DDISPLAYMODE display_mode{};

    DeviceCaps* find(DeviceKind kind) const;
};

// The Direct3D object, or null before init and after exit.
extern IDirect3D9* d3d_p;
// Every adapter, the last enumerated first.
std::list<std::unique_ptr<AdapterCaps>>& adapters();
AdapterCaps* find_adapter(uint32_t ordinal);

// The creation function init calls (Direct3DCreate9 unless replaced; an
// empty function puts Direct3DCreate9 back).
using CreateFunction = std::function<IDirect3D9*(UINT sdk_version)>;
void set_create_function(CreateFunction create);

// Runs exit when needed, creates the object and enumerates the adapters.
// Raises when no object can be made (leaving none and an empty list) or no
// adapter is found.
void init();
// Deletes the adapter record and releases the object.
void exit();
void enum_modes();

// What the renderer asks for.
struct DeviceModeRequest {
    HWND window = nullptr;
    uint32_t adapter = 0;
    uint32_t width = 640;
    uint32_t height = 480;
    uint32_t format_preference = 2;
    uint32_t refresh_policy = 0;
    uint32_t full_screen = 1;
    uint32_t kind_wanted = 0;
    uint32_t back_buffer_count = 2;
    uint32_t lockable_back_buffer = 0;
    uint32_t multisampling = 0;
    uint32_t depth_class = 2;
    uint32_t stencil_row = 0;
    bool pure_device_wanted = false;
};

// A concrete device mode, filled by create and handed to the device.
struct DeviceMode {
    HWND window = nullptr;
    uint32_t adapter = 0;
    uint32_t width = 640;
    uint32_t height = 480;
    uint32_t refresh_rate = 0;
    D3DFORMAT format = D3DFMT_R5G6B5;
    uint32_t full_screen = 1;
    DeviceKind kind = HAL_SOFTWARE_VP;
    uint32_t back_buffer_count = 2;
    uint32_t lockable_back_buffer = 0;
    D3DMULTISAMPLE_TYPE multisample_type = 0;
    D3DFORMAT depth_format = D3DFMT_UNKNOWN;
    uint32_t multithreaded = 0;
    bool pure_device = false;

    // Walks the adapter record for the best device kind that fits; raises
    // when the adapter is unknown or no kind fits.
    void create(const DeviceModeRequest& request);

private:
    bool check_device(const DeviceModeRequest& r, const AdapterCaps& a, const DeviceCaps& c);
};

// One info line of "d3d.log" (printf-style; "too long message" when the text
// needs 1024 bytes or more).
void d3d_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The device layer's logger (unnamed information channel on "d3d.log").
Logger& d3d_logger();
// Test seam: the next entries of the device log go to a fresh file of that
// name (an absolute path).
void redirect_d3d_log_for_tests(const std::string& path);

// "D3DFMT_..." for a Direct3D 9 format; other values as decimal text in a
// shared buffer that the next such call overwrites.
const char* format_name(D3DFORMAT format);
// Bytes per pixel; raises for a format without a size.
uint32_t n_bytes(D3DFORMAT format);
// The pixel-format id of a format (0 when it has none).
int pel_fmt_of(D3DFORMAT format);
D3DDEVTYPE dev_type_of(DeviceKind kind);
bool check_device_format(uint32_t adapter, DeviceKind kind, D3DFORMAT adapter_format, DWORD usage,
                         D3DRESOURCETYPE type, D3DFORMAT format);

} // namespace tavik::g::d3d
