/*
 * Routes the system's drag events on the main window to the registered rectangle under the
 * pointer. Each DropTarget call turns the screen point into a game point and works on the
 * manager's Impl, which holds the current receiver, the names of the drag and the dragging flag.
 * DragEnter keeps the names, DragOver passes them on as the pointer moves from one rectangle to
 * another, and DragLeave forgets them. Receivers are kept as raw pointers, so each must be removed
 * before it is destroyed.
 */
#include "wendle/files/FileDropManager.h"

#include <algorithm>
#include <list>

#include "platform/window/window.h"
#include "velk/app/VelkAppBase.h"

namespace tavik::wendle {

namespace {

// Holds null until make_file_drop_manager fills it, and null again after
// destroy_file_drop_manager.
std::unique_ptr<FileDropManager>& manager_instance() {
    static std::unique_ptr<FileDropManager> manager;
    return manager;
}

HWND main_window() {
    return Velk::gVelkApp ? Velk::gVelkApp->mMainWindow : nullptr;
}

// The right and bottom edges lie outside: a receiver at x 10 with width 20 holds 10 to 29, so a
// neighbour starting at 30 shares no point with it.
bool contains(FileDropReceiver* r, const math::Point2<int>& p) {
    const math::Point2<int> at = r->position();
    const math::Dimensions2<int> d = r->size();
    return at.x <= p.x && p.x < at.x + d.width && at.y <= p.y && p.y < at.y + d.height;
}

// The drop's names, each asked for its length first and read whole.
bool read_names(IDataObject* data, std::vector<std::string>& names) {
    names.clear();
    if (!data)
        return false;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium)))
        return false;
    const auto drop = reinterpret_cast<HDROP>(medium.hGlobal);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = platform::DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    names.reserve(count);
    std::vector<char> buffer;
    for (UINT i = 0; i < count; ++i) {
        const UINT length = platform::DragQueryFileA(drop, i, nullptr, 0);
        // The length leaves out the closing null, so a name of 8 bytes needs a buffer of 9; the
        // second call then returns 8, which bounds the string.
        buffer.assign(std::size_t(length) + 1, '\0');
        const UINT copied = platform::DragQueryFileA(drop, i, buffer.data(), length + 1);
        names.emplace_back(buffer.data(), copied);
    }
    // GetData leaves the medium to its caller to free. The names are copies by now, so nothing
    // refers to the drop handle afterwards.
    platform::ReleaseStgMedium(&medium);
    return true;
}

} // namespace

struct FileDropManager::Impl {
    explicit Impl(FileDropManager& owner) : target(std::make_shared<DropTarget>(owner)) {}

    // The game point of a screen point: minus the client area's origin.
    static math::Point2<int> game_point(POINTL point) {
        // The zeroed structure gives an origin of 0, 0 when there is no main window, so the point
        // then stays in screen coordinates. The size must be set before the call.
        WINDOWINFO info{};
        info.cbSize = sizeof(info);
        if (HWND w = main_window())
            platform::GetWindowInfo(w, &info);
        return {point.x - info.rcClient.left, point.y - info.rcClient.top};
    }
    // The game point and the names of a drag's data; false without a file
    // list.
    static bool arrival(IDataObject* data, POINTL point, math::Point2<int>& p,
                        std::vector<std::string>& names) {
        p = game_point(point);
        return read_names(data, names);
    }
    // The last registered receiver at the point (that accepts, when asked).
    FileDropReceiver* find(const math::Point2<int>& p, bool must_accept) const {
        // Searching from the back lets the receiver registered last win where rectangles overlap.
        for (auto it = receivers.rbegin(); it != receivers.rend(); ++it)
            if (contains(*it, p) && (!must_accept || (*it)->accepts_drop()))
                return *it;
        return nullptr;
    }
    // Leaves `current` null when no accepting receiver lies at the point. The names must be stored
    // before this runs, since the receiver is given them here.
    void enter(const math::Point2<int>& p) {
        current = find(p, true);
        if (current)
            current->on_drag_enter(p, names);
    }
    void leave() {
        if (current)
            current->on_drag_leave();
        current = nullptr;
    }

    std::list<FileDropReceiver*> receivers;
    std::shared_ptr<DropTarget> target;
    // Kept apart from `registration`: the window may have been told to accept files although
    // RegisterDragDrop failed, and then only the first of the two is undone.
    bool registered = false;
    HRESULT registration = -1;
    FileDropReceiver* current = nullptr;
    std::vector<std::string> names;
    bool dragging = false;
};

FileDropReceiver::~FileDropReceiver() = default;

