/*
 * Lets the user select, drag, align and restack rectangular property holders over the running
 * application. show() lays an Impl widget over the application area and gives it the focus; its
 * handlers then find holders with hit(), read the selection from the property window and move
 * holders through set_position(). Moves gather in one pending record, which MouseUp or KeyUp
 * commits to the undo list for Ctrl+Z. Listeners registered per holder hear of activation, keys
 * and characters. The public class mostly forwards to Impl, and a process-wide raw pointer makes
 * the manager reachable.
 */
#include "wendle/prop_wnd/WendleVisualHoldersManager.h"

#include <algorithm>
#include <functional>
#include <list>
#include <string>

#include "platform/text/text.h"
#include "platform/window/cursor.h"
#include "platform/window/keys.h"
#include "platform/window/window.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/Graphics.h"
#include "velk/text/Font.h"
#include "velk/widgets/Widget.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/gui/skin/DocumentCache.h"
#include "wendle/prop_wnd/PropertyWnd.h"
#include "wendle/properties/RectanglePropertyHolder.h"

namespace tavik::wendle {

namespace {

// Ctrl with a letter arrives as a control character numbered by the letter's place in the
// alphabet, and Z is the 26th.
constexpr wchar_t kCtrlZ = 26;

// The pointer does not own the manager; the manager's destructor clears it if it still points
// there.
WendleVisualHoldersManager*& manager_instance() {
    static WendleVisualHoldersManager* manager = nullptr;
    return manager;
}

// The high bit tells whether the key is down at this moment; the other bits of the answer are
// masked off.
bool async_down(int key) {
    return (platform::GetAsyncKeyState(key) & 0x8000) != 0;
}

using Holder = RectanglePropertyHolderBase;

// The right and bottom edges are outside: a holder at x 10 with width 20 covers 10 to 29, so two
// holders side by side never both claim a point. Hidden holders are not hit.
bool contains(Holder* h, int x, int y) {
    const math::Point2<int> p = h->current_position();
    const math::Dimensions2<int> d = h->get_dimensions();
    return h->is_shown() && p.x <= x && x < p.x + d.width && p.y <= y && y < p.y + d.height;
}

// Steps from get_position(), the value that set_position() writes, whereas hit tests and drawing
// use current_position().
void move_by(Holder* holder, int dx, int dy) {
    const math::Point2<int> p = holder->get_position();
    holder->set_position({p.x + dx, p.y + dy});
}

} // namespace

// Holders moved together and by how much; while a single holder is dragged,
// dx and dy hold the press point.
struct MoveRecord {
    std::set<Holder*> holders;
    int dx = 0;
    int dy = 0;
};

class WendleVisualHoldersManager::Impl : public Velk::Widget {
public:
    Impl() { wantsFocus = true; }
    ~Impl() override = default;

    void Draw(Velk::Graphics& g) override;
    void KeyChar(wchar_t ch) override;
    void KeyDown(int key) override;
    void KeyUp(int key) override;
    void MouseMove(int x, int y) override;
    void MouseDown(int x, int y, int button, int clickCount) override;
    void MouseUp(int x, int y, int button, int clickCount) override;
    void MouseDrag(int x, int y) override;
    void MouseWheel(int amount) override;
    using Velk::Widget::MouseDown;
    using Velk::Widget::MouseUp;

    void show();
    void hide();
    void forget(Holder* holder);
    void set_control_down(bool down);

    Holder* hit(int x, int y) const;
    std::vector<Holder*> selected() const;
    // Calls the operation on every listener of each holder, in set order.
    void notify(const std::vector<Holder*>& targets,
                const std::function<void(WendleVisualHoldersEventListener&, Holder*)>& op);
    // A pending record of the holders unless one is pending already.
    void start_pending(const std::vector<Holder*>& targets);
    // Moves the holders by the step and grows the pending record by it.
    void move_group(const std::vector<Holder*>& targets, int dx, int dy);
    // Appends a pending record that moved something to the undo list (the
    // redo list empties) and deletes it.
    void commit_pending();
    bool key_down(int key) const {
        const Velk::WidgetManager* m = GetManager();
        return m && m->IsKeyDown(key);
    }
    void draw_frame(Velk::Graphics& g, Holder* h, const Velk::Color& fill, const Velk::Color& edge);
    void draw_labels(Velk::Graphics& g, Holder* h);

