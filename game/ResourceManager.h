// The game's shared XML data documents, each loaded through the pak layer at
// its first request and kept for the run. (The game's image and font cache
// joins them here.)
#pragma once

namespace tavik::wendle::xml {
class PugiXmlNodeReader;
}

namespace tavik::quorvanel {

// "xml/locations/items.xml": weapons, wells, farm upgrades and water.
wendle::xml::PugiXmlNodeReader& location_items();
// "xml/locations/skills.xml": skills and experience levels.
wendle::xml::PugiXmlNodeReader& location_skills();

} // namespace tavik::quorvanel
