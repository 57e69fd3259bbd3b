// The root of the widget tree. It routes every mouse, wheel, key, character
// and window-focus event to the right widget (the one under the pointer, the
// one holding a press, the focus widget), then to the input processor; keeps
// the mouse-over and focus states, the modal layer, one popup and one fader;
// tracks the held keys; and runs the update and draw passes.
//
// Only the main thread touches it, except MapMousePoint, which the cursor
// thread also calls: the mapping rectangles and the last mapped point are
// kept under a lock of their own.
//
// The manager owns no widget. Destroying it detaches every widget still in
// its tree without calling any of them.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "velk/graphics/Color.h"
#include "velk/widgets/DirtyAreas.h"
#include "velk/widgets/Widget.h"

namespace Velk {

class Graphics;
class Image;
class InputProcessorBase;
class VelkAppBase;
class WidgetsFaderEffect;

class WidgetManager : public WidgetContainer {
public:
    // Button bits of held buttons and buttons down.
    enum { LeftBit = 1, RightBit = 2, MiddleBit = 4 };

    struct ModalEntry {
        Widget* widget = nullptr;
        Widget* previousBaseModal = nullptr;
        Widget* previousFocus = nullptr;
        FlagChange previousBelowModalMod;
    };

    explicit WidgetManager(VelkAppBase* app);
    ~WidgetManager() override;

    // Pointer mapping: destination is the game area, source where it shows in
    // the window. The manager's size becomes the destination's size plus
    // twice its offset.
    void SetMouseMapping(const Rect& destination, const Rect& source);
    // Maps a window point into the game area, clamped into it. While either
    // rectangle is empty it gives back the last point it produced.
    void MapMousePoint(int& px, int& py);

    // Input; touch id -1 is the mouse. All return true.
    bool MouseMove(int px, int py, int touchId = -1);
    bool MouseDown(int px, int py, int clickCode, int touchId = -1);
    bool MouseUp(int px, int py, int clickCode, int touchId = -1);
    bool MouseWheel(int steps);
    bool MouseHover(int px, int py);
    bool MouseLeaveWindow();
    bool MouseExit(int px, int py);
    bool KeyDown(int key);
    bool KeyUp(int key);
    // A 16-bit unit; a lead surrogate waits for its trail unit and the pair
    // goes on as one character; unpaired surrogates are dropped.
    bool KeyChar(wchar_t unit);
    bool GotFocus();
    bool LostFocus();
    // Releases every button held on the pressed widget.
    void CancelPress();
    // Forgets every held key without telling anyone.
    void ClearKeyStates();

    // Update pass; returns the manager's dirty flag.
    bool UpdateWidgets();
    bool UpdateWidgetsF(float fraction);
    // Draws every visible widget into the destination image and gives true;
    // with changedOnly, only when NeedsDrawing says so (else false). With
    // partialDraws on, a changedOnly frame without input, new layout or
    // fader draws only the areas that changed (DrawnAreas), clipped to them,
    // over what the last frame left in the image; the picture is the one a
    // full frame would draw.
    bool DrawToScreen(bool changedOnly = false);
    // What the last DrawToScreen drew: a few rectangles, or Whole.
    const DirtyAreas& DrawnAreas() const { return drawnAreas; }
    // A screen area the next frame must draw again whatever the widgets say.
    void AddDirtyArea(const Rect& area) { pendingAreas.Add(area); }
    // What the last frame drew over the widgets' picture (the cursor): a
    // partial frame draws it again under whatever it draws.
    Rect overlayArea;
    // A widget leaving the tree: the area it showed in is drawn again.
    void ForgetDrawn(Widget* widget);
    bool partialDraws = false;
    // Whether the drawing under way is a frame for the screen (not a
    // screenshot or a control's picture).
    bool DrawingScreen() const { return drawingScreen; }
    // The count of frames drawn for the screen; the parts of a partial frame
    // share their frame's number.
    uint64_t ScreenFrame() const { return screenFrame; }
    // Whether a frame drawn now could differ from the last one: input came,
    // the top-level widgets, the popup or the fader changed, the fader is
    // not still, or a shown top-level widget not hidden under a cover was
    // marked dirty since it was last drawn.
    bool NeedsDrawing(const Graphics& g);
    // The manager's own update changes no picture.
    bool IsStill() override;
    // Draws the visible top-level widgets in order, leaving out those that
    // lie under the frontmost one hiding the whole drawing area; those left
    // out are still activated as drawn ones are. Called by DrawToScreen it
    // records what the screen shows for NeedsDrawing.
    void DrawWidgetsTo(Graphics& g);
    void GetPassFlags(PassFlags& flags);

