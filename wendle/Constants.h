// Names the layer's source files share: the property names of the compound
// types, the property value type names, and (from the property manager
// registry) the ids of the two global property managers.
#pragma once
#include "wendle/properties/PropertyManagerSelecter.h"

namespace tavik::wendle {

// Property names of the visual property holders.
inline constexpr const char* kColorProperty = "color";
inline constexpr const char* kPositionProperty = "position";
inline constexpr const char* kDimensionsProperty = "dimensions";
inline constexpr const char* kOffsetProperty = "offset";

// Property value type names.
inline constexpr const char* kStringType = "string";
inline constexpr const char* kBoolType = "bool";
inline constexpr const char* kIntegerType = "integer";
inline constexpr const char* kFloatType = "float";

} // namespace tavik::wendle
