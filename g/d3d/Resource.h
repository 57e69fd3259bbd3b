// Device resources: objects that hold Direct3D objects for one device and
// survive a reset. A resource registers with its device when it is made;
// before a reset the device calls `release` on every registered resource,
// and each one re-creates what it dropped in `restore`, which it runs itself
// the next time it is used.
#pragma once
#include <cstdint>

#include "platform/d3d9/d3d9.h"

namespace tavik::g::d3d {

class Device;

class Resource {
public:
    // With a device: registered with it, then `on_attach`.
    explicit Resource(Device* device);
    virtual ~Resource();
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    // Re-creates what `release` dropped.
    virtual void restore() {}
    // Drops the Direct3D objects that do not survive a reset.
    virtual void release() {}
    virtual void on_attach() {}

    Device* device() const { return device_; }

protected:
    Device* device_;
};

// A resource holding one counted reference to a Direct3D object, released
// by the destructor.
class ResourceD3D : public Resource {
public:
    using Resource::Resource;
    ~ResourceD3D() override;

protected:
    IUnknown* object_ = nullptr;
};

class BaseTexture : public ResourceD3D {
public:
    using ResourceD3D::ResourceD3D;
    // Makes the texture the current texture of a stage.
    virtual void bind(uint32_t stage) = 0;
    // Bytes of video memory held.
    virtual int32_t get_memory_size() { return 0; }
};

} // namespace tavik::g::d3d
