/*
 * Routes window input to a tree of widgets, runs its update passes and draws it to an image,
 * either whole or just the parts that changed. Mouse events are hit-tested into three roles, the
 * widget under the cursor, the pressed one and the focused one, and key events go to the focused
 * one. DisableWidget and ForgetSaved must drop a widget from these roles and from the modal stack
 * before it goes away. Update passes leave dirty and changed marks. DrawToScreen turns these
 * marks, together with the record of the last frame, into areas, draws them through DrawWidgetsTo
 * and records the new state for the next comparison.
 */
#include "velk/widgets/WidgetManager.h"

#include <algorithm>
#include <optional>

#include "platform/window/keys.h"
#include "platform/window/window.h"
#include "velk/app/VelkAppBase.h"
#include "velk/d3d/D3DImage.h"
#include "velk/d3d/D3DInterface.h"
#include "velk/graphics/Graphics.h"
#include "velk/text/DrawnText.h"
#include "velk/widgets/InputProcessorBase.h"
#include "velk/widgets/WidgetsFaderEffect.h"

namespace Velk {

namespace {

void AppendChildren(const WidgetContainer::WidgetList& list, std::vector<Widget*>& out) {
    for (Widget* w : list)
        out.push_back(w);
}

// Calls f on every widget of the trees in list, each before its children.
template <class F> void ForEachWidget(const WidgetContainer::WidgetList& list, const F& f) {
    // The list is walked live, so f must not add or remove widgets; the callers here just reset a
    // flag.
    for (Widget* w : list) {
        f(*w);
        ForEachWidget(w->GetChildren(), f);
    }
}

// Clears the current context on every way out of a draw.
struct ContextScope {
    Graphics*& current;
    ContextScope(Graphics*& c, Graphics* g) : current(c) { current = g; }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
    // The pointer goes back to null, not to its former value: once an inner scope on the same
    // pointer ends, the code left in an outer scope has no current context.
    ~ContextScope() { current = nullptr; }
};

} // namespace

// The root is its own manager, so the pointer it inherits from the container is set here as it is
// in an attached widget.
WidgetManager::WidgetManager(VelkAppBase* application) : app(application) { manager = this; }

WidgetManager::~WidgetManager() {
    // Detach the whole tree without calling anyone: no widget keeps a
    // pointer to this manager, and the top-level ones no longer name it as
    // their parent.
    std::vector<Widget*> pending;
    AppendChildren(children, pending);
    for (Widget* top : children)
        top->parent = nullptr;
    // An explicit stack replaces recursion. A widget's children are pushed after its manager
    // pointer is cleared, so the whole depth is reached, while parent pointers between nested
    // widgets stay intact.
    while (!pending.empty()) {
        Widget* w = pending.back();
        pending.pop_back();
        w->manager = nullptr;
        AppendChildren(w->children, pending);
    }
    // With the list empty, the base destructor that runs next finds no children left to work on.
    children.clear();
}

// Maps a click code to the bit used in buttonsDown and heldButtons: -1 and -2 both give the right
// bit, 3 the middle one, and 1 and 2 share the left bit. ReleaseButtons holds the reverse table,
// so the two must change together.
int WidgetManager::ButtonBit(int clickCode) {
    if (clickCode < 0)
        return RightBit;
    if (clickCode == 3)
        return MiddleBit;
    return LeftBit;
}

int32_t WidgetManager::GetRootFlags() const {
    return windowHasFocus ? defaultFlags : lostFocusMod.Apply(defaultFlags);
}

// Derives the flags for both sides of the modal widget from the root flags. With no base modal
// widget a pass starts as over, so the under flags go unused; otherwise it starts as under until
// the walk reaches the modal widget.
void WidgetManager::GetPassFlags(PassFlags& flags) {
    flags.over = GetRootFlags();
    flags.under = belowModalMod.Apply(flags.over);
    flags.isOver = baseModalWidget == nullptr;
}

Widget* WidgetManager::GetWidgetAt(int px, int py, int* localX, int* localY) {
    bool found = false;
    Widget* w = FindWidgetAt(px, py, GetRootFlags(), found, localX, localY);
    // A disabled widget still blocks the point: the answer is null, not the next widget behind it.
    // The local coordinates may have been written even then.
    return w && !w->disabled ? w : nullptr;
}

// Stores the two rectangles that MapMousePoint scales between and sizes the manager from the
// destination. The lock is released before the watchers are woken, so one that maps a point at
// once does not wait on this thread.
void WidgetManager::SetMouseMapping(const Rect& destination, const Rect& source) {
    {
        std::lock_guard<std::mutex> guard(mappingLock);
        mouseDestRect = destination;
        mouseSourceRect = source;
    }
    // The cursor thread maps the cursor through these rectangles.
    platform::wake_cursor_watchers();
    // The destination's offset counts as a margin on both sides: x 40 and width 720 give a width
    // of 800.
    width = destination.width + 2 * destination.x;
    height = destination.height + 2 * destination.y;
}

// Scales a point in place from the source rectangle to the destination. With a 1920x1080 source
// and an 800x600 destination, both at the origin, (960, 540) becomes (400, 300).
void WidgetManager::MapMousePoint(int& px, int& py) {
    std::lock_guard<std::mutex> guard(mappingLock);
    const Rect& d = mouseDestRect;
    const Rect& s = mouseSourceRect;
    // An empty rectangle would mean a division by zero or a clamp with its upper bound below its
    // lower one, so the last mapped point is repeated instead.
    if (s.width <= 0 || s.height <= 0 || d.width <= 0 || d.height <= 0) {
        px = lastMappedX;
        py = lastMappedY;
        return;
    }
    // The product is taken in 64 bits, as a large coordinate times a width can overflow an int.
    // Multiplying before dividing keeps the precision that an integer scale factor would lose.
    const int64_t mx = (int64_t(px) - s.x) * d.width / s.width + d.x;
    const int64_t my = (int64_t(py) - s.y) * d.height / s.height + d.y;
    px = int(std::clamp<int64_t>(mx, 0, d.width - 1));
    py = int(std::clamp<int64_t>(my, 0, d.height - 1));
    lastMappedX = px;
    lastMappedY = py;
}

// The role and the flag are set before MouseEnter runs, so a handler that asks the manager or
// removes the widget meets a consistent state. LeaveWidget clears them before its callbacks for
// the same reason.
void WidgetManager::EnterWidget(Widget* w) {
    overWidget = w;
    w->isOver = true;
    w->MouseEnter();
    if (w->handCursor)
        w->ShowHandCursor(true);
}

void WidgetManager::LeaveWidget(Widget* w) {
    overWidget = nullptr;
    w->isOver = false;
    w->MouseLeave();
    if (w->handCursor)
        w->ShowHandCursor(false);
}

// Brings the hover role in line with the point: the old widget is left before the new one is
// entered, and the new one gets a move right after its enter. If the widget stays the same, a move
// is sent just when the point differs from the last one, so RefreshMouseOver can call this with
// the stored point without sending repeated moves.
void WidgetManager::TrackMouse(int px, int py) {
    const int prevX = lastMouseX, prevY = lastMouseY;
    lastMouseX = px;
    lastMouseY = py;
    int lx = 0, ly = 0;
    Widget* w = GetWidgetAt(px, py, &lx, &ly);
    if (w != overWidget) {
        if (overWidget)
            LeaveWidget(overWidget);
        if (w) {
            EnterWidget(w);
            w->MouseMove(lx, ly);
        }
    } else if (w && (px != prevX || py != prevY)) {
        w->MouseMove(lx, ly);
    }
}

bool WidgetManager::MouseMove(int px, int py, int touchId) {
    // Input forces the next screen draw: NeedsDrawing answers yes and DrawToScreen draws the whole
    // frame. DrawWidgetsTo resets the flag once it has drawn to the screen.
    inputSinceDraw = true;
    // While a press is held, moves become drags for the pressed widget and no other widget is
    // entered. This holds for a press on empty space too, where pressedWidget is null.
    if (heldButtons) {
        MouseDrag(px, py);
    } else {
        mouseIn = true;
        TrackMouse(px, py);
    }
    // The processor receives the event in addition to the widgets and after them. A touch id of -1
    // stands for the mouse; other values take the touch calls.
    if (inputProcessor) {
        if (touchId == -1)
            inputProcessor->MouseMove(px, py);
        else
            inputProcessor->TouchMove(px, py, touchId);
    }
    return true;
}

// Sends the move to the pressed widget wherever the point lies, so its local coordinates may be
// negative or beyond its size. Hover is limited to that widget: it is left when the point moves
// off it and entered again on return.
void WidgetManager::MouseDrag(int px, int py) {
    mouseIn = true;
    lastMouseX = px;
    lastMouseY = py;
    if (overWidget && overWidget != pressedWidget)
        LeaveWidget(overWidget);
    Widget* p = pressedWidget;
    if (!p)
        return;
    const Point abs = p->GetAbsPos();
    p->MouseDrag(px - abs.x, py - abs.y);
    Widget* h = GetWidgetAt(px, py);
    // pressedWidget is compared again because the drag handler may have ended the press, for
    // example by disabling the widget.
    if (h == p && pressedWidget == p) {
        if (!overWidget)
            EnterWidget(p);
    } else if (overWidget) {
        LeaveWidget(overWidget);
    }
}

bool WidgetManager::MouseDown(int px, int py, int clickCode, int touchId) {
    inputSinceDraw = true;
    const int bit = ButtonBit(clickCode);
    buttonsDown |= bit;
    // Hover is updated first, so a press that arrives without a preceding move still enters the
    // widget before MouseDown reaches it.
    TrackMouse(px, py);
    // A press outside the popup closes it. The role is cleared before the removal, so code run by
    // RemoveWidget no longer finds a popup.
    if (popupWidget && !popupWidget->Contains(px, py)) {
        Widget* popup = popupWidget;
        popupWidget = nullptr;
        RemoveWidget(popup);
    }
    int lx = 0, ly = 0;
    // The hit test is repeated here because the enter handlers or the popup's removal may have
    // changed what lies at the point.
    Widget* w = GetWidgetAt(px, py, &lx, &ly);
    // A second button pressed during a hold goes to the widget that has the first one, wherever
    // the point is, with the coordinates made relative to it.
    if (pressedWidget) {
        w = pressedWidget;
        const Point abs = w->GetAbsPos();
        lx = px - abs.x;
        ly = py - abs.y;
    }
    heldButtons |= bit;
    pressedWidget = w;
    if (w) {
        if (w->WantsFocus())
            SetFocus(w);
        w->isDown = true;
        w->MouseDown(lx, ly, clickCode);
    }
    if (inputProcessor) {
        if (touchId == -1)
            inputProcessor->MouseDown(px, py, clickCode);
        else
            inputProcessor->TouchDown(px, py, touchId);
    }
    return true;
}

bool WidgetManager::MouseUp(int px, int py, int clickCode, int touchId) {
    inputSinceDraw = true;
    const int bit = ButtonBit(clickCode);
    buttonsDown &= ~bit;
    Widget* p = pressedWidget;
    // The release reaches the widget just when its press is still held. After DisableWidget or
    // CancelPress has delivered a release of its own, heldButtons lacks the bit and the real
    // button-up is not sent a second time.
    if (p && (heldButtons & bit)) {
        heldButtons &= ~bit;
        // The widget keeps the press until its last button is up: with left and right held,
        // releasing left leaves pressedWidget set.
        if (!heldButtons)
            pressedWidget = nullptr;
        p->isDown = false;
        const Point abs = p->GetAbsPos();
        p->MouseUp(px - abs.x, py - abs.y, clickCode);
    } else {
        heldButtons &= ~bit;
    }
    // Hover stood still for other widgets during the hold, so the widget now under the cursor is
    // entered here.
    TrackMouse(px, py);
    if (inputProcessor) {
        if (touchId == -1)
            inputProcessor->MouseUp(px, py, clickCode);
        else
            inputProcessor->TouchUp(px, py, touchId);
    }
    return true;
}

bool WidgetManager::MouseWheel(int steps) {
    inputSinceDraw = true;
    // The wheel goes to the focused widget, not to the one under the cursor.
    if (focusWidget)
        focusWidget->MouseWheel(steps);
    if (inputProcessor)
        inputProcessor->MouseWheel(steps);
    return true;
}

bool WidgetManager::MouseHover(int px, int py) {
    inputSinceDraw = true;
    if (inputProcessor)
        inputProcessor->MouseHover(px, py);
    return true;
}

bool WidgetManager::MouseLeaveWindow() {
    inputSinceDraw = true;
    if (inputProcessor)
        inputProcessor->MouseLeave();
    return true;
}

bool WidgetManager::MouseExit(int, int) {
    inputSinceDraw = true;
    mouseIn = false;
    if (overWidget)
        LeaveWidget(overWidget);
    return true;
}

// Re-evaluates hover at the last known point, for when the tree changed and the mouse did not.
// During a press it can leave the pressed widget but not enter one; with the cursor outside the
// window and no press it does nothing.
void WidgetManager::RefreshMouseOver() {
    if (pressedWidget) {
        if (overWidget && GetWidgetAt(lastMouseX, lastMouseY) != pressedWidget)
            LeaveWidget(overWidget);
    } else if (mouseIn) {
        TrackMouse(lastMouseX, lastMouseY);
    }
}

// Sends a release at the last mouse position for each bit in buttons: left and right together give
// MouseUp with code 1, then with -1. The caller clears heldButtons and pressedWidget itself.
void WidgetManager::ReleaseButtons(Widget* w, int32_t buttons) {
    static const int kBits[3][2] = {{LeftBit, 1}, {RightBit, -1}, {MiddleBit, 3}};
    for (const auto& b : kBits) {
        if (!(buttons & b[0]))
            continue;
        w->isDown = false;
        const Point abs = w->GetAbsPos();
        w->MouseUp(lastMouseX - abs.x, lastMouseY - abs.y, b[1]);
    }
}

void WidgetManager::CancelPress() {
    if (!pressedWidget || !heldButtons)
        return;
    ReleaseButtons(pressedWidget, heldButtons);
    heldButtons = 0;
    pressedWidget = nullptr;
}

void WidgetManager::ClearKeyStates() {
    keys.fill(false);
    pendingLead = 0;
}

bool WidgetManager::KeyDown(int key) {
    inputSinceDraw = true;
    // Codes outside the table are not recorded but are still passed on, so LostFocus sends no
    // release for them.
    if (key >= 0 && key < kKeyCount)
        keys[size_t(key)] = true;
    if (focusWidget)
        focusWidget->KeyDown(key);
    if (inputProcessor)
        inputProcessor->KeyDown(key);
    return true;
}

bool WidgetManager::KeyUp(int key) {
    inputSinceDraw = true;
    if (key >= 0 && key < kKeyCount)
        keys[size_t(key)] = false;
    // Releasing Tab while Control is down stops here, as KeyChar keeps the Control+Tab character
    // from the focused widget.
    if (key == VK_TAB && keys[VK_CONTROL])
        return true;
    if (focusWidget)
        focusWidget->KeyUp(key);
    if (inputProcessor)
        inputProcessor->KeyUp(key);
    return true;
}

bool WidgetManager::KeyChar(wchar_t unit) {
    inputSinceDraw = true;
    wchar_t ch = unit;
    // A lead surrogate is held back until its trail arrives, and a trail without a lead is
    // dropped. Any other character discards a waiting lead.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        pendingLead = unit;
        return true;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (!pendingLead)
            return true;
        ch = wchar_t(0x10000 + ((pendingLead - 0xD800) << 10) + (unit - 0xDC00));
    }
    pendingLead = 0;
    // Control+Tab goes to its own widget and is consumed even when none is set, so neither the
    // focused widget nor the processor sees it.
    if (ch == L'\t' && keys[VK_CONTROL]) {
        if (controlTabWidget)
            controlTabWidget->KeyChar(L'\t');
        return true;
    }
    if (focusWidget)
        focusWidget->KeyChar(ch);
    if (inputProcessor)
        inputProcessor->KeyChar(ch);
    return true;
}

