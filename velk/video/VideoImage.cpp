/*
 * Gives a new video image its starting alpha flags, both off.
 */
#include "velk/video/VideoImage.h"

namespace Velk {

VideoImage::VideoImage() {
    SetAlphaFlags(false, false);
}

} // namespace Velk
