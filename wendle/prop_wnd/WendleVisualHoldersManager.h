// The developer's overlay of rectangle property holders: every rectangle
// holder announces itself here while it exists, and objects bound to a
// holder (the live-editable text spots) follow the overlay's keys through
// listeners. The application makes one manager and registers it only when
// "app/@use_visual_property_holders" is set; without a registered manager
// holders are not tracked.
//
// Shown (Ctrl+H), a transparent widget over the whole game area takes the
// keyboard focus: the holders chosen in the property window are framed, the
// holder under the mouse is outlined and labelled with its position, name
// and size, and holders are dragged with the mouse, nudged with Shift and the
// arrows, aligned with Control and the arrows, and moves are undone with
// Ctrl+Z (redone with Shift+Ctrl+Z). Every move goes at once into the
// holder's position property. While shown the program is in edit mode.
// Main thread only.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Velk {
class Widget;
}

namespace tavik::wendle {

class RectanglePropertyHolderBase;

// How an object bound to a holder follows the overlay. The four
// notifications do nothing here.
class WendleVisualHoldersEventListener {
public:
    virtual ~WendleVisualHoldersEventListener();

    virtual void on_key_down(RectanglePropertyHolderBase* holder, int key);
    virtual void on_char(RectanglePropertyHolderBase* holder, wchar_t character);
    virtual void on_activated(RectanglePropertyHolderBase* holder);
    virtual void on_deactivated(RectanglePropertyHolderBase* holder);

    void set_control_down(bool down) { control_down_ = down; }
    void set_shift_down(bool down) { shift_down_ = down; }
    bool control_down() const { return control_down_; }
    bool shift_down() const { return shift_down_; }

private:
    bool control_down_ = false;
    bool shift_down_ = false;
};

using VisualHoldersListenerPtr = std::shared_ptr<WendleVisualHoldersEventListener>;

class WendleVisualHoldersManager {
public:
    using ListenerSet = std::set<VisualHoldersListenerPtr>;
    // The overlay widget (WendleVisualHoldersManager.cpp).
    class Impl;

    // Makes the overlay widget, not shown.
    WendleVisualHoldersManager();
    // Takes a shown widget out of the widget manager; deletes the widget.
    // A registered manager also ends its registration.
    ~WendleVisualHoldersManager();
    WendleVisualHoldersManager(const WendleVisualHoldersManager&) = delete;
    WendleVisualHoldersManager& operator=(const WendleVisualHoldersManager&) = delete;

    bool is_shown() const;
    // Puts the widget over the game area with the focus, shows the system
    // cursor in place of the image cursors and activates the selection;
    // nothing when shown.
    void show();
    // Takes the widget out, puts the cursor state back, deactivates the
    // selection and empties the undo and redo history; nothing when hidden.
    void hide();

    // Appends the holder at the top of the stacking order (a holder already
    // registered is removed first).
    void add_holder(RectanglePropertyHolderBase* holder);
    // Forgets the holder everywhere (hover, drag, history, pending move) and
    // releases its listeners; nothing for a holder that is not registered.
    void remove_holder(RectanglePropertyHolderBase* holder);
    // Adds the listener to the holder's set, with the overlay's Control-key
    // state copied into it.
    void add_listener(RectanglePropertyHolderBase* holder, VisualHoldersListenerPtr listener);

    // Read-only views, bottom of the stacking order first.
    const std::vector<RectanglePropertyHolderBase*>& holders() const;
    const ListenerSet* listeners(RectanglePropertyHolderBase* holder) const;
    bool control_down() const;
    // The overlay's record of the Control key; every listener follows it.
    void set_control_down(bool down);

    // The widget (input and drawing reach it through the widget manager).
    Velk::Widget& widget();
    RectanglePropertyHolderBase* hovered() const;
    std::size_t undo_count() const;
    std::size_t redo_count() const;

private:
    std::unique_ptr<Impl> impl_;
};

// The process-wide manager, or null (not owned).
void set_visual_holders_manager(WendleVisualHoldersManager* manager);
WendleVisualHoldersManager* visual_holders_manager();
// Edit mode: a manager is registered and its overlay is shown. The input
// processor drops game input then, and the screens consult it.
bool visual_holders_edit_mode();

} // namespace tavik::wendle