    // Stacking order, with the topmost holder last; hit() searches from the back and MouseWheel
    // reorders it. The pointers are not owned, so a holder must be removed before it is deleted.
    std::vector<Holder*> holders;
    std::map<Holder*, ListenerSet> listeners;
    bool shown = false;
    bool control_down = false;
    // The application's cursor settings as show() found them, for hide() to put back.
    bool saved_custom_cursors = false;
    bool saved_cursor_showing = true;
    int saved_cursor_number = 0;
    // The last mouse position is kept because MouseWheel receives only an amount.
    int mouse_x = 0, mouse_y = 0;
    Holder* dragged = nullptr;
    Holder* hovered = nullptr;
    // The mouse point of the latest drag step, not the press point; each step moves by the
    // difference from it.
    int drag_x = 0, drag_y = 0;
    // In both lists the newest record is at the back, which is where KeyChar takes from and adds
    // to.
    std::list<MoveRecord> undo_list;
    std::list<MoveRecord> redo_list;
    // The move in progress, at most one at a time. While it exists, a new press of button 0 is
    // ignored.
    std::unique_ptr<MoveRecord> pending;
};

using Impl = WendleVisualHoldersManager::Impl;

Holder* Impl::hit(int x, int y) const {
    for (auto it = holders.rbegin(); it != holders.rend(); ++it)
        if (contains(*it, x, y))
            return *it;
    return nullptr;
}

// The selection belongs to the property window and is asked for anew at each call, so nothing here
// can go stale. Nodes without a registered holder drop out. The result follows the order of the
// nodes, and the first holder serves as the reference when KeyDown aligns.
std::vector<Holder*> Impl::selected() const {
    std::vector<Holder*> out;
    std::vector<properties::Properties*> nodes;
    if (!property_wnd().selection(nodes))
        return out;
    for (properties::Properties* node : nodes)
        for (Holder* h : holders)
            if (h->properties().get() == node)
                out.push_back(h);
    return out;
}

void Impl::notify(const std::vector<Holder*>& targets,
                  const std::function<void(WendleVisualHoldersEventListener&, Holder*)>& op) {
    for (Holder* h : targets) {
        const auto it = listeners.find(h);
        if (it == listeners.end())
            continue;
        const ListenerSet set = it->second; // a listener may change the sets
        for (const VisualHoldersListenerPtr& l : set)
            op(*l, h);
    }
}

// Keeping an existing record lets repeated key presses or drag steps end up as one undo step, with
// the holders of the first one.
void Impl::start_pending(const std::vector<Holder*>& targets) {
    if (pending)
        return;
    pending = std::make_unique<MoveRecord>();
    pending->holders.insert(targets.begin(), targets.end());
}

void Impl::move_group(const std::vector<Holder*>& targets, int dx, int dy) {
    start_pending(targets);
    for (Holder* h : targets)
        move_by(h, dx, dy);
    // The record grows with each step: three steps of (1, 0) leave dx at 3, and one undo takes all
    // of them back.
    pending->dx += dx;
    pending->dy += dy;
}

// Needs a pending record, which callers check first. A record whose total is (0, 0) is dropped and
// leaves the redo list as it was.
void Impl::commit_pending() {
    if (pending->dx != 0 || pending->dy != 0) {
        undo_list.push_back(*pending);
        redo_list.clear();
    }
    pending.reset();
}

void Impl::set_control_down(bool down) {
    control_down = down;
    // This walks the live maps, not copies as notify() does, so a listener must not remove holders
    // from within its set_control_down().
    for (auto& [holder, set] : listeners)
        for (const auto& listener : set)
            listener->set_control_down(down);
}

void Impl::draw_frame(Velk::Graphics& g, Holder* h, const Velk::Color& fill,
                      const Velk::Color& edge) {
    // The colour is put back at the end so that later drawing is not tinted by the frame.
    const Velk::Color saved = g.GetColor();
    const math::Point2<int> p = h->current_position();
    const math::Dimensions2<int> d = h->get_dimensions();
    g.SetColor(fill);
    g.FillRect(p.x, p.y, d.width - 1, d.height - 1);
    g.SetColor(edge);
    g.DrawRect(p.x, p.y, d.width - 1, d.height - 1);
    g.SetColor(saved);
}

// Draws three labels around the holder: position, name and size. Without the font the frame
// appears alone. The clip to the application area is undone by PopState().
void Impl::draw_labels(Velk::Graphics& g, Holder* h) {
    const std::shared_ptr<Velk::Font> font = sys_font("Courier New", 8);
    if (!font)
        return;
    Velk::VelkAppBase* app = App();
    const int app_w = app ? app->GetWidth() : 0;
    const int app_h = app ? app->GetHeight() : 0;
    const math::Point2<int> p = h->current_position();
    const math::Dimensions2<int> d = h->get_dimensions();
    const int fh = font->GetHeight();
    const int a = font->GetAscent();
    g.PushState();
    g.SetFont(font);
    g.ClipRect(0, 0, app_w, app_h);
    auto label = [&](const std::wstring& text, int left, int top, int text_x, int baseline) {
        const Velk::Color saved = g.GetColor();
        g.SetColor(Velk::Color(0, 0, 0, 180));
        g.FillRect(left, top, font->StringWidth(text) + 4, fh + 2);
        g.SetColor(Velk::Color(255, 255, 255, 255));
        g.DrawString(text, text_x, baseline);
        g.SetColor(saved);
    };

    // Position, above the rectangle or inside it near the top edge.
    const std::wstring position =
        platform::utf8_to_wide(std::to_string(p.x) + "; " + std::to_string(p.y));
    // The label needs fh + 2 pixels above the holder. With fh 12, a holder at y 40 gets its label
    // at 26, while one at y 5 would need -9 and gets it inside, at 6.
    const bool inside = p.y - fh - 2 < 0;
    const int top = inside ? p.y + 1 : p.y - fh - 2;
    const int baseline = inside ? p.y + a + 2 : p.y - 4;
    const int position_left = inside ? p.x + 1 : p.x;
    label(position, position_left, top, position_left + 2, baseline);
    const int position_right = position_left + font->StringWidth(position) + 4;

    // Name: the last part of the path.
    const std::string path = h->path();
    // For "a/b/c" this gives "c". Without a slash find_last_of() answers npos, and npos + 1 wraps
    // to 0, so the whole path is the name.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (!name.empty()) {
        const std::wstring text = platform::utf8_to_wide(name);
        int left = p.x + (d.width - font->StringWidth(text)) / 2 + (inside ? 1 : 0);
        // The name is centred on the holder, but on a narrow one it would run into the position
        // label, so it moves to one pixel past that label's end.
        if (left <= position_right)
            left = position_right + 1;
        label(text, left, top, left + 2, baseline);
    }

