/*
 * Keeps the holders in stacking order and, apart from them, a set of listeners for each holder.
 * The Control state reaches listeners in two ways: add_listener copies the current value, and
 * set_control_down passes on later changes. The registered manager sits in a single static
 * pointer.
 */
#include "wendle/WendleVisualHoldersManager.h"

#include <algorithm>

namespace tavik::wendle {
namespace {

WendleVisualHoldersManager*& manager_instance() {
    static WendleVisualHoldersManager* manager = nullptr;
    return manager;
}

} // namespace

WendleVisualHoldersEventListener::~WendleVisualHoldersEventListener() = default;

void WendleVisualHoldersEventListener::on_key_down(RectanglePropertyHolderBase*, int) {}

void WendleVisualHoldersEventListener::on_char(RectanglePropertyHolderBase*, wchar_t) {}

void WendleVisualHoldersEventListener::on_activated(RectanglePropertyHolderBase*) {}

void WendleVisualHoldersEventListener::on_deactivated(RectanglePropertyHolderBase*) {}

WendleVisualHoldersManager::WendleVisualHoldersManager() = default;

WendleVisualHoldersManager::~WendleVisualHoldersManager() = default;

// Adding a registered holder again moves it to the top and, through remove_holder, drops its
// listeners, which must then be added anew.
void WendleVisualHoldersManager::add_holder(RectanglePropertyHolderBase* holder) {
    remove_holder(holder);
    holders_.push_back(holder);
}

void WendleVisualHoldersManager::remove_holder(RectanglePropertyHolderBase* holder) {
    const auto it = std::find(holders_.begin(), holders_.end(), holder);
    if (it == holders_.end())
        return;
    holders_.erase(it);
    listeners_.erase(holder);
}

void WendleVisualHoldersManager::add_listener(RectanglePropertyHolderBase* holder,
                                              VisualHoldersListenerPtr listener) {
    if (!listener)
        return;
    // Must come before the insert, which moves the pointer away and leaves listener empty.
    listener->set_control_down(control_down_);
    listeners_[holder].insert(std::move(listener));
}

// Null when the holder has no entry; the pointer is good only until remove_holder erases that
// entry.
const WendleVisualHoldersManager::ListenerSet*
WendleVisualHoldersManager::listeners(RectanglePropertyHolderBase* holder) const {
    const auto it = listeners_.find(holder);
    return it == listeners_.end() ? nullptr : &it->second;
}

void WendleVisualHoldersManager::set_control_down(bool down) {
    control_down_ = down;
    for (auto& [holder, set] : listeners_)
        for (const auto& listener : set)
            listener->set_control_down(down);
}

// Whoever destroys the registered manager must first set null here, or visual_holders_manager
// would return a dangling pointer.
void set_visual_holders_manager(WendleVisualHoldersManager* manager) {
    manager_instance() = manager;
}

WendleVisualHoldersManager* visual_holders_manager() {
    return manager_instance();
}

} // namespace tavik::wendle
