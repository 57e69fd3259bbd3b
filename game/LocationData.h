// The game's shared location documents: "xml/locations/" + location + ".xml"
// read through the pak layer, once per location name, and kept for the run.
#pragma once
#include <memory>
#include <string>

namespace tavik::wendle::xml {
class PugiXmlNodeReader;
}

namespace tavik::quorvanel {

// The document of a location (empty when the file is missing).
std::shared_ptr<wendle::xml::PugiXmlNodeReader> location_data(const std::string& location);
// Forgets every document (at shutdown).
void clear_location_data();

} // namespace tavik::quorvanel
