// Process-wide caches of the layer: every XML file a table layout reads,
// parsed once and kept for the rest of the process (a changed file is not
// seen again), and one shared system font per face name and point size,
// kept until the layer's application empties the cache. Main thread only.
#pragma once
#include <memory>
#include <string>

namespace Velk {
class Font;
}

namespace tavik::wendle {

namespace xml {
class XmlNodeReader;
}

// The parsed file, read on the first request for the name as given; a file
// that cannot be read gives a reader without nodes. The cache owns it.
xml::XmlNodeReader* cached_xml_document(const std::string& file);

// The system font of the face at the size (no bold, italic or underline),
// the same object for the same pair until the cache is emptied.
std::shared_ptr<Velk::Font> sys_font(const std::string& face_name, int point_size);
// Empties the font cache; fonts still shared elsewhere live on.
void clear_sys_font_cache();

} // namespace tavik::wendle