bool WidgetManager::GotFocus() {
    inputSinceDraw = true;
    if (windowHasFocus)
        return true;
    windowHasFocus = true;
    if (focusWidget)
        focusWidget->GotFocus();
    return true;
}

bool WidgetManager::LostFocus() {
    inputSinceDraw = true;
    if (!windowHasFocus)
        return true;
    buttonsDown = 0;
    // Releases for the recorded keys are sent now, since their real key-ups will go to another
    // window. Codes run upwards and Tab lies below Control, so when Tab is reached the Control
    // state is still set and the same exception as in KeyUp applies.
    for (int key = 0; key < kKeyCount; ++key) {
        if (!keys[size_t(key)])
            continue;
        keys[size_t(key)] = false;
        if (key == VK_TAB && keys[VK_CONTROL])
            continue;
        if (focusWidget)
            focusWidget->KeyUp(key);
        if (inputProcessor)
            inputProcessor->KeyUp(key);
    }
    windowHasFocus = false;
    if (focusWidget)
        focusWidget->LostFocus();
    return true;
}

// Moves the focus, telling the old widget before the new one. Null, or a widget that is not
// attached to this manager, leaves no focus. While the window is inactive the new widget is just
// stored, and GotFocus tells it later.
void WidgetManager::SetFocus(Widget* w) {
    if (w == focusWidget)
        return;
    if (focusWidget)
        focusWidget->LostFocus();
    if (w && w->manager == this) {
        focusWidget = w;
        if (windowHasFocus)
            w->GotFocus();
    } else {
        focusWidget = nullptr;
    }
}

