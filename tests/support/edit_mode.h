// Edit mode for tests: a registered overlay that is shown or hidden. The
// overlay needs the process's application (its widget manager).
#pragma once
#include "wendle/prop_wnd/WendleVisualHoldersManager.h"

namespace qv_test {

class EditMode {
public:
    EditMode() { tavik::wendle::set_visual_holders_manager(&overlay_); }
    ~EditMode() {
        overlay_.hide();
        tavik::wendle::set_visual_holders_manager(nullptr);
    }
    EditMode(const EditMode&) = delete;
    EditMode& operator=(const EditMode&) = delete;

    void set(bool on) { on ? overlay_.show() : overlay_.hide(); }
    tavik::wendle::WendleVisualHoldersManager& overlay() { return overlay_; }

private:
    tavik::wendle::WendleVisualHoldersManager overlay_;
};

} // namespace qv_test
