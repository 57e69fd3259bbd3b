// The layer's XML parser: the framework parser under the layer's own type,
// used by the layer's XML node reader.
#pragma once
#include "velk/resources/XMLParser.h"

namespace tavik::wendle::xml {

class VelkXMLParser : public Velk::XMLParser {
public:
    VelkXMLParser();
    ~VelkXMLParser() override;
};

} // namespace tavik::wendle::xml
