/*
 * Keeps a texture's pixels in a lockable copy and moves them to the texture the card draws from.
 * Creation sets up the copy, lock_level and generate_mip_levels give access to it, and bind makes
 * the video texture if there is none, then uploads while modified_ is set. For a managed or
 * system-memory texture both pointers name one object. A new default-pool texture starts with
 * modified_ false, so writers must mark it through set_modified or generate_mip_levels before the
 * bind that should show their pixels.
 */
#include "g/d3d/Texture.h"

#include <cstring>

#include "g/d3d/d3d.h"
#include "g/d3d/Device.h"
#include "g/d3d/ExcD3d.h"
#include "g/d3d/Surface.h"

namespace tavik::g::d3d {

namespace {
bool is_dxt(D3DFORMAT f) {
    return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 ||
           f == D3DFMT_DXT5;
}
} // namespace

Texture::Texture(Device* device) : BaseTexture(device) {}

Texture::~Texture() { free_textures(); }

void Texture::create(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t levels,
                     D3DPOOL pool, DWORD usage, int mip_mode, const Palette* palette) {
    device_->adjust_texture_size(width, height);
    const D3DFORMAT used = device_->texture_format(format, usage);
    create_exact(width, height, used, levels, pool, usage, mip_mode, palette);
}

void Texture::create_exact(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t levels,
                           D3DPOOL pool, DWORD usage, int mip_mode, const Palette* palette) {
    free_textures();
    usage_ = usage;
    mip_mode_ = mip_mode;
    level_count_ = levels;
    pool_ = pool;
    width_ = width;
    height_ = height;
    format_ = format;
    system_copy_ = nullptr;
    modified_ = false;
    if (pool == D3DPOOL_MANAGED || pool == D3DPOOL_SYSTEMMEM) {
        IDirect3DTexture9* t =
            device_->create_direct3d_texture(width, height, format, levels, usage, pool);
        object_ = t;
        // object_ and system_copy_ each hold a reference to the one texture, since free_textures
        // releases both pointers.
        t->AddRef();
        system_copy_ = t;
    } else if (!(usage & D3DUSAGE_DEPTHSTENCIL)) {
        // Usage 0, because the usage flags apply to the video texture that restore makes later.
        system_copy_ = device_->create_direct3d_texture(width, height, format, levels, 0,
                                                        D3DPOOL_SYSTEMMEM);
    }
    // Levels 0 asks for a full chain, so the real count is read back: 256x256 gives 9. Without a
    // copy the count is 1.
    level_count_ = system_copy_ ? system_copy_->GetLevelCount() : 1;
    if (format == D3DFMT_P8 && palette && palette->count() > 0) {
        palette_ = *palette;
        // Entries past the palette's colours are white words.
        PALETTEENTRY table[256];
        std::memset(table, 0xFF, sizeof table);
        for (uint32_t i = 0; i < palette_.count() && i < 256; ++i) {
            uint8_t c[4];
            palette_.get_color(i, c);
            std::memcpy(&table[i], c, 4);
        }
        palette_slot_ = device_->pal_add(table);
        has_palette_slot_ = true;
        // The assignment takes a copy of the palette, as every surface will.
        pel_fmt_ = PelFmt(pel_fmt_of(format), &palette_);
    } else {
        pel_fmt_ = PelFmt(pel_fmt_of(format));
    }
}

std::unique_ptr<Surface> Texture::lock_level(uint32_t level) {
    // A default-pool depth texture has no lockable copy.
    if (!system_copy_)
        check_res(D3DERR_INVALIDCALL);
    IDirect3DSurface9* s = nullptr;
    check_res(system_copy_->GetSurfaceLevel(level, &s));
    return std::make_unique<Surface>(s, &pel_fmt_);
}

void Texture::generate_mip_levels() {
    // A count of 1 also covers a texture without a system copy, so lock_level(0) below cannot
    // raise for that reason.
    if (level_count_ < 2 || is_dxt(format_))
        return;
    std::unique_ptr<Surface> source = lock_level(0);
    int32_t w = int32_t(width_), h = int32_t(height_);
    for (uint32_t i = 1; i < level_count_; ++i) {
        // Each level is scaled from the one before it, and a side stops at 1: 8x2 gives 4x1, 2x1,
        // 1x1.
        if (w > 1)
            w /= 2;
        if (h > 1)
            h /= 2;
        std::unique_ptr<Surface> target = lock_level(i);
        target->assign_scaled(*source, w, h, mip_mode_);
        source = std::move(target);
    }
    source.reset();
    modified_ = true;
    system_copy_->AddDirtyRect(nullptr);
}

void Texture::upload() {
    if (!system_copy_ || !modified_)
        return;
    modified_ = false;
    // UpdateTexture copies only dirty regions, so the whole texture is marked first.
    system_copy_->AddDirtyRect(nullptr);
    if (system_copy_ != video_texture())
        check_res(device_->get_device()->UpdateTexture(system_copy_, video_texture()));
}

void Texture::free_textures() {
    if (object_) {
        object_->Release();
        object_ = nullptr;
    }
    if (system_copy_) {
        system_copy_->Release();
        system_copy_ = nullptr;
    }
    if (has_palette_slot_) {
        device_->pal_release(palette_slot_);
        has_palette_slot_ = false;
    }
}

void Texture::restore() {
    if (pool_ == D3DPOOL_MANAGED || object_)
        return;
    object_ = device_->create_direct3d_texture(width_, height_, format_, level_count_, usage_,
                                               pool_);
    upload();
}

void Texture::release() {
    if (pool_ != D3DPOOL_DEFAULT)
        return;
    if (object_) {
        object_->Release();
        object_ = nullptr;
    }
    // The system copy survives, and the flag makes the next restore fill the new video texture
    // from it.
    modified_ = true;
}

void Texture::bind(uint32_t stage) {
    // Comes first because the upload and the comparison below need a video texture. The later
    // upload does nothing if restore has already cleared the flag.
    restore();
    if (format_ == D3DFMT_P8)
        device_->set_current_texture_palette(palette_slot_);
    upload();
    if (device_->texture(stage) != video_texture())
        device_->set_texture(stage, video_texture());
}

int32_t Texture::get_memory_size() {
    // Null for a default-pool texture before its first bind and after release.
    IDirect3DTexture9* t = video_texture();
    if (!t)
        return 0;
    int32_t total = 0;
    const DWORD levels = t->GetLevelCount();
    for (DWORD i = 0; i < levels; ++i) {
        D3DSURFACE_DESC desc{};
        const HRESULT hr = t->GetLevelDesc(i, &desc);
        check_res(hr);
        // A lost device describes nothing; the level counts as empty.
        if (hr < 0)
            continue;
        // A 4x4 texture in A8R8G8B8 with three levels adds 64 + 16 + 4 = 84 bytes.
        total += int32_t(n_bytes(desc.Format) * desc.Width * desc.Height);
    }
    return total;
}

} // namespace tavik::g::d3d
