#include "wendle/xml/VelkXMLParser.h"

namespace tavik::wendle::xml {

VelkXMLParser::VelkXMLParser() = default;
VelkXMLParser::~VelkXMLParser() = default;

} // namespace tavik::wendle::xml