    void SetFocus(Widget* widget) override;
    void DisableWidget(Widget* widget) override;
    void RefreshMouseOver();
    void TrackMouse(int px, int py);

    void SetModalWidget(Widget* widget, const FlagChange& mod);
    void PushModal(Widget* widget, const FlagChange& mod);
    void PushModal(Widget* widget);
    void PopModal(Widget* widget);

    void SetPopupWidget(Widget* widget);
    void RemovePopupWidget();
    void SetFader(Widget* widget, std::shared_ptr<WidgetsFaderEffect> effect);
    void SetInputProcessor(std::shared_ptr<InputProcessorBase> processor);
    void SetControlTabWidget(Widget* widget) { controlTabWidget = widget; }

    // The front-most enabled widget at a manager point, or null.
    Widget* GetWidgetAt(int px, int py, int* localX = nullptr, int* localY = nullptr);
    bool IsKeyDown(int key) const { return key >= 0 && key < kKeyCount && keys[size_t(key)]; }
    int32_t GetRootFlags() const;

    Widget* controlTabWidget = nullptr;
    Graphics* currentContext = nullptr;
    VelkAppBase* app = nullptr;
    Image* destImage = nullptr;
    Widget* popupWidget = nullptr;
    bool windowHasFocus = true;
    Widget* focusWidget = nullptr;
    Widget* pressedWidget = nullptr;
    Widget* overWidget = nullptr;
    Widget* baseModalWidget = nullptr;
    Widget* faderWidget = nullptr;
    std::shared_ptr<WidgetsFaderEffect> faderEffect;
    FlagChange lostFocusMod;
    FlagChange belowModalMod;
    FlagChange defaultBelowModalMod{0, WidgetFlag::AllowMouse | WidgetFlag::AllowFocus};
    std::vector<ModalEntry> modalStack;
    bool mouseIn = false;
    int32_t lastMouseX = 0, lastMouseY = 0;
    int32_t heldButtons = 0;
    int32_t buttonsDown = 0;
    int32_t defaultFlags = 61;
    std::shared_ptr<InputProcessorBase> inputProcessor;

private:
    friend class WidgetContainer;
    static constexpr int kKeyCount = 255;

    static int ButtonBit(int clickCode);
    void EnterWidget(Widget* widget);
    void LeaveWidget(Widget* widget);
    void MouseDrag(int px, int py);
    void ReleaseButtons(Widget* widget, int32_t buttons);
    // Clears a widget that leaves the tree from the saved entries of the
    // modal stack and from the control-tab role.
    void ForgetSaved(Widget* widget);
    // The frontmost visible top-level widget that hides the whole of g's
    // drawing area, or null; while veiled only the fader widget may.
    const Widget* FrontmostCover(const Graphics& g, const PassFlags& flags, bool veiled);
    static void ActivateAsDrawn(Widget* widget);

    struct DrawnWidget {
        Widget* widget;
        int32_t x, y, width, height;
        int32_t flagsAdded, flagsRemoved;
        bool operator==(const DrawnWidget&) const = default;
    };
    // The shown top-level widgets and where they are.
    std::vector<DrawnWidget> Layout() const;

    // The areas the widgets' own changes and geometry cover since the last
    // frame; false when the whole screen must be drawn.
    bool CollectChangedAreas(DirtyAreas& areas);
    // Records where every widget shows, as the frame just drawn left it.
    void RecordDrawn();
    // Forgets the own-picture marks of the whole tree.
    void ClearChanged();

    // What the last frame drawn to the screen showed.
    bool drawingScreen = false;
    uint64_t screenFrame = 0;
    DirtyAreas pendingAreas;
    DirtyAreas drawnAreas;
    bool inputSinceDraw = true;
    std::vector<DrawnWidget> drawnLayout;
    Widget* drawnFaderWidget = nullptr;
    WidgetsFaderEffect* drawnFaderEffect = nullptr;
    Widget* drawnPopupWidget = nullptr;

    std::array<bool, kKeyCount> keys{};
    wchar_t pendingLead = 0;

    std::mutex mappingLock;
    Rect mouseDestRect;
    Rect mouseSourceRect;
    int lastMappedX = 0, lastMappedY = 0;
};

} // namespace Velk
