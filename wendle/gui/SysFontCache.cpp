/*
 * Makes a system font tied to the global application object; a caller that wants to reuse one must
 * keep the pointer.
 */
#include "wendle/gui/SysFontCache.h"

#include "velk/SysFont.h"
#include "velk/VelkAppBase.h"

namespace tavik::wendle {

std::shared_ptr<Velk::Font> sys_font(const std::string& face, int point_size, bool bold, bool italic,
                                     bool underline) {
    return std::make_shared<Velk::SysFont>(Velk::gVelkApp, face, point_size, 0, bold, italic, underline);
}

void clear_sys_font_cache() {}

} // namespace tavik::wendle
