/*
 * Keeps parsed XML documents and system fonts in function-local maps, so each is built on the
 * first request and found by its exact key afterwards.
 */
#include "wendle/gui/skin/DocumentCache.h"

#include <map>

#include "velk/app/VelkAppBase.h"
#include "velk/text/SysFont.h"
#include "wendle/xml/XmlNodeReader.h"

namespace tavik::wendle {
namespace {

using FontsBySize = std::map<int, std::shared_ptr<Velk::Font>>;

// Shared by sys_font and clear_sys_font_cache. As a local static the map exists from the first
// call on, whatever order other statics start in.
std::map<std::string, FontsBySize>& sys_font_cache() {
    static std::map<std::string, FontsBySize> cache;
    return cache;
}

} // namespace

xml::XmlNodeReader* cached_xml_document(const std::string& file) {
    static std::map<std::string, std::unique_ptr<xml::XmlNodeReader>> documents;
    // The subscript adds a null entry for a new name; the reference stays valid because std::map
    // nodes do not move.
    std::unique_ptr<xml::XmlNodeReader>& reader = documents[file];
    if (!reader)
        reader = std::make_unique<xml::XmlNodeReader>(file);
    return reader.get();
}

std::shared_ptr<Velk::Font> sys_font(const std::string& face_name, int point_size) {
    std::shared_ptr<Velk::Font>& font = sys_font_cache()[face_name][point_size];
    if (!font)
        font = std::make_shared<Velk::SysFont>(Velk::gVelkApp, face_name, point_size, 0, false,
                                               false, false);
    return font;
}

void clear_sys_font_cache() {
    sys_font_cache().clear();
}

} // namespace tavik::wendle
