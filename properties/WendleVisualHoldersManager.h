// The developer's overlay that shows and edits the property holders of the
// controls on screen. The overlay itself comes with the property tools:
// until then it is never shown, and the application only installs it as the
// process-wide overlay when "app/@use_visual_property_holders" asks for it.
#pragma once

namespace tavik::wendle {

class WendleVisualHoldersManager {
public:
    bool is_shown() const { return false; }
    void show() {}
    void hide() {}
};

// The installed overlay, or null. Not owned.
void set_visual_holders_manager(WendleVisualHoldersManager* manager);
WendleVisualHoldersManager* visual_holders_manager();

} // namespace tavik::wendle