    // Size, under the rectangle or inside it near the bottom edge.
    const std::wstring size =
        platform::utf8_to_wide(std::to_string(d.width) + " x " + std::to_string(d.height));
    const int tw = font->StringWidth(size);
    int size_left = p.x + d.width - tw - 4;
    int size_top = p.y + d.height;
    int size_baseline = p.y + d.height + a + 1;
    // With app_h 600 and fh 12, a holder from y 500 with height 95 would have its label end at
    // 609, so the label moves up inside the holder, to 580.
    if (size_top + fh + 2 > app_h) {
        size_top = p.y + d.height - (fh + 2) - 1;
        size_left -= 1;
        size_baseline = p.y + d.height - 3;
    }
    label(size, size_left, size_top, p.x + d.width - tw - 3, size_baseline);
    g.PopState();
}

// The dragged holder takes precedence over the hovered one, so at most one holder carries labels.
// Its frame is drawn after those of the selection and lies on top of them.
void Impl::Draw(Velk::Graphics& g) {
    for (Holder* h : selected())
        draw_frame(g, h, Velk::Color(155, 155, 255, 25), Velk::Color(0, 0, 255, 255));
    if (dragged) {
        draw_frame(g, dragged, Velk::Color(255, 255, 155, 25), Velk::Color(255, 0, 0, 255));
        draw_labels(g, dragged);
    } else if (hovered) {
        draw_frame(g, hovered, Velk::Color(255, 255, 255, 25), Velk::Color(255, 0, 0, 255));
        draw_labels(g, hovered);
    }
}

void Impl::MouseMove(int x, int y) {
    mouse_x = x;
    mouse_y = y;
    hovered = hit(x, y);
}

