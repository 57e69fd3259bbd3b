#include "game/ResourceManager.h"

#include "wendle/PugiXmlNodeReader.h"

namespace tavik::quorvanel {
namespace {

constexpr const char* kDataFolder = "xml";

} // namespace

wendle::xml::PugiXmlNodeReader& location_items() {
    static wendle::xml::PugiXmlNodeReader reader(std::string(kDataFolder) + "/locations/items.xml");
    return reader;
}

wendle::xml::PugiXmlNodeReader& location_skills() {
    static wendle::xml::PugiXmlNodeReader reader(std::string(kDataFolder) +
                                                 "/locations/skills.xml");
    return reader;
}

} // namespace tavik::quorvanel
