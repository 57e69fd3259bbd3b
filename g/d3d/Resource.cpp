/*
 * Ties registration to lifetime: the constructor adds the resource to its device and the
 * destructor removes it, so the device must outlive it.
 */
#include "g/d3d/Resource.h"

#include "g/d3d/Device.h"

namespace tavik::g::d3d {

Resource::Resource(Device* device) : device_(device) {
    if (device_) {
        device_->add_resource(this);
        on_attach();
    }
}

Resource::~Resource() {
    if (device_)
        device_->remove_resource(this);
}

ResourceD3D::~ResourceD3D() {
    if (object_)
        object_->Release();
}

} // namespace tavik::g::d3d
