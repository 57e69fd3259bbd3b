// A rectangle with an ordered list of child widgets: the node of the retained
// widget tree. Children are kept back to front, sorted by z-order; they are
// never owned. Coordinates are relative to the parent's origin.
//
// Lifetime: a destroyed container clears its children's parent pointers, and
// a destroyed widget leaves its parent's list (see Widget.h), so no pointer of
// the tree outlives what it points to. The update pass survives a child that
// removes itself (or a sibling) while it runs: no sibling is skipped or
// repeated.
#pragma once
#include <cstdint>
#include <list>

#include "velk/graphics/Color.h"
#include "velk/widgets/WidgetFlags.h"

namespace Velk {

class Graphics;
class Widget;
class WidgetManager;

class WidgetContainer {
public:
    using WidgetList = std::list<Widget*>;

    WidgetContainer() = default;
    WidgetContainer(const WidgetContainer&) = delete;
    WidgetContainer& operator=(const WidgetContainer&) = delete;
    virtual ~WidgetContainer();

    virtual Rect GetRect();
    virtual bool Intersects(WidgetContainer* other);
    virtual void AddWidget(Widget* widget);
    virtual void RemoveWidget(Widget* widget);
    virtual bool HasWidget(Widget* widget);
    // The manager forgets every role it holds for the widget; empty here.
    virtual void DisableWidget(Widget* widget);
    virtual void RemoveAllWidgets(bool deleteWidgets, bool recursive);
    virtual void SetFocus(Widget* widget);
    // Whether a comes before b in a back-to-front pre-order walk of the
    // subtree (false when b comes first or neither is in it).
    virtual bool IsBelow(Widget* a, Widget* b);
    virtual void MarkAllDirty();
    // Whether the picture stays as it is through an update pass: false marks
    // a container that draws dirty in every update pass. The base says no.
    virtual bool IsStill();
    virtual void BringToFront(Widget* widget);
    virtual void BringToBack(Widget* widget);
    virtual void PutBehind(Widget* widget, Widget* reference);
    virtual void PutInFront(Widget* widget, Widget* reference);
    virtual Point GetAbsPos();
    virtual void MarkDirty(Widget* child);
    virtual void MarkDirty();
    virtual void MarkDirtyFull(Widget* child);
    virtual void MarkDirtyFull();
    virtual void AddedToManager(WidgetManager* manager);
    virtual void RemovedFromManager(WidgetManager* manager);
    virtual void Update();
    virtual void UpdateAll(PassFlags& flags);
    virtual void UpdateF(float fraction);
    virtual void UpdateFAll(PassFlags& flags, float fraction);
    // Draws the container itself in its own coordinates.
    virtual void Draw(Graphics& g);
    // Draws it and its visible subtree; g is translated to its origin.
    virtual void DrawAll(PassFlags& flags, Graphics& g);
    virtual void SysColorChangedAll();
    virtual void SysColorChanged();

    // The front-most visible widget of the subtree at (x, y) (this
    // container's coordinates) that the flags let the mouse reach; found and
    // the local point are set when one is.
    Widget* FindWidgetAt(int x, int y, int32_t flags, bool& found, int* localX = nullptr,
                         int* localY = nullptr);

    const WidgetList& GetChildren() const { return children; }
    WidgetContainer* GetParent() const { return parent; }
    WidgetManager* GetManager() const { return manager; }

    uint32_t lastUpdateNumber = 0;
    int32_t updateCount = 0;
    // Marked for drawing: its own picture or a part's changed.
    bool dirty = false;
    // Its own picture changed since the last frame on the screen (a mark
    // that only passes up from a child leaves it alone).
    bool changed = false;
    // The screen rectangle it showed in on the last frame, and whether it
    // showed at all (kept by the manager for partial frames).
    Rect drawnArea;
    bool drawnShown = false;
    int32_t x = 0, y = 0;
    int32_t width = 0, height = 0;
    bool hasAlpha = false;
    bool clip = true;
    FlagChange flagsMod;
    int32_t zOrder = 0;

protected:
    friend class WidgetManager;

    // Inserts a widget that is in no list, by z-order, at the requested
    // place (an entry of the list, or its end).
    void InsertByZOrder(Widget* widget, WidgetList::iterator place);
    // Takes a child out of the list and puts it back at the requested place;
    // the running update position keeps pointing at the same child.
    void MoveChild(Widget* widget, Widget* reference, bool inFront, bool toEnd);
    WidgetList::iterator Find(Widget* widget);
    // Passes a mark up to the root without marking this one's own picture.
    void PropagateDirty();
    void PropagateDirtyFull();
    // Detaches a child's subtree from the manager, deepest widgets first.
    void Detach(Widget* widget);
    // Walks the children from back to front, bracketed by the flag mod,
    // setting is-over at the base modal widget; used by both update passes.
    template <class Visit> void WalkChildren(PassFlags& flags, Visit visit);

    WidgetList children;
    WidgetManager* manager = nullptr;
    WidgetContainer* parent = nullptr;
    bool positionMoved = false;
    WidgetList::iterator updatePosition = children.end();
};

} // namespace Velk
