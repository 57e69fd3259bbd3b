#include "velk/ImageLinkCache.h"

namespace Velk {

// The link loader that fills the cache is not part of the program yet, so no
// image holds a use that would need releasing.
void ImageLinkCache::Release(Image*) {}
void ImageLinkCache::Clear() {}

} // namespace Velk