// Takes the widget out of its live roles and sends the matching leave, release and focus-loss
// calls. Pointers saved in the modal stack are the business of ForgetSaved.
void WidgetManager::DisableWidget(Widget* w) {
    if (!w)
        return;
    if (w == overWidget)
        LeaveWidget(w);
    if (w == pressedWidget) {
        // Cleared before the release is sent, so a MouseUp handler that disables the widget again
        // does not start a second release.
        pressedWidget = nullptr;
        ReleaseButtons(w, heldButtons);
        heldButtons = 0;
    }
    if (w == focusWidget) {
        focusWidget = nullptr;
        w->LostFocus();
    }
    if (w == baseModalWidget)
        baseModalWidget = nullptr;
    // The veil goes with its widget: an effect left without one veils
    // nothing, yet would have every later frame drawn whole.
    if (w == faderWidget) {
        faderWidget = nullptr;
        faderEffect.reset();
    }
}

// Blanks saved pointers so that PopModal cannot make a departed widget modal or focused again. The
// entries stay on the stack; a blank previousBaseModal makes PopModal unwind further.
void WidgetManager::ForgetSaved(Widget* w) {
    for (ModalEntry& e : modalStack) {
        if (e.previousBaseModal == w)
            e.previousBaseModal = nullptr;
        if (e.previousFocus == w)
            e.previousFocus = nullptr;
    }
    if (controlTabWidget == w)
        controlTabWidget = nullptr;
}

