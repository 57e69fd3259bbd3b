// System fonts by face, size and style, for controls whose skin names a
// "sys(face, size)" font. No cache yet: every call makes a new font, and
// clearing the cache does nothing.
#pragma once
#include <memory>
#include <string>

namespace Velk {
class Font;
}

namespace tavik::wendle {

std::shared_ptr<Velk::Font> sys_font(const std::string& face, int point_size, bool bold = false,
                                     bool italic = false, bool underline = false);
void clear_sys_font_cache();

} // namespace tavik::wendle
