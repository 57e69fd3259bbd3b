/*
 * Extends the framework parser with a one-line error summary that joins its line number and its
 * message in UTF-8.
 */
#include "wendle/xml/VelkXMLParser.h"

#include "platform/text/text.h"

namespace tavik::wendle::xml {

VelkXMLParser::VelkXMLParser() = default;
VelkXMLParser::~VelkXMLParser() = default;

std::string VelkXMLParser::error_text() const {
    return "line " + std::to_string(GetLineNumber()) + ": " +
           platform::wide_to_utf8(GetErrorMessage());
}

} // namespace tavik::wendle::xml