void Impl::MouseDown(int x, int y, int button, int) {
    if (button == 0) {
        // A keyboard or group move that is still pending must be committed by KeyUp first;
        // starting a drag now would replace its record.
        if (pending)
            return;
        drag_x = x;
        drag_y = y;
        // With Shift held no single holder is picked up, which leaves the drag free to move the
        // whole selection in MouseDrag.
        if (!async_down(VK_SHIFT))
            dragged = hit(x, y);
        if (dragged) {
            pending = std::make_unique<MoveRecord>();
            pending->holders.insert(dragged);
            // The record holds the press point for now; MouseUp turns it into the distance moved.
            pending->dx = x;
            pending->dy = y;
        }
    } else if (button == 1) {
        // The old selection must be told before the property window changes it, because selected()
        // answers the new one afterwards; the matching on_activated goes out at the end.
        notify(selected(), &WendleVisualHoldersEventListener::on_deactivated);
        if (Holder* h = hit(x, y)) {
            properties::Properties* node = h->properties().get();
            if (async_down(VK_CONTROL)) {
                property_wnd().add_to_selection(node);
            } else {
                property_wnd().select(node);
                // The popup wants screen coordinates: the point in the widget, plus the widget's
                // place in the window, plus the screen position of the client area. A click at x
                // 40 in a widget at 0, with the client area at 200, opens at 240.
                POINT client{0, 0};
                if (Velk::VelkAppBase* app = App())
                    platform::ClientToScreen(app->mMainWindow, &client);
                const Velk::Point abs = GetAbsPos();
                property_wnd().popup_at(node, x + abs.x + client.x, y + abs.y + client.y);
            }
        } else {
            property_wnd().clear_selection();
        }
        notify(selected(), &WendleVisualHoldersEventListener::on_activated);
    }
}

// Without Shift the dragged holder follows the mouse; with Shift and no dragged holder the
// selection moves as a group. The group's record stays pending after the button is released, until
// a KeyUp commits it.
void Impl::MouseDrag(int x, int y) {
    mouse_x = x;
    mouse_y = y;
    const bool shift = key_down(VK_SHIFT);
    if (dragged && !shift) {
        move_by(dragged, x - drag_x, y - drag_y);
        drag_x = x;
        drag_y = y;
    } else if (shift) {
        const int dx = x - drag_x, dy = y - drag_y;
        drag_x = x;
        drag_y = y;
        if ((dx != 0 || dy != 0) && !dragged)
            move_group(selected(), dx, dy);
    }
}

void Impl::MouseUp(int x, int y, int button, int) {
    if (button != 0)
        return;
    if (pending && dragged) {
        // A press at (100, 50) released at (130, 45) becomes a move of (30, -5). This must happen
        // before commit_pending(), which tests and stores the distance.
        pending->dx = x - pending->dx;
        pending->dy = y - pending->dy;
        commit_pending();
    }
    dragged = nullptr;
}

// Turns through the holders under the mouse. With A, B, C stacked there and C on top, a positive
// amount sends C to the bottom and makes B the one hit; a negative amount lifts the lowest, C,
// back to the top. Holders elsewhere keep their relative order.
void Impl::MouseWheel(int amount) {
    if (amount > 0) {
        if (Holder* h = hit(mouse_x, mouse_y)) {
            holders.erase(std::find(holders.begin(), holders.end(), h));
            holders.insert(holders.begin(), h);
        }
    } else if (amount < 0) {
        const auto it = std::find_if(holders.begin(), holders.end(),
                                     [&](Holder* h) { return contains(h, mouse_x, mouse_y); });
        if (it != holders.end()) {
            Holder* h = *it;
            holders.erase(it);
            holders.push_back(h);
        }
    }
    // The mouse has not moved, but another holder may now be topmost under it.
    hovered = hit(mouse_x, mouse_y);
}