// Sets the modal widget and what it takes from the widgets below, then ends hover, press and focus
// there if the mod removes the flag they depend on. A mod that removes just AllowFocus leaves a
// running press alone.
void WidgetManager::SetModalWidget(Widget* w, const FlagChange& mod) {
    baseModalWidget = w;
    belowModalMod = mod;
    // Without a modal widget nothing lies under it.
    if (!w)
        return;
    if (overWidget && mod.Removes(WidgetFlag::AllowMouse) && IsBelow(overWidget, w))
        LeaveWidget(overWidget);
    if (pressedWidget && mod.Removes(WidgetFlag::AllowMouse) && IsBelow(pressedWidget, w)) {
        Widget* p = pressedWidget;
        const int32_t buttons = heldButtons;
        // The press is taken out of the fields before MouseUp runs, so the handler sees it as
        // over; the copies carry what the release needs.
        pressedWidget = nullptr;
        heldButtons = 0;
        ReleaseButtons(p, buttons);
    }
    if (focusWidget && mod.Removes(WidgetFlag::AllowFocus) && IsBelow(focusWidget, w)) {
        Widget* f = focusWidget;
        focusWidget = nullptr;
        f->LostFocus();
    }
}

void WidgetManager::PushModal(Widget* w, const FlagChange& mod) {
    // The entry is saved first because SetModalWidget may drop the focus, and PopModal needs the
    // earlier one to give it back.
    modalStack.push_back(ModalEntry{w, baseModalWidget, focusWidget, belowModalMod});
    SetModalWidget(w, mod);
}

