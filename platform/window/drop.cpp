// Files dropped on a window: SDL's drop events turned on while a window
// accepts files, the names of one drop handed to the window's drop target as
// a data object, and the calls that read them (DragQueryFileA).
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/window_internal.h"

// The names of one drop, read by DragQueryFileA.
struct HDROP__ {
    std::vector<std::string> names;
};

namespace platform {

using namespace detail;

namespace {

// Counts OleInitialize calls not yet balanced by OleUninitialize. The first call answers S_OK and
// a nested one S_FALSE; the count stops at zero, so a surplus OleUninitialize changes nothing.
int g_ole_count = 0;
// The names of the drop in progress (between SDL_DROPBEGIN and
// SDL_DROPCOMPLETE).
std::vector<std::string> g_drop_names;
// When set, translate_drop gives the target this point instead of the pointer's global position.
std::optional<POINT> g_drop_point_override;

// A data object over the names of one drop.
class DropData : public IDataObject {
public:
    explicit DropData(std::vector<std::string> names) : names_(std::move(names)) {}
    // The counts are fixed because the object lives on translate_drop's stack: taking a reference
    // does not prolong its life, so a target must not use the pointer once that drop is over.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 0; }
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (!format || !medium || format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL))
            return DV_E_FORMATETC;
        // Each call allocates its own copy of the names, so the handle outlives this object. The
        // receiver owns it through the medium and frees it with ReleaseStgMedium.
        auto* drop = new HDROP__{names_};
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = reinterpret_cast<HGLOBAL>(drop);
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }

private:
    std::vector<std::string> names_;
};

} // namespace

namespace detail {

// SDL's event switches are global while acceptance is per window, so the events stay on as long as
// one window in g_windows accepts files.
void update_drop_events() {
    bool any = false;
    for (HWND w : g_windows)
        any = any || w->accepts_files;
    const int state = any ? SDL_ENABLE : SDL_DISABLE;
    SDL_EventState(SDL_DROPBEGIN, state);
    SDL_EventState(SDL_DROPFILE, state);
    SDL_EventState(SDL_DROPCOMPLETE, state);
}

void translate_drop(const SDL_DropEvent& e) {
    switch (e.type) {
    case SDL_DROPBEGIN:
        g_drop_names.clear();
        break;
    case SDL_DROPFILE:
        if (e.file)
            g_drop_names.emplace_back(e.file);
        break;
    case SDL_DROPCOMPLETE: {
        std::vector<std::string> names;
        // Emptying the shared list before the checks and the target's calls keeps these names out
        // of the next drop, even when this one is discarded.
        names.swap(g_drop_names);
        HWND w = window_of_sdl(e.windowID);
        if (!w)
            w = main_window();
        if (!w || !w->accepts_files || !w->drop_target || names.empty())
            break;
        POINT at{0, 0};
        if (g_drop_point_override) {
            at = *g_drop_point_override;
        } else {
            int x = 0, y = 0;
            SDL_GetGlobalMouseState(&x, &y);
            at = {x, y};
        }
        DropData data(std::move(names));
        IDropTarget* target = w->drop_target;
        const POINTL point{at.x, at.y};
        DWORD effect = DROPEFFECT_COPY;
        // The target sees a whole drag in one go: enter, over, drop. Each call may destroy the
        // window or revoke the target, so both are checked again before the next one, and effect
        // is set anew because the target can write to it.
        target->DragEnter(&data, 0, point, &effect);
        if (live(w) && w->drop_target == target) {
            effect = DROPEFFECT_COPY;
            target->DragOver(0, point, &effect);
        }
        if (live(w) && w->drop_target == target) {
            effect = DROPEFFECT_COPY;
            target->Drop(&data, 0, point, &effect);
        }
        break;
    }
    default:
        break;
    }
    // The breaks above leave only the switch, so the string SDL allocated for the event is freed
    // here for discarded drops and unhandled types too.
    if (e.file)
        SDL_free(e.file);
}

} // namespace detail

void set_drop_point(const POINT* point) {
    g_drop_point_override = point ? std::optional<POINT>(*point) : std::nullopt;
}

HRESULT OleInitialize(void*) {
    return g_ole_count++ == 0 ? S_OK : S_FALSE;
}

void OleUninitialize() {
    if (g_ole_count > 0)
        --g_ole_count;
}

void DragAcceptFiles(HWND w, BOOL accept) {
    if (!live(w))
        return;
    w->accepts_files = accept != 0;
    update_drop_events();
}

// A window holds one target at a time; a second needs RevokeDragDrop first. The pointer is stored
// without AddRef, so the caller must keep the target alive while it is registered.
HRESULT RegisterDragDrop(HWND w, IDropTarget* target) {
    if (!live(w) || !w->sdl)
        return DRAGDROP_E_INVALIDHWND;
    if (w->drop_target)
        return DRAGDROP_E_ALREADYREGISTERED;
    if (!target)
        return E_INVALIDARG;
    w->drop_target = target;
    return S_OK;
}

HRESULT RevokeDragDrop(HWND w) {
    if (!live(w) || !w->drop_target)
        return DRAGDROP_E_NOTREGISTERED;
    w->drop_target = nullptr;
    return S_OK;
}

// Index 0xFFFFFFFF asks for the number of names, and a null buffer for a name's length without its
// terminator. An index past the end gives 0.
UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT size) {
    if (!drop)
        return 0;
    if (index == 0xFFFFFFFFu)
        return UINT(drop->names.size());
    if (index >= drop->names.size())
        return 0;
    const std::string& name = drop->names[index];
    if (!buffer)
        return UINT(name.size());
    if (size == 0)
        return 0;
    // One byte is kept for the terminator: "a.txt" with size 4 copies "a.t" and returns 3.
    const std::size_t n = std::min<std::size_t>(name.size(), size - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return UINT(n);
}

void ReleaseStgMedium(STGMEDIUM* medium) {
    if (!medium)
        return;
    if (medium->tymed == TYMED_HGLOBAL)
        delete reinterpret_cast<HDROP__*>(medium->hGlobal);
    // Clearing both fields makes a second release of the same medium do nothing.
    medium->hGlobal = nullptr;
    medium->tymed = 0;
}

} // namespace platform
