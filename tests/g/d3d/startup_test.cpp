#include "d3d_fixture.h"

#include "t/Exception.h"

using namespace tavik::g::d3d;
using d3d_test::D3dTest;

namespace {

std::string raise_text(const std::function<void()>& f) {
    try {
        f();
    } catch (const tavik::Exception& e) {
        return e.what();
    }
    return "(nothing raised)";
}

std::vector<DeviceKind> kinds(const AdapterCaps& a) {
    std::vector<DeviceKind> out;
    for (const auto& d : a.devices)
        out.push_back(d->kind);
    return out;
}

} // namespace

TEST_F(D3dTest, StartUpLogsTheSoftwareAdapter) {
    init();
    const std::vector<std::string> lines = d3d_lines();
    EXPECT_TRUE(in_order(lines, {"--- begin d3d::init() ---", "found 1 adapters",
                                 "found 2 adapter modes...", "mode 0: 1024x768xD3DFMT_X8R8G8B8@60",
                                 "mode 1: 800x600xD3DFMT_X8R8G8B8@60", "found 0 adapter modes...",
                                 "found 0 adapter modes...", "found 0 adapter modes...",
                                 "found 0 adapter modes...", "found 0 adapter modes...",
                                 "found valid backbuffer format D3DFMT_X8R8G8B8",
                                 "-- examining HAL_HARDWARE_VP device...",
                                 "--- end d3d::init() ---"}))
        << read_file(dir_ + "/d3d.log");
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("MIXED"), std::string::npos) << line;

    ASSERT_EQ(adapters().size(), 1u);
    const AdapterCaps& a = *adapters().front();
    EXPECT_EQ(kinds(a), (std::vector<DeviceKind>{HAL_SOFTWARE_VP, REF}));
    const BackBufferCaps* b = a.find(HAL_SOFTWARE_VP)->find(D3DFMT_X8R8G8B8);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->depth_formats.empty());
    EXPECT_EQ(b->multisample_types, std::vector<D3DMULTISAMPLE_TYPE>{0});

    // A second init rebuilds the one record.
    init();
    EXPECT_EQ(adapters().size(), 1u);
}

TEST_F(D3dTest, RendererRequestGetsTheSoftwareKind) {
    init();
    for (bool windowed : {true, false}) {
        SCOPED_TRACE(windowed ? "windowed" : "full screen");
        DeviceMode m;
        m.refresh_rate = 99;
        DeviceModeRequest r = request(windowed);
        r.refresh_policy = 0;
        m.create(r);
        EXPECT_EQ(m.format, D3DFMT_X8R8G8B8);
        EXPECT_EQ(m.kind, HAL_SOFTWARE_VP);
        EXPECT_EQ(m.refresh_rate, 0u);
        EXPECT_EQ(m.depth_format, D3DFMT_UNKNOWN);
        EXPECT_EQ(m.width, 800u);
        EXPECT_EQ(m.window, window());
    }
}