void WidgetManager::PushModal(Widget* w) { PushModal(w, defaultBelowModalMod); }

// Undoes the top entry; a widget that is not on top is ignored.
void WidgetManager::PopModal(Widget* w) {
    if (modalStack.empty() || modalStack.back().widget != w)
        return;
    for (;;) {
        const ModalEntry e = modalStack.back();
        // Unwinding goes on while the restored modal widget is null and entries remain. If B was
        // pushed over A and A was then forgotten, popping B restores null with two entries on the
        // stack, so A's entry is undone as well.
        const bool done = e.previousBaseModal != nullptr || modalStack.size() == 1;
        SetModalWidget(e.previousBaseModal, e.previousBelowModalMod);
        // The saved focus returns just when no widget holds the focus, so a focus that survived
        // the modal widget is kept.
        if (!focusWidget) {
            focusWidget = e.previousFocus;
            if (focusWidget)
                focusWidget->GotFocus();
        }
        modalStack.pop_back();
        if (done || modalStack.empty())
            break;
    }
}

void WidgetManager::SetPopupWidget(Widget* w) {
    popupWidget = w;
    AddWidget(w);
}

void WidgetManager::RemovePopupWidget() {
    if (!popupWidget)
        return;
    Widget* popup = popupWidget;
    popupWidget = nullptr;
    RemoveWidget(popup);
}

