// The property editor's value selecters (the pickers it opens for a value).
// None exist until the property tools come: clearing them does nothing.
#pragma once

namespace tavik::wendle {

// Releases the process-wide value selecters; the application calls it as it
// closes.
inline void clear_property_value_selecters() {}

} // namespace tavik::wendle
