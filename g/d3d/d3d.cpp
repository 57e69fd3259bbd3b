/*
 * Records what each adapter can do and picks a device mode from that record. init makes the
 * Direct3D object and runs enum_modes, which goes down from adapter to device kind to back-buffer
 * format and stores the formats Direct3D accepts. DeviceMode::create then reads the record alone,
 * walking the device kinds in stored order until check_device accepts one. The enumeration and
 * check_device_format use d3d_p without a test, so init must come first; exit drops the record and
 * the object together. Progress goes through d3d_log.
 */
#include "g/d3d/d3d.h"

#include <cstdarg>
#include <cstdio>

#include "g/formats/Pel.h"
#include "t/Exception.h"
#include "t/Log.h"
#include "t/Raise.h"

namespace tavik::g::d3d {

IDirect3D9* d3d_p = nullptr;

namespace {

// A function-local static exists from its first use, so a creation function can be set before this
// file's globals are initialised. While it is empty, init falls back to Direct3DCreate9.
CreateFunction& create_function() {
    static CreateFunction f;
    return f;
}

// The device log: its own file, an unnamed information channel.
struct D3dLog {
    explicit D3dLog(const std::string& name)
        : stream(&buffer, name, LogFileBuf::kModeWrite | LogFileBuf::kModeTruncate),
          logger(&stream, "", kLogInfo) {}
    // The order matters: the stream takes a pointer to the buffer and the logger one to the
    // stream, and members are built in declaration order and destroyed in reverse.
    LogFileBuf buffer;
    LogStream stream;
    Logger logger;
};

// The first log call opens the file and truncates it, so each run starts a fresh log.
std::unique_ptr<D3dLog>& d3d_log_holder() {
    static std::unique_ptr<D3dLog> log = std::make_unique<D3dLog>("d3d.log");
    return log;
}

constexpr D3DFORMAT kModeFormats[] = {D3DFMT_X8R8G8B8,    D3DFMT_A8R8G8B8, D3DFMT_A2R10G10B10,
                                      D3DFMT_X1R5G5B5,    D3DFMT_A1R5G5B5, D3DFMT_R5G6B5};
constexpr D3DFORMAT kBackBufferFormats[] = {
    D3DFMT_R8G8B8,   D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5,
    D3DFMT_X4R4G4B4, D3DFMT_R3G3B2,   D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4,
    D3DFMT_A8R3G3B2, D3DFMT_A2B10G10R10, D3DFMT_A1R5G5B5};
constexpr D3DFORMAT kDepthFormats[] = {D3DFMT_D32,     D3DFMT_D24X8, D3DFMT_D24S8,
                                       D3DFMT_D24X4S4, D3DFMT_D16,   D3DFMT_D15S1};

// Full-screen format table: row = format preference; a row ends at UNKNOWN.
constexpr D3DFORMAT kFormatTable[4][4] = {
    {D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_R8G8B8, D3DFMT_X8R8G8B8},
    {D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5},
    {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5},
    {D3DFMT_X8R8G8B8, D3DFMT_R8G8B8},
};

// Depth table: [depth class - 1][stencil row]; a row ends at UNKNOWN.
constexpr D3DFORMAT kDepthTable[2][6][6] = {
    {
        {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32, D3DFMT_D15S1, D3DFMT_D24X4S4, D3DFMT_D24S8},
        {D3DFMT_D15S1, D3DFMT_D24X4S4, D3DFMT_D24S8},
        {D3DFMT_D15S1, D3DFMT_D24S8, D3DFMT_D24X4S4},
        {D3DFMT_D24S8},
        {D3DFMT_D24X4S4, D3DFMT_D24S8},
        {D3DFMT_D15S1, D3DFMT_D24X4S4, D3DFMT_D24S8},
    },
    {
        {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D16, D3DFMT_D15S1},
        {D3DFMT_D24X4S4, D3DFMT_D24S8, D3DFMT_D15S1},
        {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1},
        {D3DFMT_D24S8},
        {D3DFMT_D24X4S4, D3DFMT_D24S8},
        {D3DFMT_D24X4S4, D3DFMT_D24S8, D3DFMT_D15S1},
    },
};

std::shared_ptr<BackBufferCaps> enum_back_buffer(uint32_t a, DeviceKind k, D3DFORMAT f) {
    auto b = std::make_shared<BackBufferCaps>();
    b->format = f;
    b->adapter = a;
    b->kind = k;
    d3d_log("enumerating depth buffers...");
    for (D3DFORMAT d : kDepthFormats) {
        // A depth format must work with this adapter format and also pair with a render target of
        // the same format; passing one check does not imply the other.
        if (check_device_format(a, k, f, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, d) &&
            d3d_p->CheckDepthStencilMatch(a, dev_type_of(k), f, f, d) == D3D_OK) {
            d3d_log("found valid depth buffer format %s", format_name(d));
            b->depth_formats.push_back(d);
        }
    }
    d3d_log("enumerating multisampling types...");
    // Tries 0 and then 2 to 15. Type 1 is D3DMULTISAMPLE_NONMASKABLE, which names no sample count,
    // so it is stepped over and check_device can take the largest type as the most samples.
    for (D3DMULTISAMPLE_TYPE t = 0; t <= 15; t = t == 0 ? 2 : t + 1) {
        if (d3d_p->CheckDeviceMultiSampleType(a, dev_type_of(k), f, 0, t, nullptr) ==
            D3D_OK) {
            d3d_log("found valid multisampling type %d", int(t));
            b->multisample_types.push_back(t);
        }
    }
    return b;
}

std::shared_ptr<DeviceCaps> enum_device(uint32_t a, DeviceKind k) {
    auto c = std::make_shared<DeviceCaps>();
    c->kind = k;
    d3d_log("calling d3d_p->GetDeviceCaps()...");
    d3d_p->GetDeviceCaps(a, dev_type_of(k), &c->caps);
    D3DCAPS9& caps = c->caps;
    // All three HAL kinds query the same D3DDEVTYPE_HAL and so get the same caps. For software
    // vertex processing the hardware vertex abilities are taken out, so that a reader of this
    // record does not count on them.
    if (k == HAL_SOFTWARE_VP && (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)) {
        caps.DevCaps &= ~D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        caps.VertexProcessingCaps = 0;
        caps.MaxActiveLights = 0;
        caps.MaxUserClipPlanes = 0;
        caps.MaxVertexBlendMatrices = 0;
        caps.MaxVertexBlendMatrixIndex = 0;
    }
    d3d_log("Texture caps:");
    d3d_log((caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) ? " +cube_map" : " -cube_map");
    d3d_log((caps.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP) ? " +volume_map" : " -volume_map");
    d3d_log("enumerating back buffers...");
    for (D3DFORMAT f : kBackBufferFormats) {
        if (d3d_p->CheckDeviceType(a, dev_type_of(k), f, f, 0) == D3D_OK) {
            d3d_log("found valid backbuffer format %s", format_name(f));
            d3d_log("--- examining backbuffer capabilities...");
            c->back_buffers.push_back(enum_back_buffer(a, k, f));
        }
    }
    return c;
}

void enum_adapter(AdapterCaps& caps, uint32_t i) {
    caps.ordinal = i;
    d3d_log("calling d3d_p->GetAdapterIdentifier()...");
    d3d_p->GetAdapterIdentifier(i, 0, &caps.identifier);
    const D3DADAPTER_IDENTIFIER9& id = caps.identifier;
    d3d_log("Adapter Description = %s", id.Description);
    d3d_log("Adapter DeviceId = %d", int(id.DeviceId));
    d3d_log("Driver = %s", id.Driver);
    d3d_log("Driver Version = 0x0%08X", unsigned(uint64_t(id.DriverVersion) & 0xFFFFFFFFu));
    d3d_p->GetAdapterDisplayMode(i, &caps.display_mode);
    d3d_log("calling d3d_p->GetAdapterModeCount()...");
    for (D3DFORMAT f : kModeFormats) {
        const UINT count = d3d_p->GetAdapterModeCount(i, f);
        d3d_log("found %d adapter modes...", int(count));
        for (UINT j = 0; j < count; ++j) {
            D3DDISPLAYMODE m{};
            d3d_p->EnumAdapterModes(i, f, j, &m);
            auto mode = std::make_shared<AdapterMode>(
                AdapterMode{m.Width, m.Height, m.RefreshRate, m.Format});
            d3d_log("mode %d: %dx%dx%s@%d", int(j), int(m.Width), int(m.Height),
                    format_name(m.Format), int(m.RefreshRate));
            caps.modes.push_back(std::move(mode));
        }
    }
    d3d_log("-- examining REF device...");
    // Each push_front puts a kind ahead of the earlier ones, and DeviceMode::create takes the
    // first that fits. A full run leaves mixed, hardware, software, REF.
    caps.devices.push_front(enum_device(i, REF));
    d3d_log("-- examining HAL_SOFTWARE_VP device...");
    auto software = enum_device(i, HAL_SOFTWARE_VP);
    // Without a usable HAL back-buffer format no HAL kind is recorded, and REF stays alone in the
    // list.
    if (software->back_buffers.empty())
        return;
    caps.devices.push_front(software);
    d3d_log("-- examining HAL_HARDWARE_VP device...");
    auto hardware = enum_device(i, HAL_HARDWARE_VP);
    // Tested on the hardware kind because enum_device clears this flag in the software record.
    // Without it the list ends as software, REF.
    if (!(hardware->caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
        return;
    caps.devices.push_front(hardware);
    d3d_log("-- examining HAL_MIXED_VP device...");
    caps.devices.push_front(enum_device(i, HAL_MIXED_VP));
}

// The refresh rate is left out: one size and format can be listed several times, once per rate.
bool has_mode(const AdapterCaps& a, uint32_t w, uint32_t h, D3DFORMAT f) {
    for (const auto& m : a.modes)
        if (m->width == w && m->height == h && m->format == f)
            return true;
    return false;
}

} // namespace

// The list owns the records, so a pointer from find_adapter or the find methods holds only until
// the list is cleared.
std::list<std::unique_ptr<AdapterCaps>>& adapters() {
    static std::list<std::unique_ptr<AdapterCaps>> list;
    return list;
}

AdapterCaps* find_adapter(uint32_t ordinal) {
    for (auto& a : adapters())
        if (a->ordinal == ordinal)
            return a.get();
    return nullptr;
}

BackBufferCaps* DeviceCaps::find(D3DFORMAT format) const {
    for (const auto& b : back_buffers)
        if (b->format == format)
            return b.get();
    return nullptr;
}

DeviceCaps* AdapterCaps::find(DeviceKind kind) const {
    for (const auto& d : devices)
        if (d->kind == kind)
            return d.get();
    return nullptr;
}

void set_create_function(CreateFunction create) { create_function() = std::move(create); }

void init() {
    // A repeated init drops the old object and its records, so adapters are not listed twice.
    if (d3d_p)
        exit();
    d3d_log("--- begin d3d::init() ---");
    d3d_log("calling Direct3DCreate9()...");
    const CreateFunction& create = create_function();
    d3d_p = create ? create(D3D_SDK_VERSION) : Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d_p) {
        adapters().clear();
        // raise leaves by an exception, which matters here because enum_modes would call through
        // the null pointer.
        raise(SourceLocation{"src/d3d/d3d", 0, "tavik::g::d3d::init"},
              Exception("d3d::init. Direct3DCreate9 failed."));
    }
    enum_modes();
    d3d_log("--- end d3d::init() ---");
}

void exit() {
    d3d_log("--- begin d3d::exit() ---");
    d3d_log("deleting adapter capabilities structures...");
    adapters().clear();
    d3d_log("calling d3d_p->Release()...");
    // Running exit twice, or before init, finds null here and releases nothing.
    if (d3d_p) {
        d3d_p->Release();
        d3d_p = nullptr;
    }
    d3d_log("--- end d3d::exit() ---");
}

void enum_modes() {
    d3d_log("calling d3d_p->GetAdapterCount()...");
    const UINT n = d3d_p->GetAdapterCount();
    d3d_log("found %d adapters", int(n));
    // The object stays in d3d_p when this raises; exit, or the next init, releases it.
    if (n == 0)
        raise(SourceLocation{"src/d3d/d3d", 39, "tavik::g::d3d::enum_modes"},
              Exception("d3d::init. No one adapters can be found."));
    d3d_log("geting adapters capabilities...");
    for (UINT i = 0; i < n; ++i) {
        d3d_log("- examining adapter %d...", int(i));
        auto caps = std::make_unique<AdapterCaps>();
        enum_adapter(*caps, i);
        // Adds to whatever the list holds, so it must start empty; a second call alone would list
        // each adapter again.
        adapters().push_front(std::move(caps));
    }
}

// ----------------------------------------------------------------- device mode

void DeviceMode::create(const DeviceModeRequest& r) {
    static constexpr const char* kFunction = "tavik::g::d3d::DeviceMode::create";
    d3d_log("--- begin DeviceMode::create() ---");
    d3d_log("askable adapter is %d", int(r.adapter));
    d3d_log("searching for ascable adapter...");
    const AdapterCaps* a = find_adapter(r.adapter);
    if (!a)
        raise(SourceLocation{"src/d3d/DeviceMode", 75, kFunction},
              Exception("d3d::DeviceMode::create. Invalid adapter number."));
    d3d_log("ascable adapter was found");
    d3d_log("- searching for best valid device...");
    for (const auto& c : a->devices) {
        d3d_log("checking next device...");
        // check_device writes into this mode as it tests, so a rejected kind can leave fields
        // behind. An accepted kind has written its own format, size and depth over them; after the
        // final raise they must not be relied on.
        if (check_device(r, *a, *c)) {
            kind = c->kind;
            pure_device = r.pure_device_wanted && (c->caps.DevCaps & D3DDEVCAPS_PUREDEVICE);
            d3d_log("valid device was founded");
            d3d_log("--- end DeviceMode::create() ---");
            return;
        }
        d3d_log("invalid device. skipping...");
    }
    raise(SourceLocation{"src/d3d/DeviceMode", 107, kFunction},
          Exception("d3d::DeviceMode::create. No one valid Direct3D devices can be found."));
}

bool DeviceMode::check_device(const DeviceModeRequest& r, const AdapterCaps& a,
                              const DeviceCaps& c) {
    d3d_log("checking device type...");
    // 0 accepts any kind and so cannot stand for REF, whose enum value is also 0; REF is asked for
    // with 4. Values 1 to 3 match DeviceKind, and anything larger than 4 fits no kind.
    if (r.kind_wanted >= 1 && r.kind_wanted <= 3) {
        if (c.kind != r.kind_wanted)
            return false;
    } else if (r.kind_wanted == 4) {
        if (c.kind != REF)
            return false;
    } else if (r.kind_wanted != 0) {
        return false;
    }
    d3d_log("device type (%d) valid", int(c.kind));
    window = r.window;

    d3d_log("searching for valid adapter pixel format...");
    D3DFORMAT chosen = D3DFMT_UNKNOWN;
    // A format counts when the device kind can draw to it and the adapter has a mode of exactly
    // that size in it.
    auto valid = [&](D3DFORMAT f, uint32_t w, uint32_t h) {
        return c.find(f) && has_mode(a, w, h, f);
    };
    if (!r.full_screen) {
        d3d_log("running in windowed mode...");
        d3d_log("checking adapter mode...");
        // A window shares the desktop's display mode, so the desktop format and size are checked,
        // not the requested size.
        const D3DDISPLAYMODE& desk = a.display_mode;
        if (valid(desk.Format, desk.Width, desk.Height))
            chosen = desk.Format;
    } else {
        d3d_log("running in fullscreen mode...");
        d3d_log("enumerating pixel formats...");
        if (r.format_preference < 4) {
            for (D3DFORMAT f : kFormatTable[r.format_preference]) {
                // Short rows are filled with zeros, and D3DFMT_UNKNOWN is 0. Preference 2 tries
                // R5G6B5, then X1R5G5B5, then stops at the third cell; a full row ends with the
                // array.
                if (f == D3DFMT_UNKNOWN)
                    break;
                if (valid(f, r.width, r.height)) {
                    chosen = f;
                    break;
                }
            }
        }
    }
    if (chosen == D3DFMT_UNKNOWN)
        return false;
    format = chosen;

    d3d_log("selected pixel format is %s", format_name(format));
    d3d_log("searching for valid adapter mode...");
    width = r.width;
    height = r.height;
    if (!r.full_screen || r.refresh_policy == 0) {
        // 0 leaves the rate to Direct3D, and a windowed mode must use it.
        refresh_rate = 0;
    } else if (r.refresh_policy == 1) {
        // Takes the fastest listed rate for the chosen size and format: 60, 75 and 85 give 85.
        refresh_rate = 0;
        for (const auto& m : a.modes)
            if (m->width == width && m->height == height && m->format == format)
                refresh_rate = std::max(refresh_rate, m->refresh_rate);
    }
    d3d_log("selected adapter mode is %dx%dx%s@%d", int(width), int(height), format_name(format),
            int(refresh_rate));
    full_screen = r.full_screen;
    back_buffer_count = r.back_buffer_count;

    d3d_log("getting capabilities for selected pixel format");
    // The find cannot give null, because valid has already found this format for this kind.
    const BackBufferCaps& b = *c.find(format);

    d3d_log("searching for valid multisampling type...");
    d3d_log("enumerating multisampling types...");
    multisample_type = 0;
    // With types 0, 2 and 4 listed this picks 4; without a request it stays 0, no multisampling.
    if (r.multisampling == 1)
        for (D3DMULTISAMPLE_TYPE t : b.multisample_types)
            multisample_type = std::max(multisample_type, t);
    d3d_log("selected multisampling type is %d", int(multisample_type));

    d3d_log("searching for valid depth buffer format...");
    d3d_log("enumerating depth buffer formats...");
    depth_format = D3DFMT_UNKNOWN;
    if (r.depth_class != 0) {
        if (r.depth_class <= 2 && r.stencil_row < 6) {
            // The first table entry that the device lists wins. For class 2, row 0 with only D16
            // and D24S8 listed, D32 and D24X8 are passed over and D24S8 is taken.
            for (D3DFORMAT d : kDepthTable[r.depth_class - 1][r.stencil_row]) {
                if (d == D3DFMT_UNKNOWN)
                    break;
                bool listed = false;
                for (D3DFORMAT l : b.depth_formats)
                    listed = listed || l == d;
                if (listed) {
                    depth_format = d;
                    break;
                }
            }
        }
        // A wanted depth buffer is a hard condition: no match, or a class or row outside the
        // table, rejects the kind and create moves on to the next.
        if (depth_format == D3DFMT_UNKNOWN)
            return false;
    }
    d3d_log("selected depth buffer type is %s", format_name(depth_format));
    lockable_back_buffer = r.lockable_back_buffer;
    return true;
}

// ----------------------------------------------------------------- log

void d3d_log(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs without its terminator, so 1023 still fits
    // and 1024 does not. A negative result is a formatting error.
    const char* line = n < 0 || n >= int(sizeof text) ? "too long message" : text;
    if (LogEntry e = d3d_logger().open_entry(0))
        *e.stream() << line << std::endl;
}

// The reference ends with its log: redirect_d3d_log_for_tests destroys the logger it replaces.
Logger& d3d_logger() { return d3d_log_holder()->logger; }

void redirect_d3d_log_for_tests(const std::string& path) {
    d3d_log_holder() = std::make_unique<D3dLog>(path);
}

// ----------------------------------------------------------------- formats

const char* format_name(D3DFORMAT format) {
    switch (format) {
// #f turns the argument into text, so one list gives both the case label and the name.
#define QV_FORMAT_NAME(f)                                                                          \
    case D3DFMT_##f:                                                                               \
        return "D3DFMT_" #f;
        QV_FORMAT_NAME(UNKNOWN)
        QV_FORMAT_NAME(R8G8B8)
        QV_FORMAT_NAME(A8R8G8B8)
        QV_FORMAT_NAME(X8R8G8B8)
        QV_FORMAT_NAME(R5G6B5)
        QV_FORMAT_NAME(X1R5G5B5)
        QV_FORMAT_NAME(A1R5G5B5)
        QV_FORMAT_NAME(A4R4G4B4)
        QV_FORMAT_NAME(R3G3B2)
        QV_FORMAT_NAME(A8R3G3B2)
        QV_FORMAT_NAME(X4R4G4B4)
        QV_FORMAT_NAME(A2B10G10R10)
        QV_FORMAT_NAME(A8B8G8R8)
        QV_FORMAT_NAME(X8B8G8R8)
        QV_FORMAT_NAME(G16R16)
        QV_FORMAT_NAME(A2R10G10B10)
        QV_FORMAT_NAME(A16B16G16R16)
        QV_FORMAT_NAME(A8P8)
        QV_FORMAT_NAME(A8L8)
        QV_FORMAT_NAME(A4L4)
        QV_FORMAT_NAME(V8U8)
        QV_FORMAT_NAME(L6V5U5)
        QV_FORMAT_NAME(X8L8V8U8)
        QV_FORMAT_NAME(Q8W8V8U8)
        QV_FORMAT_NAME(V16U16)
        QV_FORMAT_NAME(A2W10V10U10)
        QV_FORMAT_NAME(UYVY)
        QV_FORMAT_NAME(R8G8_B8G8)
        QV_FORMAT_NAME(YUY2)
        QV_FORMAT_NAME(G8R8_G8B8)
        QV_FORMAT_NAME(DXT1)
        QV_FORMAT_NAME(DXT2)
        QV_FORMAT_NAME(DXT3)
        QV_FORMAT_NAME(DXT4)
        QV_FORMAT_NAME(DXT5)
        QV_FORMAT_NAME(D16_LOCKABLE)
        QV_FORMAT_NAME(D32)
        QV_FORMAT_NAME(D15S1)
        QV_FORMAT_NAME(D24S8)
        QV_FORMAT_NAME(D24X8)
        QV_FORMAT_NAME(D24X4S4)
        QV_FORMAT_NAME(D16)
        QV_FORMAT_NAME(D32F_LOCKABLE)
        QV_FORMAT_NAME(D24FS8)
        QV_FORMAT_NAME(L16)
        QV_FORMAT_NAME(VERTEXDATA)
        QV_FORMAT_NAME(INDEX16)
        QV_FORMAT_NAME(INDEX32)
        QV_FORMAT_NAME(Q16W16V16U16)
        QV_FORMAT_NAME(MULTI2_ARGB8)
        QV_FORMAT_NAME(R16F)
        QV_FORMAT_NAME(G16R16F)
        QV_FORMAT_NAME(A16B16G16R16F)
        QV_FORMAT_NAME(R32F)
        QV_FORMAT_NAME(G32R32F)
        QV_FORMAT_NAME(A32B32G32R32F)
        QV_FORMAT_NAME(CxV8U8)
#undef QV_FORMAT_NAME
    case D3DFMT_A8:
        // This name and the next two end in a blank, so the macro cannot make them; text
        // comparisons must allow for it.
        return "D3DFMT_A8 ";
    case D3DFMT_P8:
        return "D3DFMT_P8 ";
    case D3DFMT_L8:
        return "D3DFMT_L8 ";
    }
    // Being static, the buffer outlives the call, but two unknown formats in one log line would
    // both show the later-written number.
    static char text[16];
    std::snprintf(text, sizeof text, "%u", unsigned(format));
    return text;
}

uint32_t n_bytes(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_G16R16:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_A2W10V10U10:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_INDEX32:
        return 4;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8P8:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D16:
    case D3DFMT_INDEX16:
        return 2;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A4L4:
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return 1;
    default:
        // Formats outside the list raise, for example A2R10G10B10 or R32F, and
        // Texture::get_memory_size passes that on to its caller.
        raise(SourceLocation{"src/d3d/d3d", 216, "tavik::g::d3d::n_bytes"},
              Exception("d3d::n_bytes(unknown format)"));
    }
}

int pel_fmt_of(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_R8G8B8:
        return pel_rgb888;
    case D3DFMT_X8R8G8B8:
        return pel_rgbx8888;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return pel_rgba8888;
    case D3DFMT_R5G6B5:
        return pel_rgb565;
    case D3DFMT_X1R5G5B5:
        return pel_rgbx5551;
    case D3DFMT_A1R5G5B5:
    // DXT1 carries at most one alpha bit, hence the layout with a single one; the other DXT
    // formats map to eight.
    case D3DFMT_DXT1:
        return pel_rgba5551;
    case D3DFMT_X4R4G4B4:
        return pel_rgbx4444;
    case D3DFMT_A4R4G4B4:
        return pel_rgba4444;
    case D3DFMT_P8:
        return pel_index8;
    default:
        return 0;
    }
}

D3DDEVTYPE dev_type_of(DeviceKind kind) {
    // The hardware kinds differ in vertex processing, which is not part of the device type; every
    // other value gives the reference device.
    return kind >= 1 && kind <= 3 ? D3DDEVTYPE_HAL : D3DDEVTYPE_REF;
}

bool check_device_format(uint32_t adapter, DeviceKind kind, D3DFORMAT adapter_format, DWORD usage,
                         D3DRESOURCETYPE type, D3DFORMAT format) {
    // Only D3D_OK counts as yes, so another success code such as D3DOK_NOAUTOGEN is a no.
    return d3d_p->CheckDeviceFormat(adapter, dev_type_of(kind), adapter_format, usage, type,
                                    format) == D3D_OK;
}

} // namespace tavik::g::d3d
