// The developer's overlay of rectangle property holders: every rectangle
// holder announces itself here while it exists, and objects bound to a
// holder (the live-editable text spots) follow the overlay's keys through
// listeners. The application makes one manager and registers it only when
// "app/@use_visual_property_holders" is set; without a registered manager
// holders are not tracked.
//
// So far the manager tracks holders and listeners only: it has no widget,
// `show` and `hide` do nothing, and it is never shown.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <vector>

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

    WendleVisualHoldersManager();
    ~WendleVisualHoldersManager();
    WendleVisualHoldersManager(const WendleVisualHoldersManager&) = delete;
    WendleVisualHoldersManager& operator=(const WendleVisualHoldersManager&) = delete;

    bool is_shown() const { return false; }
    void show() {}
    void hide() {}

    // Appends the holder at the top of the stacking order (a holder already
    // registered is removed first).
    void add_holder(RectanglePropertyHolderBase* holder);
    // Forgets the holder and releases its listeners; nothing for a holder
    // that is not registered.
    void remove_holder(RectanglePropertyHolderBase* holder);
    // Adds the listener to the holder's set, with the overlay's Control-key
    // state copied into it.
    void add_listener(RectanglePropertyHolderBase* holder, VisualHoldersListenerPtr listener);

    // Read-only views, bottom of the stacking order first.
    const std::vector<RectanglePropertyHolderBase*>& holders() const { return holders_; }
    const ListenerSet* listeners(RectanglePropertyHolderBase* holder) const;
    bool control_down() const { return control_down_; }
    // The overlay's record of the Control key; every listener follows it.
    void set_control_down(bool down);

private:
    std::vector<RectanglePropertyHolderBase*> holders_;
    std::map<RectanglePropertyHolderBase*, ListenerSet> listeners_;
    bool control_down_ = false;
};

// The process-wide manager, or null (not owned).
void set_visual_holders_manager(WendleVisualHoldersManager* manager);
WendleVisualHoldersManager* visual_holders_manager();

} // namespace tavik::wendle
