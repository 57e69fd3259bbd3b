// A 2D texture of a device: a video texture plus, for the default pool, a
// lockable system-memory copy from which the video texture is filled. A
// default-pool texture takes video memory only from its first `bind` until
// the next device reset, and is re-made and re-filled at the bind after it.
// Managed and system-memory textures hold one Direct3D texture that is both
// bound and locked.
#pragma once
#include <memory>

#include "g/d3d/Resource.h"
#include "g/formats/PelFmt.h"

namespace tavik::g::d3d {

class Surface;

class Texture : public BaseTexture {
public:
    explicit Texture(Device* device);
    ~Texture() override;

    // Creates with the device's size adjustment and format substitution.
    // `levels` 0 asks for a full chain; `palette` may be null.
    void create(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t levels, D3DPOOL pool,
                DWORD usage, int mip_mode, const Palette* palette);
    // Creates with exactly this size and format.
    void create_exact(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t levels,
                      D3DPOOL pool, DWORD usage, int mip_mode, const Palette* palette);
    // A surface over one level of the system copy; raises ExcD3d
    // (D3DERR_INVALIDCALL) when there is none.
    std::unique_ptr<Surface> lock_level(uint32_t level);
    // Fills levels 1 and above from level 0.
    void generate_mip_levels();
    // Copies a modified system copy into the video texture.
    void upload();
    void free_textures();

    void restore() override;
    void release() override;
    void bind(uint32_t stage) override;
    int32_t get_memory_size() override;

    IDirect3DTexture9* video_texture() const { return static_cast<IDirect3DTexture9*>(object_); }
    IDirect3DTexture9* system_copy() const { return system_copy_; }
    uint32_t level_count() const { return level_count_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    const PelFmt& pel_fmt() const { return pel_fmt_; }
    D3DFORMAT format() const { return format_; }
    D3DPOOL pool() const { return pool_; }
    DWORD usage() const { return usage_; }
    bool modified() const { return modified_; }
    void set_modified() { modified_ = true; }

private:
    IDirect3DTexture9* system_copy_ = nullptr;
    uint32_t palette_slot_ = 0;
    bool has_palette_slot_ = false;
    uint32_t level_count_ = 0;
    uint32_t width_ = 0, height_ = 0;
    PelFmt pel_fmt_;
    D3DFORMAT format_ = D3DFMT_UNKNOWN;
    Palette palette_;
    D3DPOOL pool_ = D3DPOOL_SYSTEMMEM;
    DWORD usage_ = 0;
    int mip_mode_ = 0;
    bool modified_ = false;
};

} // namespace tavik::g::d3d
