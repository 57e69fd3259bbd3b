// A widget of the retained tree: a container that can be seen, disabled,
// focused, pressed and hovered, and that receives input and drawing
// callbacks from the widget manager (WidgetManager.h).
//
// Mouse buttons reach widgets as button numbers (0 left, 1 right, 2 middle)
// with a click count of 1 or 2, in coordinates local to the widget; the
// click-code forms (1, 2, -1, -2, 3) turn a manager's code into them.
// Characters arrive whole (UTF-32).
//
// Whoever creates a widget deletes it. A destroyed widget leaves its parent
// (and, when attached, the manager forgets it first).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velk/graphics/Color.h"
#include "velk/widgets/WidgetContainer.h"

namespace Velk {

class DirtyAreas;

class Image;
class VelkAppBase;

class Widget : public WidgetContainer {
public:
    Widget() = default;
    ~Widget() override;

    void Update() override;

    virtual void ZOrderChanged();
    virtual void SetVisible(bool isVisible);
    // Rows of red, green, blue, alpha; the table is emptied first.
    virtual void SetColorsRGBA(const int (*rows)[4], int count);
    virtual void SetColorsRGB(const int (*rows)[3], int count);
    // Grows the table with opaque black as needed; a negative index changes
    // nothing.
    virtual void SetColor(int index, const Color& color);
    virtual Color GetColorOr(int index, const Color& fallback);
    // The entry, or a shared opaque black outside the table.
    virtual const Color& GetColor(int index);
    virtual void SetDisabled(bool isDisabled);
    virtual void ShowHandCursor(bool show);
    virtual void ResizeRect(const Rect& r);
    virtual void Resize(int newX, int newY, int newWidth, int newHeight);
    virtual void Move(int newX, int newY);
    virtual bool WantsFocus();
    virtual void DrawOverlayAt(Graphics& g, int priority);
    virtual void DrawOverlay(Graphics& g);
    virtual void GotFocus();
    virtual void LostFocus();
    virtual void KeyChar(wchar_t ch);
    // Tab moves the focus along the tab links (backwards with Shift).
    virtual void KeyDown(int key);
    virtual void KeyUp(int key);
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void MouseMove(int x, int y);
    virtual void MouseDown(int x, int y, int button, int clickCount);
    virtual void MouseDown(int x, int y, int clickCode);
    virtual void MouseUp(int x, int y, int button, int clickCount);
    virtual void MouseUp(int x, int y, int clickCode);
    virtual void MouseUp(int x, int y);
    virtual void MouseDrag(int x, int y);
    virtual void MouseWheel(int steps);
    virtual bool AcceptsPoint(int x, int y);
    virtual Rect DrawCenteredTextShadowed(Graphics& g, int y, const std::wstring& text,
                                          const Color& textColor, const Color& shadowColor,
                                          Point offset);
    virtual Rect DrawCenteredText(Graphics& g, int y, const std::wstring& text);
    virtual int DrawText(Graphics& g, const std::wstring& text, int x, int y, int width,
                         int justification, bool draw = true, int offset = 0, int length = -1);
    virtual int DrawWrappedText(Graphics& g, const Rect& rect, const std::wstring& text,
                                int lineSpacing, int justification);
    virtual int GetWrappedTextHeight(Graphics& g, int width, const std::wstring& text,
                                     int lineSpacing);
    // Decimal digits of the absolute value (1 for 0 to 9).
    virtual int CountDigits(int number);
    // The digits of the absolute value from a strip of the ten digits 0 to 9
    // side by side, each cell strip width / 10 wide; no sign is drawn.
    virtual void DrawDigitsFromStrip(Graphics& g, int number, int x, int y, Image* strip,
                                     int spacing);
    // In parent coordinates.
    virtual bool Contains(int px, int py);
    virtual Rect GetInsetRect();
    virtual void OnActivate();
    virtual void OnDeactivate();
    // Whether the widget's own drawing fills its whole rectangle with opaque
    // pixels whatever lies below it, so that the draw pass may leave out the
    // top-level widgets it covers. The base says no.
    virtual bool HidesWidgetsBelow();
    // A hidden widget is still; a shown one as StillWhenShown says: whether
    // its picture changes only through calls that mark it dirty (the base
    // says no, so that it is drawn again after every update).
    bool IsStill() override;
    virtual bool StillWhenShown();
    // Adds the screen rectangles its own picture changed in since it was
    // last drawn on the screen, its origin being at (x, y) there; called
    // before a partial frame when it was marked. The base says its whole
    // rectangle. A widget that knows better (an animated scene that moved a
    // few objects) gives less; an area that holds every changed pixel of
    // its own drawing is all it must give.
    virtual void AddChangedAreas(DirtyAreas& areas, int x, int y);

    void Activate();
    void Deactivate();

    using WidgetContainer::MarkDirty;
    using WidgetContainer::MarkDirtyFull;

    bool visible = true;
    bool mouseVisible = true;
    bool disabled = false;
    bool hasFocus = false;
    bool isDown = false;
    bool isOver = false;
    bool hasTransparencies = false;
    Insets mouseInsets;
    Widget* tabPrevious = nullptr;
    Widget* tabNext = nullptr;
    bool activated = false;

protected:
    // The application: the manager's when in one, else the process's (may
    // be null).
    VelkAppBase* App() const;
    // The application's cursor number, when there is an application.
    void SetAppCursor(int number);

    std::vector<Color> colors;
    bool handCursor = false;
    bool wantsFocus = false;

    friend class WidgetManager;
};

} // namespace Velk
