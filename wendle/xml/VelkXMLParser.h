// The layer's XML parser: the framework parser under the layer's own type,
// used by the layer's XML node reader.
#pragma once
#include <string>

#include "velk/resources/XMLParser.h"

namespace tavik::wendle::xml {

class VelkXMLParser : public Velk::XMLParser {
public:
    VelkXMLParser();
    ~VelkXMLParser() override;

    // "line N: message" of the error that ended the reading, for the log.
    std::string error_text() const;
};

} // namespace tavik::wendle::xml