void WidgetManager::SetFader(Widget* w, std::shared_ptr<WidgetsFaderEffect> effect) {
    faderWidget = w;
    faderEffect = std::move(effect);
}

void WidgetManager::SetInputProcessor(std::shared_ptr<InputProcessorBase> processor) {
    inputProcessor = std::move(processor);
}

bool WidgetManager::UpdateWidgets() {
    PassFlags flags;
    GetPassFlags(flags);
    // The fader takes seconds: a step of 10 ms is passed as 0.01, and without an app the step is
    // 0.
    if (faderEffect)
        faderEffect->Update(float(app ? app->GetUpdateStepMs() : 0) / 1000.0f);
    ++updateCount;
    lastUpdateNumber = uint32_t(updateCount);
    UpdateAll(flags);
    return dirty;
}

bool WidgetManager::UpdateWidgetsF(float fraction) {
    PassFlags flags;
    GetPassFlags(flags);
    UpdateFAll(flags, fraction);
    return dirty;
}

// The base answer would mark the manager dirty in every update pass, and UpdateWidgets would then
// report a change each time.
bool WidgetManager::IsStill() { return true; }

// Draws a frame and returns whether any area was drawn. With changedOnly it may skip the frame or
// limit it to the changed areas. The areas must be collected before ClearChanged and RecordDrawn,
// which overwrite the marks and the record they are worked out from.
bool WidgetManager::DrawToScreen(bool changedOnly) {
    Graphics g(destImage);
    if (changedOnly && !NeedsDrawing(g))
        return false;
    // While this flag is on, DrawWidgetsTo clears dirty marks and updates the record of the last
    // frame. The guard resets it on every way out.
    struct ToScreen {
        bool& on;
        explicit ToScreen(bool& flag) : on(flag) { on = true; }
        ~ToScreen() { on = false; }
    } toScreen(drawingScreen);
    ++screenFrame;
    const Rect screen = g.clipRect;
    drawnAreas.Clear();
    drawnAreas.SetBounds(screen);
    // A veil that stands as it was drawn lies over a part as over the whole:
    // the frames under it may be partial.
    const bool whole = !partialDraws || !changedOnly || inputSinceDraw || faderWidget != drawnFaderWidget ||
                       faderEffect.get() != drawnFaderEffect || (faderEffect && !faderEffect->IsStill()) ||
                       popupWidget != drawnPopupWidget ||
                       Layout() != drawnLayout || pendingAreas.Whole();
    // A failed collection may leave some areas behind; adding the whole covers them.
    if (whole || !CollectChangedAreas(drawnAreas))
        drawnAreas.AddWhole();
    // These include the places of widgets that ForgetDrawn reported, which a walk of the present
    // tree may no longer reach.
    for (const Rect& r : pendingAreas.Rects())
        drawnAreas.Add(r);
    pendingAreas.Clear();
    drawnAreas.Add(overlayArea);
    drawnAreas.Separate();
    // Changes all over the screen make a whole frame (which a kept backdrop
    // draws with one copy).
    if (!drawnAreas.Whole() && drawnAreas.Rects().size() == 1 && drawnAreas.Rects().front().Intersection(screen) == screen)
        drawnAreas.AddWhole();
    // The frame and part calls are made just when the target is the device's own screen image;
    // another target is drawn without them.
    D3DInterface* device = app && app->mD3DInterface && destImage == app->mD3DInterface->GetScreenImage()
                               ? app->mD3DInterface
                               : nullptr;
    if (device)
        device->BeginFrame(drawnAreas);
    // Marks that come while the frame draws are kept for the next one.
    ClearChanged();
    if (drawnAreas.Whole()) {
        ContextScope scope(currentContext, &g);
        g.SetFastStretch(false);
        g.SetLinearFilter(true);
        DrawWidgetsTo(g);
    } else {
        bool first = true;
        // Each area gets a full pass over the tree, clipped to it: three areas mean three calls of
        // DrawWidgetsTo. Covering is judged per area, so a small widget can hide what lies below
        // it in one part.
        for (const Rect& r : drawnAreas.Rects()) {
            if (device)
                device->BeginPart(r);
            // Texts drawn on the screen are noted once a frame.
            std::optional<drawn_text::Quiet> quiet;
            if (!first)
                quiet.emplace();
            first = false;
            Graphics part(destImage);
            part.clipRect = part.clipLimit = r;
            ContextScope scope(currentContext, &part);
            part.SetFastStretch(false);
            part.SetLinearFilter(true);
            DrawWidgetsTo(part);
        }
        // No pass ran to clear the dirty marks, and NeedsDrawing would keep answering yes because
        // of them.
        if (drawnAreas.Empty()) {
            // Marked, but nothing of it shows: the marks count as drawn.
            ForEachWidget(children, [](Widget& w) { w.dirty = false; });
        }
    }
    RecordDrawn();
    return !drawnAreas.Empty();
}