void Impl::KeyDown(int key) {
    if (key == VK_CONTROL)
        set_control_down(true);
    const bool shift = key_down(VK_SHIFT);
    // Shift is reported to the listeners of all holders, selected or not, while on_key_down below
    // reaches only those of the selection.
    for (auto& [holder, set] : listeners)
        for (const auto& listener : set)
            listener->set_shift_down(shift);
    int dx = 0, dy = 0;
    // The four arrow codes are consecutive, in the order left, up, right, down, so a range test
    // covers them.
    const bool arrow = key >= VK_LEFT && key <= VK_DOWN;
    if (arrow) {
        dx = key == VK_LEFT ? -1 : key == VK_RIGHT ? 1 : 0;
        dy = key == VK_UP ? -1 : key == VK_DOWN ? 1 : 0;
    }
    const std::vector<Holder*> targets = selected();
    // Ctrl is tested first and so wins over Shift when both are held. Ctrl with an arrow lines the
    // other selected holders up with the first one on that side; Shift with an arrow moves the
    // selection by one pixel.
    if (arrow && key_down(VK_CONTROL)) {
        if (!dragged) {
            start_pending(targets);
            if (!targets.empty()) {
                const math::Point2<int> r = targets.front()->get_position();
                const math::Dimensions2<int> rd = targets.front()->get_dimensions();
                for (std::size_t i = 1; i < targets.size(); ++i) {
                    Holder* h = targets[i];
                    const math::Point2<int> p = h->get_position();
                    const math::Dimensions2<int> d = h->get_dimensions();
                    switch (key) {
                    case VK_LEFT: h->set_position({r.x, p.y}); break;
                    case VK_UP: h->set_position({p.x, r.y}); break;
                    // Right edges meet by taking the widths into account: a reference at x 100
                    // with width 50 puts a holder of width 30 at 120, and both end at 150. The
                    // default case does the same for bottom edges.
                    case VK_RIGHT: h->set_position({r.x + rd.width - d.width, p.y}); break;
                    default: h->set_position({p.x, r.y + rd.height - d.height}); break;
                    }
                }
            }
        }
    } else if (arrow && shift && !dragged) {
        move_group(targets, dx, dy);
    }
    notify(targets, [key](WendleVisualHoldersEventListener& l, Holder* h) { l.on_key_down(h, key); });
}

void Impl::KeyUp(int key) {
    // A record of a single drag is left alone, since it still holds the press point and only
    // MouseUp can complete it.
    if (!dragged && pending)
        commit_pending();
    if (key == VK_CONTROL)
        set_control_down(false);
}

void Impl::KeyChar(wchar_t ch) {
    if (ch == kCtrlZ) {
        const bool redo = key_down(VK_SHIFT);
        std::list<MoveRecord>& from = redo ? redo_list : undo_list;
        std::list<MoveRecord>& to = redo ? undo_list : redo_list;
        if (!from.empty()) {
            // The record is copied because it is removed from its list below. Undoing (30, -5)
            // moves by (-30, 5) and redoing moves by (30, -5) again, relative to where each holder
            // stands now.
            const MoveRecord record = from.back();
            const int sign = redo ? 1 : -1;
            for (Holder* h : record.holders)
                if (std::find(holders.begin(), holders.end(), h) != holders.end())
                    move_by(h, sign * record.dx, sign * record.dy);
            to.push_back(record);
            from.pop_back();
        }
    }
    notify(selected(), [ch](WendleVisualHoldersEventListener& l, Holder* h) { l.on_char(h, ch); });
}

// Does nothing when already shown, or when there is no application or widget manager yet; shown
// then stays false and a later call can try again.
void Impl::show() {
    if (shown)
        return;
    Velk::VelkAppBase* app = Velk::gVelkApp;
    Velk::WidgetManager* manager = app ? app->GetWidgetManager() : nullptr;
    if (!manager)
        return;
    Resize(0, 0, app->GetWidth(), app->GetHeight());
    manager->AddWidget(this);
    shown = true;
    manager->SetFocus(this);
    // shown is already true here, so a listener that asks the manager sees it as shown.
    notify(selected(), &WendleVisualHoldersEventListener::on_activated);
    // The settings must be read before the next lines overwrite them.
    saved_custom_cursors = app->mCustomCursors;
    saved_cursor_number = app->GetCursor();
    app->SetCursor(0);
    app->EnableCustomCursors(false);
    saved_cursor_showing = platform::ShowCursor(1) - 1 >= 0;
}

void Impl::hide() {
    if (!shown)
        return;
    if (Velk::WidgetManager* manager = GetManager())
        manager->RemoveWidget(this);
    shown = false;
    if (Velk::VelkAppBase* app = Velk::gVelkApp) {
        app->SetCursor(saved_cursor_number);
        app->EnableCustomCursors(saved_custom_cursors);
    }
    // One step back: the counter ends where showing found it.
    platform::ShowCursor(0);
    // Listeners are told after shown has become false. The history is dropped below, so moves
    // cannot be undone once the window has been hidden.
    notify(selected(), &WendleVisualHoldersEventListener::on_deactivated);
    undo_list.clear();
    redo_list.clear();
}

// Clears each place in Impl that refers to the holder except the stacking list, which
// remove_holder() handles. Records shared with other holders survive; those left with none are
// erased, or Ctrl+Z would spend a step on nothing.
void Impl::forget(Holder* holder) {
    if (hovered == holder)
        hovered = nullptr;
    if (dragged == holder)
        dragged = nullptr;
    for (std::list<MoveRecord>* records : {&undo_list, &redo_list})
        for (auto it = records->begin(); it != records->end();) {
            it->holders.erase(holder);
            it = it->holders.empty() ? records->erase(it) : std::next(it);
        }
    if (pending) {
        pending->holders.erase(holder);
        if (pending->holders.empty())
            pending.reset();
    }
    listeners.erase(holder);
}

