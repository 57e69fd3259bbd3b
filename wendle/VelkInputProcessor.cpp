/*
 * Translates each framework callback into an event built on the stack, which lives only for the
 * dispatch, so receivers must not keep it. The events point to the one shared input state, where
 * positions are stored before the dispatch and key changes after it. Mouse and touch movement both
 * go through move.
 */
#include "wendle/VelkInputProcessor.h"

#include "wendle/Events.h"
#include "wendle/prop_wnd/WendleVisualHoldersManager.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::wendle {

VelkInputProcessor::~VelkInputProcessor() = default;

// The old position is read before it is overwritten, as the event carries the difference: from
// (10, 10) to (13, 8) gives (3, -2).
void VelkInputProcessor::move(int x, int y, int pointer_id) {
    const math::Point2<int> old = input_.position();
    input_.set_position({x, y});
    PositionEvent event(&input_, {x - old.x, y - old.y}, pointer_id);
    screens_->dispatch(event);
}

void VelkInputProcessor::MouseMove(int x, int y) {
    // Returning before the position is stored means that the first move after edit mode reports
    // the whole distance since the last stored position.
    if (visual_holders_edit_mode())
        return;
    move(x, y, -1);
    screens_->track_mouse_move(x, y);
}

// The coordinates are ignored: receivers see the position stored by the last move or touch.
void VelkInputProcessor::MouseDown(int, int, int clickCode) {
    if (visual_holders_edit_mode())
        return;
    switch (clickCode) {
    case 1:
    case 2: {
        SelectPressEvent event(&input_, clickCode == 2, -1);
        screens_->dispatch(event);
        break;
    }
    case 3: {
        MiddlePressEvent event(&input_, false);
        screens_->dispatch(event);
        break;
    }
    case -1:
    case -2: {
        ContextPressEvent event(&input_, clickCode == -2);
        screens_->dispatch(event);
        break;
    }
    default:
        break;
    }
}

void VelkInputProcessor::MouseUp(int, int, int clickCode) {
    if (visual_holders_edit_mode())
        return;
    switch (clickCode) {
    case 1: {
        SelectReleaseEvent event(&input_, -1);
        screens_->dispatch(event);
        break;
    }
    case -1: {
        ContextReleaseEvent event(&input_);
        screens_->dispatch(event);
        break;
    }
    case 3: {
        MiddleReleaseEvent event(&input_);
        screens_->dispatch(event);
        break;
    }
    default:
        break;
    }
}

void VelkInputProcessor::MouseWheel(int steps) {
    if (visual_holders_edit_mode())
        return;
    // Each step counts as 120: 2 steps give 240, and -1 gives -120.
    WheelEvent event(&input_, steps * 120);
    screens_->dispatch(event);
}

void VelkInputProcessor::MouseHover(int x, int y) {
    screens_->hover(x, y);
}

void VelkInputProcessor::MouseLeave() {
    screens_->arm_hover_tracking();
}

void VelkInputProcessor::TouchDown(int x, int y, int touchId) {
    // Stored without a position event, so the next TouchMove measures from here and not from where
    // the pointer was before.
    input_.set_position({x, y});
    SelectPressEvent event(&input_, false, touchId);
    screens_->dispatch(event);
}

void VelkInputProcessor::TouchMove(int x, int y, int touchId) {
    move(x, y, touchId);
}

void VelkInputProcessor::TouchUp(int x, int y, int touchId) {
    input_.set_position({x, y});
    SelectReleaseEvent event(&input_, touchId);
    screens_->dispatch(event);
}

void VelkInputProcessor::KeyUp(int key) {
    if (visual_holders_edit_mode())
        return;
    KeyReleaseEvent event(&input_, key);
    // Dispatched first, so the key still counts as held while its release is handled.
    screens_->dispatch(event);
    input_.set_key(key, false);
}

void VelkInputProcessor::KeyDown(int key) {
    if (visual_holders_edit_mode())
        return;
    KeyPressEvent event(&input_, key);
    // Dispatched before the key is marked as held, so a receiver can tell a first press from a
    // repeat by the input state.
    screens_->dispatch(event);
    input_.set_key(key, true);
}

void VelkInputProcessor::KeyChar(wchar_t ch) {
    if (visual_holders_edit_mode())
        return;
    CharEvent event(&input_, ch, true);
    screens_->dispatch(event);
}

} // namespace tavik::wendle
