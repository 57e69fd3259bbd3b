/*
 * Gives a widget its default behaviour. Changes of state mark it dirty through the container it
 * derives from, and changes of place or visibility also have the manager look again at what lies
 * under the mouse. Input arrives through virtual callbacks, many of them empty here, and click
 * codes are split into a button and a count before the fuller forms are called. The drawing
 * helpers work in the widget's own coordinates, with text placed by its baseline. Activation is a
 * flag raised by an update or a draw and lowered by Deactivate.
 */
#include "velk/widgets/Widget.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/window/keys.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "velk/text/DrawnText.h"
#include "velk/widgets/DirtyAreas.h"
#include "velk/widgets/WidgetManager.h"

namespace Velk {

namespace {

// Widening comes before the absolute value, so the lowest int, -2147483648, gives 2147483648
// instead of overflowing.
uint64_t Magnitude(int number) { return uint64_t(std::llabs(int64_t(number))); }

} // namespace

// The derived part is already gone when this runs, so callbacks made on this widget during the
// removal reach Widget's own versions, not an override.
Widget::~Widget() {
    // Also when not attached, so no parent keeps a pointer to it.
    if (parent)
        parent->RemoveWidget(this);
}

void Widget::Update() {
    // An update activates too, so a widget updated before its first draw has had OnActivate by
    // then.
    Activate();
    WidgetContainer::Update();
}

void Widget::ZOrderChanged() {}

void Widget::SetVisible(bool isVisible) {
    if (isVisible == visible)
        return;
    visible = isVisible;
    // Showing adds a picture on top of what is there, while hiding uncovers what lay beneath, so
    // only hiding asks for the siblings below in any case.
    if (visible)
        MarkDirty();
    else
        MarkDirtyFull();
    if (manager)
        manager->RefreshMouseOver();
}

void Widget::SetColorsRGBA(const int (*rows)[4], int count) {
    // Without this, a new table shorter than the old one would keep the old entries past its end.
    colors.clear();
    for (int i = 0; i < count; ++i)
        SetColor(i, Color(rows[i][0], rows[i][1], rows[i][2], rows[i][3]));
    MarkDirty();
}

void Widget::SetColorsRGB(const int (*rows)[3], int count) {
    colors.clear();
    for (int i = 0; i < count; ++i)
        SetColor(i, Color(rows[i][0], rows[i][1], rows[i][2], 255));
    MarkDirty();
}

void Widget::SetColor(int index, const Color& color) {
    if (index < 0)
        return;
    // Index 3 on an empty table makes four entries, 0 to 2 staying opaque black until they are
    // set.
    if (size_t(index) >= colors.size())
        colors.resize(size_t(index) + 1, Color(0, 0, 0, 255));
    colors[size_t(index)] = color;
    MarkDirty();
}

Color Widget::GetColorOr(int index, const Color& fallback) {
    if (index < 0 || size_t(index) >= colors.size())
        return fallback;
    return colors[size_t(index)];
}

// The result refers into the table itself, so it must not be kept across a call that clears or
// grows the table.
const Color& Widget::GetColor(int index) {
    static const Color black(0, 0, 0, 255);
    if (index < 0 || size_t(index) >= colors.size())
        return black;
    return colors[size_t(index)];
}

void Widget::SetDisabled(bool isDisabled) {
    if (isDisabled == disabled)
        return;
    disabled = isDisabled;
    if (disabled && manager)
        manager->DisableWidget(this);
    MarkDirty();
    if (!disabled && manager) {
        // The last point is in manager coordinates: compare it with the
        // widget's place there.
        const Point abs = GetAbsPos();
        // GetAbsPos already includes the widget's own x, so subtracting it gives a local point and
        // adding x back gives the parent coordinates Contains expects. With x 10 in a parent at
        // 100, abs.x is 110, and a mouse at 115 becomes 15, five pixels into the widget.
        const int px = manager->lastMouseX - abs.x + x;
        const int py = manager->lastMouseY - abs.y + y;
        if (Contains(px, py))
            manager->TrackMouse(manager->lastMouseX, manager->lastMouseY);
    }
}

void Widget::ShowHandCursor(bool show) {
    if (manager && manager->app)
        manager->app->SetCursor(show ? 1 : 0);
}

VelkAppBase* Widget::App() const {
    return manager && manager->app ? manager->app : gVelkApp;
}

void Widget::SetAppCursor(int number) {
    if (VelkAppBase* a = App())
        a->SetCursor(number);
}

void Widget::ResizeRect(const Rect& r) { Resize(r.x, r.y, r.width, r.height); }

void Widget::Resize(int newX, int newY, int newWidth, int newHeight) {
    if (newX == x && newY == y && newWidth == width && newHeight == height)
        return;
    // Has to run before the fields change: the siblings to draw again are found from the current
    // rectangle, which here is still the old place.
    MarkDirtyFull();
    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;
    MarkDirty();
    if (manager)
        manager->RefreshMouseOver();
}

// Goes through the virtual Resize, so a class that overrides Resize sees moves as well.
void Widget::Move(int newX, int newY) { Resize(newX, newY, width, height); }

bool Widget::WantsFocus() { return wantsFocus; }

void Widget::DrawOverlayAt(Graphics& g, int) { DrawOverlay(g); }

void Widget::DrawOverlay(Graphics&) {}

void Widget::GotFocus() { hasFocus = true; }

void Widget::LostFocus() { hasFocus = false; }

void Widget::KeyChar(wchar_t) {}

void Widget::KeyDown(int key) {
    if (key != VK_TAB || !manager)
        return;
    // A null link leaves the focus where it is.
    Widget* target = manager->IsKeyDown(VK_SHIFT) ? tabPrevious : tabNext;
    if (target)
        manager->SetFocus(target);
}

void Widget::KeyUp(int) {}

void Widget::MouseEnter() {}

void Widget::MouseLeave() {}

void Widget::MouseMove(int, int) {}

void Widget::MouseDown(int, int, int, int) {}

// Code 3 becomes button 2 with count 1, -2 becomes button 1 with count 2, and 2 becomes button 0
// with count 2.
void Widget::MouseDown(int px, int py, int clickCode) {
    if (clickCode == 3)
        MouseDown(px, py, 2, 1);
    else if (clickCode < 0)
        MouseDown(px, py, 1, -clickCode);
    else
        MouseDown(px, py, 0, clickCode);
}

void Widget::MouseUp(int, int, int, int) {}

void Widget::MouseUp(int px, int py, int clickCode) {
    // The plain form runs first for whichever button was released, then the form with button and
    // count, so a class that overrides both gets two calls per release.
    MouseUp(px, py);
    if (clickCode == 3)
        MouseUp(px, py, 2, 1);
    else
        MouseUp(px, py, clickCode < 0 ? 1 : 0, std::abs(clickCode));
}

void Widget::MouseUp(int, int) {}

void Widget::MouseDrag(int, int) {}

void Widget::MouseWheel(int) {}

bool Widget::AcceptsPoint(int, int) { return true; }

Rect Widget::DrawCenteredTextShadowed(Graphics& g, int py, const std::wstring& text,
                                      const Color& textColor, const Color& shadowColor,
                                      Point offset) {
    const std::shared_ptr<Font> font = g.GetFont();
    const int w = font ? font->StringWidth(text) : 0;
    const int px = (width - w) / 2;
    // The shadow goes first so that the text covers it where they overlap; the graphics is left
    // with the text colour set.
    g.SetColor(shadowColor);
    g.DrawString(text, px + offset.x, py + offset.y);
    g.SetColor(textColor);
    g.DrawString(text, px, py);
    const int ascent = font ? font->GetAscent() : 0;
    const int fontHeight = font ? font->GetHeight() : 0;
    // Covers text and shadow together. An offset of (-2, 3) moves the left edge 2 to the left and
    // widens by 2, while the top stays and the height grows by 3.
    return Rect(px + std::min(offset.x, 0), py + std::min(offset.y, 0) - ascent,
                w + std::abs(offset.x), fontHeight + std::abs(offset.y));
}

Rect Widget::DrawCenteredText(Graphics& g, int py, const std::wstring& text) {
    const std::shared_ptr<Font> font = g.GetFont();
    const int w = font ? font->StringWidth(text) : 0;
    const int px = (width - w) / 2;
    g.DrawString(text, px, py);
    return Rect(px, py - (font ? font->GetAscent() : 0), w, font ? font->GetHeight() : 0);
}

int Widget::DrawText(Graphics& g, const std::wstring& text, int px, int py, int w,
                     int justification, bool draw, int offset, int length) {
    const bool codes = g.writeColoredString;
    // Colour codes in the text are honoured for this call only; the caller's setting is put back
    // afterwards.
    g.writeColoredString = true;
    int result = 0;
    {
        // Noted whole below, not run by run.
        drawn_text::Quiet quiet;
        result = g.WriteString(text, px, py, w, justification, draw, offset, length,
                               int(g.GetColor().ToArgb()));
    }
    g.writeColoredString = codes;
    const std::shared_ptr<Font> font = g.GetFont();
    // The offset is checked because substr throws when it lies past the end of the text.
    if (draw && font && drawn_text::Noting() && offset >= 0 && size_t(offset) <= text.size()) {
        // Finds where the text began from the width it took. With px 10, w 100 and a result of 40,
        // centred text starts at 40, right-aligned text at 70 and other text at 10.
        const int left = justification == 0   ? px + (w - result) / 2
                         : justification == 1 ? px + w - result
                                              : px;
        // A negative length means the rest of the text, and substr shortens a length that runs
        // past the end.
        const std::wstring part =
            length < 0 ? text.substr(size_t(offset)) : text.substr(size_t(offset), size_t(length));
        drawn_text::Note(g, drawn_text::ShownText(part), left, py - font->GetAscent(), result,
                         font->GetHeight());
    }
    return result;
}

int Widget::DrawWrappedText(Graphics& g, const Rect& rect, const std::wstring& text,
                            int lineSpacing, int justification) {
    const bool codes = g.writeColoredString;
    g.writeColoredString = true;
    const int result = g.WriteWordWrapped(rect, text, lineSpacing, justification);
    g.writeColoredString = codes;
    return result;
}

int Widget::GetWrappedTextHeight(Graphics& g, int w, const std::wstring& text, int lineSpacing) {
    return g.GetWordWrappedHeight(w, text, lineSpacing);
}

int Widget::CountDigits(int number) {
    const uint64_t v = Magnitude(number);
    int count = 1;
    // For 1000 the powers 10, 100 and 1000 pass, giving 4. In 64 bits the power cannot overflow,
    // as the value is at most 2147483648.
    for (uint64_t p = 10; p <= v; p *= 10)
        ++count;
    return count;
}

void Widget::DrawDigitsFromStrip(Graphics& g, int number, int px, int py, Image* strip,
                                 int spacing) {
    if (!strip)
        return;
    const int cell = strip->GetWidth() / 10;
    const int digits = CountDigits(number);
    const uint64_t v = Magnitude(number);
    uint64_t divisor = 1;
    // Ends at the power of ten of the leading digit: 305 has three digits, so the divisor starts
    // at 100 and the loop below yields 3, 0 and 5.
    for (int i = 1; i < digits; ++i)
        divisor *= 10;
    int offset = 0;
    for (; divisor > 0; divisor /= 10) {
        const int d = int(v / divisor % 10);
        // Each digit is clipped on its own clone, so the clips do not add up. The whole strip is
        // then drawn shifted left until the wanted cell lies in the window: with cells 12 wide,
        // digit 5 shifts it by 60.
        std::unique_ptr<Graphics> c(g.Clone());
        c->ClipRect(px + offset, py, cell, strip->GetHeight());
        c->DrawImage(strip, px + offset - cell * d, py);
        offset += cell + spacing;
    }
}

// The right and bottom edges are outside: x 10 with width 5 holds 10 to 14, and a width of 0 holds
// nothing.
bool Widget::Contains(int px, int py) {
    return px >= x && px < x + width && py >= y && py < y + height;
}

// The area FindWidgetAt tests for the mouse, in parent coordinates. Positive insets shrink it: 4
// on the left and 6 on the right leave 90 of a width of 100.
Rect Widget::GetInsetRect() {
    return Rect(x + mouseInsets.left, y + mouseInsets.top,
                width - mouseInsets.left - mouseInsets.right,
                height - mouseInsets.top - mouseInsets.bottom);
}

void Widget::OnActivate() {}

bool Widget::HidesWidgetsBelow() { return false; }

// UpdateAll asks this after the update, and a widget that is not still is marked dirty on each
// pass that has the Draw flag.
bool Widget::IsStill() { return !visible || StillWhenShown(); }

bool Widget::StillWhenShown() { return false; }

void Widget::AddChangedAreas(DirtyAreas& areas, int px, int py) { areas.Add(Rect(px, py, width, height)); }

void Widget::OnDeactivate() {}

void Widget::Activate() {
    // Updates and draws both come here repeatedly; the flag keeps the widget's own OnActivate to
    // one run until Deactivate lowers it.
    if (!activated) {
        activated = true;
        OnActivate();
    }
    for (Widget* child : children)
        child->OnActivate();
}

void Widget::Deactivate() {
    if (activated) {
        activated = false;
        OnDeactivate();
    }
    for (Widget* child : children)
        child->OnDeactivate();
}

} // namespace Velk