WendleVisualHoldersEventListener::~WendleVisualHoldersEventListener() = default;

void WendleVisualHoldersEventListener::on_key_down(RectanglePropertyHolderBase*, int) {}

void WendleVisualHoldersEventListener::on_char(RectanglePropertyHolderBase*, wchar_t) {}

void WendleVisualHoldersEventListener::on_activated(RectanglePropertyHolderBase*) {}

void WendleVisualHoldersEventListener::on_deactivated(RectanglePropertyHolderBase*) {}

WendleVisualHoldersManager::WendleVisualHoldersManager() : impl_(std::make_unique<Impl>()) {}

WendleVisualHoldersManager::~WendleVisualHoldersManager() {
    // Holders that outlive a registered manager must not reach it.
    if (manager_instance() == this)
        manager_instance() = nullptr;
    // The widget manager must let go of the widget before impl_ is destroyed with this object.
    if (impl_->shown)
        if (Velk::WidgetManager* manager = impl_->GetManager())
            manager->RemoveWidget(impl_.get());
}

bool WendleVisualHoldersManager::is_shown() const {
    return impl_->shown;
}

void WendleVisualHoldersManager::show() {
    impl_->show();
}

void WendleVisualHoldersManager::hide() {
    impl_->hide();
}

// Removing first keeps a holder from being listed twice. Adding one that is already listed
// therefore puts it on top but also drops its listeners and its part in the undo records.
void WendleVisualHoldersManager::add_holder(RectanglePropertyHolderBase* holder) {
    remove_holder(holder);
    impl_->holders.push_back(holder);
}

void WendleVisualHoldersManager::remove_holder(RectanglePropertyHolderBase* holder) {
    auto& holders = impl_->holders;
    const auto it = std::find(holders.begin(), holders.end(), holder);
    if (it == holders.end())
        return;
    // forget() leaves the stacking list alone, so the iterator is still valid for the erase.
    impl_->forget(holder);
    holders.erase(it);
}

void WendleVisualHoldersManager::add_listener(RectanglePropertyHolderBase* holder,
                                              VisualHoldersListenerPtr listener) {
    if (!listener)
        return;
    // A listener added while Ctrl is held learns the state at once instead of at the next change.
    // Null listeners are ignored.
    listener->set_control_down(impl_->control_down);
    impl_->listeners[holder].insert(std::move(listener));
}

// This is the live list, topmost last: adding, removing or turning the wheel changes it under a
// caller that is looping over it.
const std::vector<RectanglePropertyHolderBase*>& WendleVisualHoldersManager::holders() const {
    return impl_->holders;
}

// Null means that no listener is registered for the holder; the pointer is good until the holder
// is removed.
const WendleVisualHoldersManager::ListenerSet*
WendleVisualHoldersManager::listeners(RectanglePropertyHolderBase* holder) const {
    const auto it = impl_->listeners.find(holder);
    return it == impl_->listeners.end() ? nullptr : &it->second;
}

bool WendleVisualHoldersManager::control_down() const {
    return impl_->control_down;
}

void WendleVisualHoldersManager::set_control_down(bool down) {
    impl_->set_control_down(down);
}

Velk::Widget& WendleVisualHoldersManager::widget() {
    return *impl_;
}

// As of the last mouse move or wheel turn; dragging does not update it. Null when no holder was
// under the mouse.
RectanglePropertyHolderBase* WendleVisualHoldersManager::hovered() const {
    return impl_->hovered;
}

// A move still in progress is not counted until it is committed.
std::size_t WendleVisualHoldersManager::undo_count() const {
    return impl_->undo_list.size();
}

std::size_t WendleVisualHoldersManager::redo_count() const {
    return impl_->redo_list.size();
}

// Takes no ownership, and null unregisters the current manager.
void set_visual_holders_manager(WendleVisualHoldersManager* manager) {
    manager_instance() = manager;
}

WendleVisualHoldersManager* visual_holders_manager() {
    return manager_instance();
}

bool visual_holders_edit_mode() {
    const WendleVisualHoldersManager* manager = manager_instance();
    return manager && manager->is_shown();
}

} // namespace tavik::wendle