// Queues the place where the widget was last seen, so the next frame repaints what was behind it.
// With drawnShown off, the widget counts as newly shown if it appears again.
void WidgetManager::ForgetDrawn(Widget* widget) {
    if (widget->drawnShown)
        pendingAreas.Add(widget->drawnArea);
    widget->drawnShown = false;
}

// Adds the screen areas that differ from the last frame, or returns false when parts cannot
// describe the change, as when the manager itself changed.
bool WidgetManager::CollectChangedAreas(DirtyAreas& areas) {
    if (changed)
        return false;
    struct Walk {
        DirtyAreas& areas;
        bool ok = true;
        void Visit(const WidgetList& list, int ox, int oy, bool parentShown, int32_t over, int32_t under) {
            for (Widget* w : list) {
                const bool shown = parentShown && w->visible;
                const Rect at(ox + w->x, oy + w->y, w->width, w->height);
                // A moved widget adds both places: a 50x20 widget going from (10, 10) to (30, 10)
                // adds the old rectangle, to uncover it, and the new one.
                if (shown != w->drawnShown || (shown && at != w->drawnArea)) {
                    if (w->drawnShown)
                        areas.Add(w->drawnArea);
                    if (shown)
                        areas.Add(at);
                }
                // The walk does not track which side of the modal widget it is on, so both flag
                // sets are carried down and clipping must hold in both.
                const int32_t o = w->flagsMod.Apply(over), u = w->flagsMod.Apply(under);
                if (shown && w->changed) {
                    // A widget drawing past its rectangle may change any pixel.
                    if (!w->clip || !(o & WidgetFlag::Clip) || !(u & WidgetFlag::Clip)) {
                        ok = false;
                        return;
                    }
                    w->AddChangedAreas(areas, at.x, at.y);
                }
                // Hidden widgets are descended into as well: their children count as not shown,
                // and those visible on the last frame add the places they left.
                Visit(w->children, at.x, at.y, shown, o, u);
                if (!ok)
                    return;
            }
        }
    } walk{areas};
    PassFlags flags;
    GetPassFlags(flags);
    walk.Visit(children, 0, 0, true, flagsMod.Apply(flags.over), flagsMod.Apply(flags.under));
    return walk.ok;
}

void WidgetManager::ClearChanged() {
    changed = false;
    ForEachWidget(children, [](Widget& w) { w.changed = false; });
}

// Notes where the widgets stand and whether they show, hidden ones included, as the state
// CollectChangedAreas compares with next time.
void WidgetManager::RecordDrawn() {
    struct Walk {
        static void Visit(const WidgetList& list, int ox, int oy, bool parentShown) {
            for (Widget* w : list) {
                w->drawnShown = parentShown && w->visible;
                w->drawnArea = Rect(ox + w->x, oy + w->y, w->width, w->height);
                Visit(w->children, w->drawnArea.x, w->drawnArea.y, w->drawnShown);
            }
        }
    };
    Walk::Visit(children, 0, 0, true);
}

// Lists the visible top-level widgets from back to front with place, size and flag mod. As the
// order is part of the comparison, swapping two widgets makes the next frame whole.
std::vector<WidgetManager::DrawnWidget> WidgetManager::Layout() const {
    std::vector<DrawnWidget> layout;
    for (Widget* w : children)
        if (w->visible)
            layout.push_back({w, w->x, w->y, w->width, w->height, w->flagsMod.add, w->flagsMod.remove});
    return layout;
}

