// The game's location documents: "xml/locations/" + location + ".xml"
// read through the pak layer, once per location name, and kept for the run.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace tavik::wendle::xml {
class PugiXmlNodeReader;
}

namespace tavik::quorvanel {

// The document of a location (empty when the file is missing).
std::shared_ptr<wendle::xml::PugiXmlNodeReader> location_data(const std::string& location);
// The documents every location shares, each loaded at its first request and
// kept until cleared. "xml/locations/items.xml": weapons, wells, farm
// upgrades and water.
std::shared_ptr<wendle::xml::PugiXmlNodeReader> location_items();
// "xml/locations/skills.xml": skills and experience levels.
std::shared_ptr<wendle::xml::PugiXmlNodeReader> location_skills();
// Forgets every document, the shared ones too.
void clear_location_data();

} // namespace tavik::quorvanel

namespace tavik::quorvanel {

// The integers of a location attribute separated by white space, read up to
// the first text that is no integer ("700 60 5" gives 700, 60, 5).
std::vector<int> parse_integers(const char* text);
// A single integer as wcstol reads it: leading blanks, a sign, digits; 0
// when there are none.
int parse_integer(const char* text);

} // namespace tavik::quorvanel
