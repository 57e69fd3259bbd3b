// The single owner of the program's Direct3D device. It creates the device
// from a DeviceMode, keeps a copy of every render, texture-stage and sampler
// state, texture and stream source it sends (so the renderer sends only
// changes and a new or reset device gets the whole state back), hands out
// the shared dynamic vertex buffers, keeps the palette table and the
// registry of resources that must let go of video memory before a reset,
// and recovers from device loss in `present`.
//
// Every Direct3D call's result goes through check_res: a failure raises
// ExcD3d before the matching cache entry is written, while the two
// lost-device results pass. Main thread only; no locks.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "g/d3d/d3d.h"

namespace tavik::g::d3d {

class Font;
class Resource;
class Surface;
class VertexBuffer;
class ShadersDictionary;
class ShadersProcessor;

class Device {
public:
    static constexpr uint32_t kRenderStates = 256;
    static constexpr uint32_t kStages = 8;
    static constexpr uint32_t kStageStates = 48;
    static constexpr uint32_t kSamplerStates = 16;
    static constexpr uint32_t kStreams = 16;
    static constexpr uint32_t kPaletteSlots = 16384;
    // Reset attempts of one restore before it leaves the device lost.
    static constexpr int kResetAttempts = 20;

    struct StreamSource {
        IDirect3DVertexBuffer9* buffer = nullptr;
        uint32_t stride = 0;
        uint32_t offset = 0;
    };

    // Counters of the current frame; begin_scene sets them to 0.
    struct Statistics {
        uint32_t triangles = 0;
        uint32_t render_state_sends = 0;
        uint32_t texture_stage_state_sends = 0;
        uint32_t sampler_state_sends = 0;
        uint32_t draw_calls = 0;
    };

    Device();
    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // ------------------------------------------------------------ life cycle
    // Creates the Direct3D device (a windowed mode gets the desktop format
    // and refresh rate 0 written back), sends every cached state and makes
    // the debug font.
    void create(DeviceMode& mode);
    // Releases everything; safe when nothing was created.
    void free();
    IDirect3DDevice9* get_device() const { return m_device_p; }

    // ------------------------------------------------------------ drawing
    void begin_scene();
    void end_scene();
    void clear(uint32_t count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, DWORD stencil,
               float z);
    void draw_primitive(D3DPRIMITIVETYPE type, uint32_t start_vertex, uint32_t count);
    void draw_primitive_up(D3DPRIMITIVETYPE type, uint32_t count, const void* data,
                           uint32_t stride);
    void set_viewport(const D3DVIEWPORT9& viewport);
    void get_viewport(D3DVIEWPORT9& viewport);
    void set_scissor_rect(const RECT& rect);
    void set_transform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX& matrix);
    void set_vertex_shader(IDirect3DVertexShader9* shader, DWORD version);
    void set_pixel_shader(IDirect3DPixelShader9* shader, DWORD tag);
    void set_fvf(DWORD fvf);
    void set_render_target(IDirect3DSurface9* color, IDirect3DSurface9* depth);
    void set_render_target(Surface* color, Surface* depth);
    std::shared_ptr<Surface> get_render_target(DWORD index);
    std::shared_ptr<Surface> get_depth_stencil_surface();

    // ------------------------------------------------------------ resources
    IDirect3DTexture9* create_direct3d_texture(uint32_t width, uint32_t height, D3DFORMAT format,
                                               uint32_t levels, DWORD usage, D3DPOOL pool);
    IDirect3DVertexBuffer9* create_vertex_buffer(uint32_t length, DWORD usage, DWORD fvf,
                                                 D3DPOOL pool);
    // Fits a texture size to the device's limits.
    void adjust_texture_size(uint32_t& width, uint32_t& height) const;
    // The format to create in place of the wanted one for this usage.
    D3DFORMAT texture_format(D3DFORMAT wanted, DWORD usage);
    void add_resource(Resource* resource);
    void remove_resource(Resource* resource);
    void set_free_video_mem_callback(std::function<void()> callback);
    DWORD hw_vertex_shader_version() const;
    std::shared_ptr<VertexBuffer> get_dynamic_vertex_buffer(DWORD fvf, uint32_t stride,
                                                            uint32_t count, DWORD usage);

    // ------------------------------------------------------------ palettes
    // The lowest free slot, filled with the 256 entries.
    uint32_t pal_add(const PALETTEENTRY* entries);
    void pal_release(uint32_t slot);
    void set_palette_entries(uint32_t slot, const PALETTEENTRY* entries);
    void set_current_texture_palette(uint32_t slot);