// Decides whether a frame is needed without drawing. A dirty top-level widget counts just when it
// is visible and not behind a full cover, so changes under an opaque screen cause no redraw.
bool WidgetManager::NeedsDrawing(const Graphics& g) {
    if (inputSinceDraw || faderWidget != drawnFaderWidget || faderEffect.get() != drawnFaderEffect ||
        (faderEffect && !faderEffect->IsStill()) || popupWidget != drawnPopupWidget ||
        Layout() != drawnLayout || !pendingAreas.Empty())
        return true;
    // A pass activates the fader first: it counts as veiling.
    PassFlags flags;
    GetPassFlags(flags);
    const Widget* first = FrontmostCover(g, flags, faderEffect != nullptr);
    bool covered = first != nullptr;
    for (Widget* w : children) {
        if (w == first)
            covered = false;
        if (w->visible && !covered && w->dirty)
            return true;
    }
    return false;
}

void WidgetManager::DrawWidgetsTo(Graphics& g) {
    drawn_text::DrawingScreen screen(g.destImage);
    PassFlags flags;
    GetPassFlags(flags);
    ContextScope scope(currentContext, &g);
    // Activated before the cover is sought, because FrontmostCover depends on whether the veil is
    // active.
    if (faderEffect)
        faderEffect->Activate();
    const Widget* first = FrontmostCover(g, flags, faderEffect && faderEffect->IsActive());
    bool covered = first != nullptr;
    for (Widget* w : children) {
        if (!w->visible)
            continue;
        if (w == first) {
            covered = false;
            // The fader widget lay under the cover: its veil would too.
            if (w != faderWidget && faderEffect && faderEffect->IsActive())
                faderEffect->SkipFade();
        }
        if (covered) {
            // Nothing of it would show; it is activated as a draw would.
            ActivateAsDrawn(w);
            if (drawingScreen)
                w->dirty = false;
            continue;
        }
        // Each widget draws through its own copy, so its translation and other state do not carry
        // over to the next one.
        Graphics copy(g);
        copy.Translate(w->x, w->y);
        w->Activate();
        w->DrawAll(flags, copy);
        // Marks that come while it draws (its parts set up for drawing)
        // count as drawn, as the pass does for every nested widget.
        if (drawingScreen)
            w->dirty = false;
    }
    // Only the frame drawn to the screen is what the screen shows: other
    // drawings (a screenshot, a control's picture) leave the record alone.
    if (!drawingScreen)
        return;
    inputSinceDraw = false;
    drawnLayout = Layout();
    drawnFaderWidget = faderWidget;
    drawnFaderEffect = faderEffect.get();
    drawnPopupWidget = popupWidget;
}

// Searches from front to back for a visible widget that fills the clip area and hides what is
// below; null means nothing may be skipped. For an 800x600 area at the origin, a widget at (0, 0)
// of 800x600 qualifies and one of 799x600 does not.
const Widget* WidgetManager::FrontmostCover(const Graphics& g, const PassFlags& flags, bool veiled) {
    const Rect& area = g.clipRect;
    if (area.width <= 0 || area.height <= 0)
        return nullptr;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Widget* w = *it;
        if (!w->visible)
            continue;
        const float left = g.transX + float(w->x), top = g.transY + float(w->y);
        // Draw must be set in both flag sets, as the side of the modal widget is not worked out
        // here.
        const bool drawn = (w->flagsMod.Apply(flags.over) & WidgetFlag::Draw) &&
                           (w->flagsMod.Apply(flags.under) & WidgetFlag::Draw);
        if (!drawn || left > float(area.x) || top > float(area.y) ||
            left + float(w->width) < float(area.x + area.width) ||
            top + float(w->height) < float(area.y + area.height) || !w->HidesWidgetsBelow())
            continue;
        // While a veil is active, widgets are drawn through it up to the
        // fader widget, and normally after it: only the fader widget or one
        // in front of it hides what lies below (the veil then lies under
        // the cover too).
        if (!veiled || w == faderWidget)
            return w;
        // The fader widget may be nested, while this list holds top-level widgets, so its
        // top-level ancestor is compared. The cover counts just when that ancestor is visible and
        // behind it.
        const Widget* holder = faderWidget;
        while (holder && holder->GetParent() && holder->GetParent() != this)
            holder = static_cast<const Widget*>(holder->GetParent());
        for (auto behind = std::next(it); behind != children.rend(); ++behind)
            if (*behind == holder && holder->visible)
                return w;
        return nullptr;
    }
    return nullptr;
}

void WidgetManager::ActivateAsDrawn(Widget* widget) {
    widget->Activate();
    // Activate may have taken the widget out of the tree; its children are then left alone.
    if (!widget->GetManager())
        return;
    for (Widget* child : widget->GetChildren()) {
        if (child->visible)
            ActivateAsDrawn(child);
        child->dirty = false;
    }
}

} // namespace Velk
