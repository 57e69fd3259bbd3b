// Files dragged from the desktop onto the game window reach receivers inside
// the game: a receiver registers a rectangle of the game area and gets the
// dropped files' names (UTF-8, whole) with the drop point. A drop target on
// the main window feeds one process-wide manager; the window accepts drops
// only while the manager has receivers. Main thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "t/math/Vector2.h"

namespace tavik::wendle {

class FileDropReceiver {
public:
    virtual ~FileDropReceiver();
    // The rectangle, in game coordinates; a point lies in it when
    // left <= x < left + width and top <= y < top + height.
    virtual math::Point2<int> position() = 0;
    virtual math::Dimensions2<int> size() = 0;
    virtual void on_drag_enter(const math::Point2<int>& point,
                               const std::vector<std::string>& names) = 0;
    virtual void on_drag_over(const math::Point2<int>& point) = 0;
    virtual void on_drag_leave() = 0;
    virtual void on_drop(const math::Point2<int>& point, const std::vector<std::string>& names) = 0;
    // Whether a drag may enter; a drop made inside reaches it anyway.
    virtual bool accepts_drop() = 0;
};

class FileDropManager;

// The system's drop target on the main window. It lives as long as its
// manager; reference counts are not kept.
class DropTarget : public IDropTarget {
public:
    explicit DropTarget(FileDropManager& manager) : manager_(manager) {}

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 0; }
    HRESULT DragEnter(IDataObject* data, DWORD key_state, POINTL point, DWORD* effect) override;
    HRESULT DragOver(DWORD key_state, POINTL point, DWORD* effect) override;
    HRESULT DragLeave() override;
    HRESULT Drop(IDataObject* data, DWORD key_state, POINTL point, DWORD* effect) override;

private:
    FileDropManager& manager_;
};

class FileDropManager {
public:
    struct Impl;

    // Initialises the system's OLE library.
    FileDropManager();
    // Stops the window accepting drops, revokes a registration that
    // succeeded, and undoes the OLE initialisation.
    ~FileDropManager();
    FileDropManager(const FileDropManager&) = delete;
    FileDropManager& operator=(const FileDropManager&) = delete;

    // The first receiver makes the main window accept drops and registers
    // the target; later ones are searched first.
    void add_receiver(FileDropReceiver* receiver);
    // The last receiver to go revokes the registration.
    void remove_receiver(FileDropReceiver* receiver);
    FileDropReceiver* current_receiver() const;
    bool is_dragging() const;
    void set_dragging(bool dragging);
    // The current receiver hears the drag leave; the names are forgotten.
    void cancel_drag();

    DropTarget& target();
    // The system's answer to the registration; -1 before one.
    HRESULT registration_result() const;

private:
    friend class DropTarget;
    std::unique_ptr<Impl> impl_;
};

// The process-wide manager: made when there is none, or null, or destroyed
// (the application's destruction).
FileDropManager& make_file_drop_manager();
FileDropManager* file_drop_manager();
void destroy_file_drop_manager();

} // namespace tavik::wendle
