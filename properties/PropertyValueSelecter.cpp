/*
 * Defines the virtual destructor through which choosers of every kind are destroyed.
 */
#include "properties/PropertyValueSelecter.h"

namespace tavik::properties {

PropertyValueSelecter::~PropertyValueSelecter() = default;

} // namespace tavik::properties