    // ------------------------------------------------------------ state caches
    void set_render_state(D3DRENDERSTATETYPE type, DWORD value);
    void set_texture_stage_state(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    void set_sampler_state(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
    void set_texture(DWORD stage, IDirect3DBaseTexture9* texture);
    void set_stream_source(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t stride,
                           uint32_t offset);
    // Sends only when the record differs from the cache.
    void change_stream_source(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t stride,
                              uint32_t offset);
    void update_render_state_vals();
    void update_texture_stage_state_vals();
    void update_texture_vals();
    void reapply_all_states();

    DWORD render_state(D3DRENDERSTATETYPE type) const { return render_states_[type]; }
    DWORD texture_stage_state(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const {
        return stage_states_[stage][type];
    }
    DWORD sampler_state(DWORD sampler, D3DSAMPLERSTATETYPE type) const {
        return sampler_states_[sampler][type];
    }
    IDirect3DBaseTexture9* texture(DWORD stage) const { return textures_[stage]; }
    const StreamSource& stream_source(uint32_t stream) const { return streams_[stream]; }
    DWORD fvf() const { return fvf_; }
    const RECT& scissor_rect() const { return scissor_; }

    // ------------------------------------------------------------ loss
    // Presents the frame and restores a lost device; false when the device
    // must be made again.
    // A dirty region (an RGNDATA of rectangles) shows only those parts.
    bool present(const RECT* source = nullptr, const RECT* dest = nullptr,
                 HWND window_override = nullptr, const RGNDATA* dirty_region = nullptr);
    bool restore();
    void free_all_video_mem();

    // ------------------------------------------------------------ reading
    const Statistics& statistics() const { return stats_; }
    const D3DCAPS9* device_caps() const { return device_caps_ ? &device_caps_->caps : nullptr; }
    const std::vector<std::shared_ptr<VertexBuffer>>& dynamic_vertex_buffers() const {
        return data_->dynamic_vertex_buffers;
    }
    const std::list<Resource*>& resources() const { return data_->resources; }
    const Font* font() const { return font_.get(); }
    const ShadersDictionary& shaders_dictionary() const { return *shaders_; }
    const D3DPRESENT_PARAMETERS& present_parameters() const { return params_; }

private:
    struct Data {
        std::list<Resource*> resources;
        std::vector<std::shared_ptr<VertexBuffer>> vertex_buffers;
        std::vector<std::shared_ptr<VertexBuffer>> index_buffers;
        std::vector<std::shared_ptr<VertexBuffer>> dynamic_vertex_buffers;
        std::vector<std::shared_ptr<VertexBuffer>> dynamic_index_buffers;
        std::vector<bool> palette_marks;
        // No slot below it is free.
        uint32_t palette_free_from = 0;
        std::vector<std::unique_ptr<std::array<PALETTEENTRY, 256>>> palette_blocks;
        std::function<void()> free_video_mem;
    };

    void set_initial_states();
    void count_draw(D3DPRIMITIVETYPE type, uint32_t count);
    uint32_t max_stages() const;
    uint32_t max_streams() const;

    Statistics stats_;
    std::unique_ptr<Data> data_;
    IDirect3DDevice9* m_device_p = nullptr;
    D3DPRESENT_PARAMETERS params_{};
    HWND focus_window_ = nullptr;
    DeviceKind kind_ = HAL_SOFTWARE_VP;
    AdapterCaps* adapter_ = nullptr;
    DeviceCaps* device_caps_ = nullptr;
    BackBufferCaps* back_buffer_caps_ = nullptr;

    std::array<DWORD, kRenderStates> render_states_{};
    std::array<std::array<DWORD, kStageStates>, kStages> stage_states_{};
    std::array<std::array<DWORD, kSamplerStates>, kStages> sampler_states_{};
    std::array<IDirect3DBaseTexture9*, kStages> textures_{};
    std::array<StreamSource, kStreams> streams_{};

    std::unique_ptr<Font> font_;
    IDirect3DVertexShader9* vertex_shader_ = nullptr;
    IDirect3DPixelShader9* pixel_shader_ = nullptr;
    DWORD vertex_shader_version_ = 0;
    DWORD pixel_shader_tag_ = 0;
    DWORD fvf_ = 0;
    RECT scissor_{0, 0, 0, 0};
    std::unique_ptr<ShadersDictionary> shaders_;
    std::shared_ptr<ShadersProcessor> shaders_processor_;
};

} // namespace tavik::g::d3d