HRESULT DropTarget::QueryInterface(REFIID iid, void** out) {
    if (!out)
        return E_INVALIDARG;
    if (iid == IID_IUnknown || iid == IID_IDropTarget) {
        *out = static_cast<IDropTarget*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT DropTarget::DragEnter(IDataObject* data, DWORD, POINTL point, DWORD*) {
    FileDropManager::Impl& m = *manager_.impl_;
    math::Point2<int> p;
    std::vector<std::string> names;
    // Data without a file list is ignored, yet the answer is still S_OK and the state stays as it
    // was.
    if (!m.arrival(data, point, p, names))
        return S_OK;
    if (!names.empty()) {
        m.current = nullptr;
        m.names = std::move(names);
        m.enter(p);
    }
    m.dragging = true;
    return S_OK;
}

HRESULT DropTarget::DragOver(DWORD, POINTL point, DWORD*) {
    FileDropManager::Impl& m = *manager_.impl_;
    const math::Point2<int> p = FileDropManager::Impl::game_point(point);
    // The current receiver keeps the drag while the point stays inside it and it still accepts,
    // even if one registered later overlaps it. Otherwise it hears the leave before the next one
    // hears the enter; with no current receiver, each move searches again.
    if (m.current && contains(m.current, p) && m.current->accepts_drop()) {
        m.current->on_drag_over(p);
    } else {
        m.leave();
        m.enter(p);
    }
    if (HWND w = main_window())
        platform::SetFocus(w);
    return S_OK;
}

HRESULT DropTarget::DragLeave() {
    FileDropManager::Impl& m = *manager_.impl_;
    m.leave();
    m.names.clear();
    m.dragging = false;
    return S_OK;
}

HRESULT DropTarget::Drop(IDataObject* data, DWORD, POINTL point, DWORD*) {
    FileDropManager::Impl& m = *manager_.impl_;
    math::Point2<int> p;
    std::vector<std::string> names;
    if (!m.arrival(data, point, p, names))
        return S_OK;
    if (!names.empty()) {
        // The search starts afresh and ignores accepts_drop, so the drop may reach a receiver that
        // never saw the drag enter.
        m.current = m.find(p, false);
        if (m.current && contains(m.current, p))
            m.current->on_drop(p, names);
        m.current = nullptr;
        m.names.clear();
    }
    m.dragging = false;
    return S_OK;
}

FileDropManager::FileDropManager() : impl_(std::make_unique<Impl>(*this)) {
    platform::OleInitialize(nullptr);
}

FileDropManager::~FileDropManager() {
    HWND w = main_window();
    if (w && impl_->registered) {
        platform::DragAcceptFiles(w, 0);
        if (impl_->registration == S_OK)
            platform::RevokeDragDrop(w);
    }
    // The window must let go of the target before this frees it, and OLE is closed last because
    // revoking still needs it.
    impl_.reset();
    platform::OleUninitialize();
}

void FileDropManager::add_receiver(FileDropReceiver* receiver) {
    HWND w = main_window();
    // Without a main window the receiver is only listed; the next one added once the window exists
    // does the registering.
    if (w && !impl_->registered) {
        platform::DragAcceptFiles(w, 1);
        impl_->registered = true;
        impl_->registration = platform::RegisterDragDrop(w, impl_->target.get());
    }
    impl_->receivers.push_back(receiver);
}

void FileDropManager::remove_receiver(FileDropReceiver* receiver) {
    // Forgotten without on_drag_leave, so that a receiver on its way out is not called again.
    if (impl_->current == receiver)
        impl_->current = nullptr;
    const auto it = std::find(impl_->receivers.begin(), impl_->receivers.end(), receiver);
    if (it != impl_->receivers.end())
        impl_->receivers.erase(it);
    HWND w = main_window();
    if (impl_->receivers.empty() && impl_->registered && w) {
        platform::DragAcceptFiles(w, 0);
        // Clearing the flag lets the next add_receiver register the target again.
        impl_->registered = false;
        if (impl_->registration == S_OK)
            platform::RevokeDragDrop(w);
        impl_->registration = -1;
    }
}

FileDropReceiver* FileDropManager::current_receiver() const {
    return impl_->current;
}

bool FileDropManager::is_dragging() const {
    return impl_->dragging;
}

void FileDropManager::set_dragging(bool dragging) {
    impl_->dragging = dragging;
}

// The dragging flag is not touched here; set_dragging changes it.
void FileDropManager::cancel_drag() {
    impl_->leave();
    impl_->names.clear();
}

DropTarget& FileDropManager::target() {
    return *impl_->target;
}

HRESULT FileDropManager::registration_result() const {
    return impl_->registration;
}

FileDropManager& make_file_drop_manager() {
    if (!manager_instance())
        manager_instance() = std::make_unique<FileDropManager>();
    return *manager_instance();
}

FileDropManager* file_drop_manager() {
    return manager_instance().get();
}

void destroy_file_drop_manager() {
    // Moving the manager out first makes file_drop_manager return null while the destructor runs.
    std::unique_ptr<FileDropManager> manager = std::move(manager_instance());
    manager.reset();
}

} // namespace tavik::wendle
