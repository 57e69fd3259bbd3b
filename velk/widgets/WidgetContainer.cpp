/*
 * Keeps a widget's children in a list sorted by z-order, lowest first, and runs the update, draw
 * and mouse passes over the tree. Updating and drawing go from the bottom up, and the search for
 * the widget under a point goes from the top down. Marks of change climb through the parents to
 * the root, which alone works out which of its direct children overlap and must be drawn again.
 * Adding a widget hands the manager down its subtree, and removing one takes it away again. The
 * list may change while an update pass walks it, so the walk's position is a member that
 * RemoveWidget and MoveChild take care to keep valid.
 */
#include "velk/widgets/WidgetContainer.h"

#include <iterator>
#include <vector>

#include "velk/graphics/Graphics.h"
#include "velk/text/DrawnText.h"
#include "velk/widgets/Widget.h"
#include "velk/widgets/WidgetManager.h"
#include "velk/widgets/WidgetsFaderEffect.h"

namespace Velk {

namespace {

// Restores a pass's over and under flags on every way out of a container.
class FlagsScope {
public:
    // The change is applied to both sets of flags, whichever is in force. The pass's isOver is not
    // restored, so once the base modal widget has been reached, it stays set for what comes later
    // in the pass.
    FlagsScope(PassFlags& flags, const FlagChange& mod)
        : flags(flags), over(flags.over), under(flags.under) {
        flags.over = mod.Apply(flags.over);
        flags.under = mod.Apply(flags.under);
    }
    FlagsScope(const FlagsScope&) = delete;
    FlagsScope& operator=(const FlagsScope&) = delete;
    ~FlagsScope() {
        flags.over = over;
        flags.under = under;
    }

private:
    PassFlags& flags;
    int32_t over, under;
};

} // namespace

// Children are not deleted. Clearing their parent keeps their own destructors from calling
// RemoveWidget on a container that no longer exists.
WidgetContainer::~WidgetContainer() {
    for (Widget* child : children)
        child->parent = nullptr;
}

Rect WidgetContainer::GetRect() { return Rect(x, y, width, height); }

// Both rectangles must share one coordinate system, as siblings' do. Touching edges do not count:
// 0 to 10 and 10 to 20 do not intersect.
bool WidgetContainer::Intersects(WidgetContainer* other) {
    const Rect r = GetRect();
    const Rect o = other->GetRect();
    return r.x < o.x + o.width && r.y < o.y + o.height && o.x < r.x + r.width &&
           o.y < r.y + r.height;
}

WidgetContainer::WidgetList::iterator WidgetContainer::Find(Widget* widget) {
    for (auto it = children.begin(); it != children.end(); ++it)
        if (*it == widget)
            return it;
    return children.end();
}

bool WidgetContainer::HasWidget(Widget* widget) { return Find(widget) != children.end(); }

// Keeps the list sorted by z-order, with the given place deciding only among equals. The end means
// on top of the equals: adding z 0 to 0, 0, 5 gives 0, 0, 0, 5, with the new one third.
void WidgetContainer::InsertByZOrder(Widget* widget, WidgetList::iterator place) {
    const int32_t z = widget->zOrder;
    WidgetList::iterator q = children.end();
    if (place != children.end()) {
        auto n = place;
        // Lower widgets are skipped first. Stopping at an equal one puts the new widget right
        // before it; stopping at a higher one falls through to the backward search.
        while (n != children.end() && (*n)->zOrder < z)
            ++n;
        if (n != children.end() && (n == children.begin() || (*n)->zOrder == z)) {
            children.insert(n, widget);
            return;
        }
        q = n;
    }
    if (q == children.begin()) {
        children.push_front(widget);
        return;
    }
    // Walks back to the last widget that is not higher and inserts after it; when there is none,
    // the widget becomes the lowest.
    for (auto c = q; c != children.begin();) {
        --c;
        if ((*c)->zOrder <= z) {
            children.insert(std::next(c), widget);
            return;
        }
    }
    children.push_front(widget);
}

void WidgetContainer::AddWidget(Widget* widget) {
    if (!widget || HasWidget(widget))
        return;
    InsertByZOrder(widget, children.end());
    // The links are set before AddedToManager, so that the callback and the marks it makes already
    // find the parent and the manager.
    widget->manager = manager;
    widget->parent = this;
    if (manager) {
        widget->AddedToManager(manager);
        widget->MarkDirtyFull();
        manager->RefreshMouseOver();
    }
    MarkDirty();
}

// Cuts a subtree off from its manager, deepest widgets first, while the parent and child links
// inside it stay, so it can be added again as a whole. The widget must have a manager when this is
// called.
void WidgetContainer::Detach(Widget* widget) {
    WidgetManager* m = widget->manager;
    const std::vector<Widget*> kids(widget->children.begin(), widget->children.end());
    for (Widget* child : kids)
        if (child->manager && widget->HasWidget(child))
            widget->Detach(child);
    m->DisableWidget(widget);
    m->ForgetSaved(widget);
    widget->RemovedFromManager(m);
    m->ForgetDrawn(widget);
    // The widget is still in its parent's list here, and has to be: the siblings it covered are
    // found from its position there. RemoveWidget erases it afterwards.
    if (widget->parent)
        widget->parent->MarkDirtyFull(widget);
    widget->manager = nullptr;
}

// The widget is unlinked but not deleted, and one that is not a child is ignored.
void WidgetContainer::RemoveWidget(Widget* widget) {
    auto it = Find(widget);
    if (it == children.end())
        return;
    if (widget->manager)
        Detach(widget);
    widget->parent = nullptr;
    // Detaching may have run callbacks that changed the list.
    it = Find(widget);
    if (it == children.end())
        return;
    // Keeps a running walk valid. If B of A, B, C removes itself while being visited, the position
    // moves on to C and positionMoved stops the walk from stepping again, which would skip C.
    if (it == updatePosition) {
        ++updatePosition;
        positionMoved = true;
    }
    children.erase(it);
}

void WidgetContainer::DisableWidget(Widget*) {}

// The list shrinks by one each round, so this ends when it is empty. With deleteWidgets but not
// recursive, grandchildren are not deleted; they only lose their parent when the child's
// destructor runs.
void WidgetContainer::RemoveAllWidgets(bool deleteWidgets, bool recursive) {
    while (!children.empty()) {
        Widget* child = children.front();
        RemoveWidget(child);
        if (recursive)
            child->RemoveAllWidgets(deleteWidgets, recursive);
        if (deleteWidgets)
            delete child;
    }
}

void WidgetContainer::SetFocus(Widget*) {}

namespace {

// 1: a met first, 2: b met first, 0: neither.
int FirstMet(const WidgetContainer::WidgetList& list, Widget* a, Widget* b) {
    for (Widget* c : list) {
        if (c == a)
            return 1;
        if (c == b)
            return 2;
        if (const int r = FirstMet(c->GetChildren(), a, b))
            return r;
    }
    return 0;
}

} // namespace

// A parent is met before its children and so counts as below them. The answer is false when
// neither widget is in the tree.
bool WidgetContainer::IsBelow(Widget* a, Widget* b) { return FirstMet(children, a, b) == 1; }

void WidgetContainer::MarkAllDirty() {
    MarkDirty();
    for (Widget* child : children) {
        // Setting the flag first makes the child's own mark return early in the parent, which
        // saves the overlap search; all the children are marked here anyway.
        child->dirty = true;
        child->changed = true;
        child->MarkAllDirty();
    }
}

// Moves a widget only among those of its own z-order: with 0, 0, 5, bringing the first to the
// front makes it second, still under the 5. A widget that is not a child is ignored.
void WidgetContainer::MoveChild(Widget* widget, Widget* reference, bool inFront, bool toEnd) {
    auto it = Find(widget);
    if (it == children.end())
        return;
    WidgetList held;
    // Splicing moves the list node itself, so an iterator to it stays valid, where erasing and
    // inserting anew would not keep it so.
    held.splice(held.end(), children, it);
    WidgetList::iterator place = toEnd ? children.end() : children.begin();
    if (reference) {
        place = Find(reference);
        if (place != children.end() && inFront)
            ++place;
    }
    // Insert a placeholder by z-order, then swap the widget's own node in, so
    // an update position on it stays valid.
    InsertByZOrder(widget, place);
    for (auto at = children.begin(); at != children.end(); ++at) {
        if (*at == widget) {
            children.splice(at, held, held.begin());
            children.erase(at);
            break;
        }
    }
    widget->ZOrderChanged();
    // What lies over what changed within its rectangle: the next frame
    // draws it again.
    widget->changed = true;
}

void WidgetContainer::BringToFront(Widget* widget) { MoveChild(widget, nullptr, false, true); }

void WidgetContainer::BringToBack(Widget* widget) { MoveChild(widget, nullptr, false, false); }

void WidgetContainer::PutBehind(Widget* widget, Widget* reference) {
    // With no reference the widget stands in for it. It has already been taken out of the list, so
    // the search ends at the end and the widget goes on top of its equals.
    MoveChild(widget, reference ? reference : widget, false, true);
}

void WidgetContainer::PutInFront(Widget* widget, Widget* reference) {
    MoveChild(widget, reference ? reference : widget, true, true);
}

Point WidgetContainer::GetAbsPos() {
    if (!parent)
        return Point{x, y};
    const Point p = parent->GetAbsPos();
    return Point{x + p.x, y + p.y};
}

// An already dirty child returns at once, which also ends the recursion between overlapping
// siblings.
void WidgetContainer::MarkDirty(Widget* child) {
    if (child->dirty)
        return;
    PropagateDirty();
    child->dirty = true;
    // Only the root goes on to compare siblings; a container further down has just passed the mark
    // up.
    if (parent)
        return;
    // What lies under a child with alpha shows through it, so the siblings below must be drawn
    // again too.
    if (child->hasAlpha) {
        MarkDirtyFull(child);
        return;
    }
    auto it = Find(child);
    if (it == children.end())
        return;
    // Visible siblings above would be painted over by the child, so they are marked in turn. If A
    // overlaps B and B overlaps C, marking A reaches C even where A and C are apart.
    for (++it; it != children.end(); ++it)
        if ((*it)->visible && (*it)->Intersects(child))
            MarkDirty(*it);
}

void WidgetContainer::MarkDirty() {
    // Set for the widget's own change, while dirty is also set on widgets that are drawn again
    // because of a child or a neighbour.
    changed = true;
    PropagateDirty();
}

void WidgetContainer::PropagateDirty() {
    // The cast holds because a parent is set only by AddWidget, which takes nothing but widgets.
    if (parent)
        parent->MarkDirty(static_cast<Widget*>(this));
    else
        dirty = true;
}

void WidgetContainer::MarkDirtyFull(Widget* child) {
    PropagateDirtyFull();
    child->dirty = true;
    if (parent)
        return;
    auto at = Find(child);
    if (at == children.end())
        return;
    // Clipped to the root, so that a sibling need not cover the parts that lie off it.
    const Rect r = child->GetRect().Intersection(Rect(0, 0, width, height));
    for (auto it = at; it != children.begin();) {
        Widget* s = *--it;
        if (!s->visible)
            continue;
        // Going down, the search stops at the first opaque sibling that covers the rectangle, as
        // nothing below it can show. The far corner is one less because Contains leaves out the
        // right and bottom edges: 100 wide from 10 ends at 109.
        if (!s->hasTransparencies && !s->hasAlpha && s->Contains(r.x, r.y) &&
            s->Contains(r.x + r.width - 1, r.y + r.height - 1)) {
            s->PropagateDirty();
            break;
        }
        if (s->Intersects(child))
            MarkDirty(s);
    }
    for (auto it = at; it != children.end(); ++it)
        if ((*it)->visible && (*it)->Intersects(child))
            MarkDirty(*it);
}

void WidgetContainer::MarkDirtyFull() {
    changed = true;
    PropagateDirtyFull();
}

void WidgetContainer::PropagateDirtyFull() {
    if (parent)
        parent->MarkDirtyFull(static_cast<Widget*>(this));
    else
        dirty = true;
}

void WidgetContainer::AddedToManager(WidgetManager* m) {
    for (Widget* child : children) {
        child->manager = m;
        child->AddedToManager(m);
    }
    MarkDirty();
}

void WidgetContainer::RemovedFromManager(WidgetManager* m) {
    // The callbacks may change the list.
    const std::vector<Widget*> kids(children.begin(), children.end());
    for (Widget* child : kids) {
        // Has to come before the manager pointer is cleared, so the manager lets go of a widget
        // that is still attached.
        m->DisableWidget(child);
        child->RemovedFromManager(m);
        child->manager = nullptr;
    }
    // Keeps the manager from holding a popup pointer to a widget that has left it.
    if (m->popupWidget && static_cast<WidgetContainer*>(m->popupWidget) == this)
        m->popupWidget = nullptr;
}

void WidgetContainer::Update() { ++updateCount; }

bool WidgetContainer::IsStill() { return false; }

// Needs a manager, which both callers check. The position is shared with RemoveWidget, so a visit
// may remove the child being visited.
template <class Visit> void WidgetContainer::WalkChildren(PassFlags& flags, Visit visit) {
    struct EndWalk {
        WidgetContainer& k;
        ~EndWalk() {
            // Also covers a visit that walks the same container again: the outer walk then finds
            // the position at the end and stops without stepping past it.
            k.positionMoved = true;
            k.updatePosition = k.children.end();
        }
    } endWalk{*this};
    updatePosition = children.begin();
    while (updatePosition != children.end()) {
        positionMoved = false;
        Widget* child = *updatePosition;
        // Set before the visit, so the base modal widget itself already counts as over.
        if (child == manager->baseModalWidget)
            flags.isOver = true;
        visit(child);
        if (!positionMoved)
            ++updatePosition;
    }
}

void WidgetContainer::UpdateAll(PassFlags& flags) {
    FlagsScope scope(flags, flagsMod);
    const int32_t e = flags.Effective();
    if (e & WidgetFlag::AlwaysDirty)
        MarkDirty();
    if (!manager)
        return;
    // The manager's count lets a widget update once per pass, even if it is met twice because a
    // sibling moved it further up the list.
    if ((e & WidgetFlag::Update) && lastUpdateNumber != uint32_t(manager->updateCount)) {
        lastUpdateNumber = uint32_t(manager->updateCount);
        Update();
    }
    // What it draws may have changed with anything in this pass, unless its
    // picture is still.
    if ((e & WidgetFlag::Draw) && !IsStill())
        MarkDirty();
    WalkChildren(flags, [&](Widget* child) { child->UpdateAll(flags); });
}

void WidgetContainer::UpdateF(float) {}

void WidgetContainer::UpdateFAll(PassFlags& flags, float fraction) {
    FlagsScope scope(flags, flagsMod);
    if (!manager)
        return;
    // No count guards this one, so UpdateF runs on each call that has the Update flag.
    if (flags.Effective() & WidgetFlag::Update)
        UpdateF(fraction);
    WalkChildren(flags, [&](Widget* child) { child->UpdateFAll(flags, fraction); });
}

void WidgetContainer::Draw(Graphics&) {}

namespace {

// Children left undrawn are activated and count as drawn, as a draw leaves
// them.
void PassOver(const WidgetContainer::WidgetList& children) {
    // A hidden child is not activated and neither is anything inside it, but its dirty flag is
    // cleared like the others.
    for (Widget* child : children) {
        if (child->visible) {
            child->Activate();
            PassOver(child->GetChildren());
        }
        child->dirty = false;
    }
}

} // namespace

// Expects graphics already moved to this widget's origin. The order is the clip, then the fader's
// veil, then the widget's own picture, then the children from lowest to highest, so each covers
// what came before.
void WidgetContainer::DrawAll(PassFlags& flags, Graphics& g) {
    FlagsScope scope(flags, flagsMod);
    if (!manager)
        return;
    const int32_t e = flags.Effective();
    if (clip && (e & WidgetFlag::Clip)) {
        g.ClipRect(0, 0, width, height);
        // Clipped to itself away from what the frame draws (a part of a
        // partial frame, or off the screen), it and its children draw
        // nothing: they are passed over, unless texts are noted.
        if ((g.clipRect.width <= 0 || g.clipRect.height <= 0) && !drawn_text::Noting()) {
            // The veil of a fader widget lies over the whole frame, the
            // parts away from the widget too.
            WidgetsFaderEffect* fader = manager->faderEffect.get();
            if (fader && fader->IsActive() && static_cast<WidgetContainer*>(manager->faderWidget) == this && manager->faderWidget->visible) {
                g.PushState();
                fader->DrawFade(g);
                g.PopState();
            }
            PassOver(children);
            return;
        }
    }
    WidgetsFaderEffect* fader = manager->faderEffect.get();
    Widget* faderWidget = manager->faderWidget;
    if (fader && fader->IsActive() && faderWidget &&
        static_cast<WidgetContainer*>(faderWidget) == this && faderWidget->visible) {
        g.PushState();
        fader->DrawFade(g);
        g.PopState();
    }
    drawn_text::DrawingWidget drawing(this);
    // While a fader is active on a visible widget, the pictures of all widgets go through it in
    // place of a plain Draw.
    if (fader && fader->IsActive() && faderWidget && faderWidget->visible) {
        if (e & WidgetFlag::Draw)
            fader->DrawWidget(this, g);
    } else if (e & WidgetFlag::Draw) {
        // With children, the state is saved around Draw so that what it sets does not leak into
        // their copies; without them nothing uses the graphics afterwards.
        if (children.empty()) {
            Draw(g);
        } else {
            g.PushState();
            Draw(g);
            g.PopState();
        }
    }
    for (Widget* child : children) {
        if (!child->visible)
            continue;
        if (child == manager->baseModalWidget)
            flags.isOver = true;
        // A fresh copy per child keeps its translation and clip away from the next sibling.
        Graphics copy(g);
        copy.Translate(child->x, child->y);
        child->Activate();
        child->DrawAll(flags, copy);
        child->dirty = false;
    }
}

void WidgetContainer::SysColorChangedAll() {
    SysColorChanged();
    for (Widget* child : children)
        child->SysColorChangedAll();
}

void WidgetContainer::SysColorChanged() {}

// The point is local to this container. Children are tried before the widget holding them, so a
// child that sticks out of its parent can still be hit. On a miss, localX and localY are left
// untouched.
Widget* WidgetContainer::FindWidgetAt(int px, int py, int32_t flags, bool& found, int* localX,
                                      int* localY) {
    const int32_t f = flagsMod.Apply(flags);
    Widget* baseModal = manager ? manager->baseModalWidget : nullptr;
    bool below = false;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Widget* c = *it;
        int32_t cf = c->flagsMod.Apply(f);
        // Siblings under the base modal widget get the manager's extra flag change on top of their
        // own. The manager cannot be null here, since below is set only after a match with its
        // modal widget.
        if (below)
            cf = manager->belowModalMod.Apply(cf);
        // Without AllowMouse the whole subtree is left out, while mouseVisible set to false leaves
        // out only the widget itself.
        if ((cf & WidgetFlag::AllowMouse) && c->visible) {
            if (Widget* r = c->FindWidgetAt(px - c->x, py - c->y, cf, found, localX, localY)) {
                found = true;
                return r;
            }
            const Rect r = c->GetInsetRect();
            // A point refused by AcceptsPoint falls through to the siblings below. For a point at
            // 50 and a child at x 30, the child is asked about 20.
            if (c->mouseVisible && px >= r.x && px < r.x + r.width && py >= r.y &&
                py < r.y + r.height && c->AcceptsPoint(px - c->x, py - c->y)) {
                found = true;
                if (localX)
                    *localX = px - c->x;
                if (localY)
                    *localY = py - c->y;
                return c;
            }
        }
        if (c == baseModal)
            below = true;
    }
    found = false;
    return nullptr;
}

} // namespace Velk