TEST_F(D3dTest, RequestsThatNoDeviceFits) {
    init();
    struct Case {
        const char* name;
        std::function<void(DeviceModeRequest&)> change;
        const char* text;
    };
    const char* kNoDevice = "d3d::DeviceMode::create. No one valid Direct3D devices can be found.";
    const Case cases[] = {
        {"full screen size without a mode", [](DeviceModeRequest& r) { r.width = 640, r.height = 480; },
         kNoDevice},
        {"16-bit row only", [](DeviceModeRequest& r) { r.format_preference = 2; }, kNoDevice},
        {"depth buffer wanted", [](DeviceModeRequest& r) { r.depth_class = 1; }, kNoDevice},
        {"hardware kind only", [](DeviceModeRequest& r) { r.kind_wanted = 3; }, kNoDevice},
        {"unknown adapter", [](DeviceModeRequest& r) { r.adapter = 1; },
         "d3d::DeviceMode::create. Invalid adapter number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceModeRequest r = request(false);
        c.change(r);
        DeviceMode m;
        EXPECT_EQ(raise_text([&] { m.create(r); }), c.text);
    }
    // Only the reference kind is asked for: it is the one that fits.
    DeviceModeRequest r = request(false);
    r.kind_wanted = 4;
    DeviceMode m;
    m.create(r);
    EXPECT_EQ(m.kind, REF);
}

TEST_F(D3dTest, HardwareTransformAndHighestRefreshRate) {
    options_.hardware_tnl = true;
    options_.extra_modes = {{800, 600, 85, D3DFMT_X8R8G8B8}, {800, 600, 75, D3DFMT_X8R8G8B8}};
    init();
    EXPECT_EQ(kinds(*adapters().front()),
              (std::vector<DeviceKind>{HAL_MIXED_VP, HAL_HARDWARE_VP, HAL_SOFTWARE_VP, REF}));
    // The software kind keeps no hardware vertex processing.
    EXPECT_FALSE(adapters().front()->find(HAL_SOFTWARE_VP)->caps.DevCaps &
                 D3DDEVCAPS_HWTRANSFORMANDLIGHT);

    DeviceModeRequest r = request(false);
    r.refresh_policy = 1;
    DeviceMode m;
    m.create(r);
    EXPECT_EQ(m.kind, HAL_MIXED_VP);
    EXPECT_EQ(m.refresh_rate, 85u);
    // Policy 2 keeps the rate the mode held; a new mode holds 0.
    r.refresh_policy = 2;
    DeviceMode fresh;
    fresh.create(r);
    EXPECT_EQ(fresh.refresh_rate, 0u);
}

TEST_F(D3dTest, NoDirect3DObject) {
    init();
    set_create_function([](UINT) -> IDirect3D9* { return nullptr; });
    EXPECT_EQ(raise_text([] { init(); }), "d3d::init. Direct3DCreate9 failed.");
    EXPECT_EQ(d3d_p, nullptr);
    EXPECT_TRUE(adapters().empty());
    EXPECT_NE(main_log().find("src/d3d/d3d(0) : tavik::g::d3d::init : "), std::string::npos)
        << main_log();
}

TEST_F(D3dTest, FormatNamesSizesAndPixelFormats) {
    EXPECT_STREQ(format_name(D3DFMT_A8), "D3DFMT_A8 ");
    EXPECT_STREQ(format_name(D3DFMT_P8), "D3DFMT_P8 ");
    EXPECT_STREQ(format_name(D3DFMT_X8R8G8B8), "D3DFMT_X8R8G8B8");
    EXPECT_STREQ(format_name(D3DFMT_DXT3), "D3DFMT_DXT3");
    EXPECT_STREQ(format_name(D3DFMT_CxV8U8), "D3DFMT_CxV8U8");
    EXPECT_STREQ(format_name(D3DFORMAT(999)), "999");

    struct Case {
        D3DFORMAT format;
        uint32_t bytes;
        int pel;
    };
    const Case cases[] = {
        {D3DFMT_R8G8B8, 3, 1},   {D3DFMT_X8R8G8B8, 4, 2}, {D3DFMT_DXT4, 1, 3},
        {D3DFMT_R5G6B5, 2, 4},   {D3DFMT_X1R5G5B5, 2, 5}, {D3DFMT_DXT1, 1, 6},
        {D3DFMT_X4R4G4B4, 2, 7}, {D3DFMT_A4R4G4B4, 2, 8}, {D3DFMT_P8, 1, 9},
        {D3DFMT_D24S8, 4, 0},    {D3DFMT_A8L8, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(format_name(c.format));
        EXPECT_EQ(n_bytes(c.format), c.bytes);
        EXPECT_EQ(pel_fmt_of(c.format), c.pel);
    }
    EXPECT_EQ(raise_text([] { n_bytes(D3DFMT_UNKNOWN); }), "d3d::n_bytes(unknown format)");
    EXPECT_EQ(dev_type_of(REF), D3DDEVTYPE_REF);
    EXPECT_EQ(dev_type_of(HAL_MIXED_VP), D3DDEVTYPE_HAL);
    EXPECT_EQ(dev_type_of(DeviceKind(7)), D3DDEVTYPE_REF);
}

TEST_F(D3dTest, OverlongLogLine) {
    d3d_log("%s", std::string(1023, 'x').c_str());
    d3d_log("%s", std::string(1024, 'y').c_str());
    const std::vector<std::string> lines = d3d_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(1023, 'x'));
    EXPECT_EQ(lines[1], "too long message");
}
