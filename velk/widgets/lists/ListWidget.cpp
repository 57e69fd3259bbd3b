/*
 * Keeps, sorts and draws the text lines of a list that may be one column of a table. Methods that
 * change rows gather the chain with Columns and apply the same index to each column, so that a row
 * stays together. Pointer moves turn a y coordinate into a hilited row, and a click then reports
 * that row rather than working out its own. The scroll bar is given the line count and the page
 * size in lines, and its value comes back through ScrollPosition as the first visible line,
 * fractions included.
 */
#include "velk/widgets/lists/ListWidget.h"

#include <algorithm>
#include <memory>

#include "velk/app/VelkAppBase.h"
#include "velk/common/Common.h"
#include "velk/graphics/Graphics.h"
#include "velk/text/Font.h"
#include "velk/widgets/lists/ListListener.h"
#include "velk/widgets/scrollbars/ScrollbarWidget.h"
#include "velk/widgets/WidgetManager.h"

namespace Velk {

namespace {

// In the order Draw uses them: background, outline, text of a line, hilited text, fill behind a
// selected or hilited line, selected text.
const int kListColors[6][3] = {{255, 255, 255}, {255, 255, 255}, {0, 0, 0},
                               {0, 192, 0},     {0, 0, 128},     {255, 255, 255}};

// The UTF-16 units of one character: one below U+10000, else a pair.
int Units(wchar_t c, char16_t out[2]) {
    const uint32_t v = uint32_t(c);
    if (v < 0x10000) {
        out[0] = char16_t(v);
        return 1;
    }
    // The 20 bits above 0x10000 are split in two halves of ten. For U+1F600 the rest is 0xF600,
    // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    out[0] = char16_t(0xD800 + ((v - 0x10000) >> 10));
    out[1] = char16_t(0xDC00 + ((v - 0x10000) & 0x3FF));
    return 2;
}

} // namespace

// Gives the same order whether wchar_t has 16 or 32 bits. U+1F600 sorts before U+FF5E, because its
// first unit 0xD83D is below 0xFF5E, although its code point is higher.
int CompareUtf16Units(const std::wstring& a, const std::wstring& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;
        char16_t ua[2], ub[2];
        const int na = Units(a[i], ua), nb = Units(b[i], ub);
        for (int k = 0; k < std::min(na, nb); ++k)
            if (ua[k] != ub[k])
                return ua[k] < ub[k] ? -1 : 1;
        // Different characters never share all their units.
        return na < nb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Members are initialised in the order of their declaration, and itemHeight is declared before
// font. It therefore still reads listFont before the move empties it; declaring font first would
// leave the height at -1.
ListWidget::ListWidget(int listId, std::shared_ptr<Font> listFont, ListListener* listListener)
    : id(listId), listener(listListener), itemHeight(listFont ? listFont->GetHeight() : -1),
      font(std::move(listFont)) {
    SetColorsRGB(kListColors, 6);
}

ListWidget::~ListWidget() = default;

int ListWidget::LineHeight() const {
    if (itemHeight != -1)
        return itemHeight;
    return font ? font->GetHeight() : 0;
}

// Draw, Resize and MouseMove all use this step, so the drawn rows and the row under the pointer
// agree.
int ListWidget::LineStep() const { return std::max(1, LineHeight()); }

std::vector<ListWidget*> ListWidget::Columns() {
    // Climbs to the first column, then walks down, so the result is the same whichever column is
    // asked.
    ListWidget* head = this;
    // A chain is a short list; the step bound stops a looped one.
    for (int guard = 0; head->parentList && guard < 10000; ++guard)
        head = head->parentList;
    std::vector<ListWidget*> out;
    for (ListWidget* c = head; c && out.size() < 10000; c = c->childList)
        out.push_back(c);
    return out;
}

void ListWidget::RefreshScrollbarMax() {
    if (scrollbar)
        scrollbar->SetMaxValue(double(lines.size()));
}

std::wstring ListWidget::GetSortKey(int index) {
    std::wstring key = GetStringAt(index);
    // Zeros in front make numbers sort by value: with a pad length of 4, "42" becomes "0042" and
    // comes before "0100". Longer texts are left uncut.
    if (int(key.size()) < sortPadLength)
        key.insert(0, size_t(sortPadLength) - key.size(), L'0');
    if (!childList)
        return key;
    // The keys of the columns below are joined to this one, which makes them the tie-breaker, or
    // the leading key when sortChildFirst is set. Columns above this one take no part.
    if (sortChildFirst)
        return childList->GetSortKey(index) + key;
    return key + childList->GetSortKey(index);
}

// Works out a row order from the keys of this column and those below, then applies it to the whole
// chain. The keys are built once up front, so the swaps move finished strings and do not call
// GetSortKey again.
void ListWidget::Sort(bool ascending) {
    const int count = GetLineCount();
    std::vector<std::wstring> keys;
    std::vector<int> order;
    for (int i = 0; i < count; ++i) {
        keys.push_back(GetSortKey(i));
        order.push_back(i);
    }
    for (int last = count - 1; last >= 1; --last)
        for (int j = 0; j < last; ++j) {
            const int c = CompareUtf16Units(keys[size_t(j)], keys[size_t(j + 1)]);
            // Only a strict difference swaps, so rows with equal keys keep their order in both
            // directions.
            if (ascending ? c > 0 : c < 0) {
                std::swap(keys[size_t(j)], keys[size_t(j + 1)]);
                std::swap(order[size_t(j)], order[size_t(j + 1)]);
            }
        }
    for (ListWidget* col : Columns()) {
        std::vector<std::wstring> newLines;
        std::vector<Color> newColors;
        // Each entry of order is the old index of the row that belongs at this place. Sorting b,
        // c, a ascending gives 2, 0, 1, and every column is rebuilt by reading its old lines in
        // that sequence.
        for (int k : order) {
            if (size_t(k) < col->lines.size())
                newLines.push_back(col->lines[size_t(k)]);
            if (size_t(k) < col->lineColors.size())
                newColors.push_back(col->lineColors[size_t(k)]);
        }
        col->lines.swap(newLines);
        col->lineColors.swap(newColors);
        col->MarkDirty();
    }
}

std::wstring ListWidget::GetStringAt(int index) {
    if (index < 0 || index >= GetLineCount())
        return {};
    return lines[size_t(index)];
}

int ListWidget::AddLine(const std::wstring& text, bool sorted) {
    int at = GetLineCount();
    // The new line goes before the first one that orders after it, thus behind equal texts. This
    // expects lines already in ascending order and compares the plain text, not the padded sort
    // key.
    if (sorted)
        for (int i = 0; i < GetLineCount(); ++i)
            if (CompareUtf16Units(lines[size_t(i)], text) > 0) {
                at = i;
                break;
            }
    const Color color = GetColor(2);
    for (ListWidget* col : Columns()) {
        const size_t where = std::min(size_t(at), col->lines.size());
        // The other columns get "-" as a placeholder to keep the rows aligned; SetLine on those
        // columns can fill it in at the returned index.
        col->lines.insert(col->lines.begin() + std::ptrdiff_t(where), col == this ? text : L"-");
        const size_t colorAt = std::min(size_t(at), col->lineColors.size());
        col->lineColors.insert(col->lineColors.begin() + std::ptrdiff_t(colorAt), color);
        col->MarkDirty();
    }
    RefreshScrollbarMax();
    return at;
}

void ListWidget::SetLine(int index, const std::wstring& text) {
    if (index < 0 || index >= GetLineCount())
        return;
    lines[size_t(index)] = text;
    MarkDirty();
}

int ListWidget::GetLineCount() { return int(lines.size()); }

int ListWidget::GetLineIdx(const std::wstring& text) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == text)
            return int(i);
    return -1;
}

void ListWidget::SetColorOfLine(const std::wstring& text, const Color& color) {
    // With duplicate texts the first line is meant. A text that is not found gives -1, which
    // SetLineColor ignores.
    SetLineColor(GetLineIdx(text), color);
}

void ListWidget::SetLineColor(int index, const Color& color) {
    if (index < 0 || index >= GetLineCount())
        return;
    for (ListWidget* col : Columns()) {
        if (size_t(index) < col->lineColors.size())
            col->lineColors[size_t(index)] = color;
        col->MarkDirty();
    }
}

// To be called after the lines are erased, since it measures against the new count: with five
// lines and a hilite at 4, removing one leaves a count of 4 and the hilite becomes -1.
void ListWidget::DropStaleIndices() {
    const int count = GetLineCount();
    for (ListWidget* col : Columns()) {
        if (col->selectIdx >= count)
            col->selectIdx = -1;
        if (col->hiliteIdx >= count) {
            const int old = col->hiliteIdx;
            // The index is cleared before the listener is told, so a listener that looks at the
            // list finds the new state.
            col->hiliteIdx = -1;
            if (col->listener)
                col->listener->HiliteChanged(col->id, old, -1);
        }
    }
}

void ListWidget::RemoveLine(int index) {
    // An index of -1 removes nothing and only passes the line count to the scroll bar again.
    if (index != -1) {
        if (index < 0 || index >= GetLineCount())
            return;
        for (ListWidget* col : Columns()) {
            if (size_t(index) < col->lines.size())
                col->lines.erase(col->lines.begin() + index);
            if (size_t(index) < col->lineColors.size())
                col->lineColors.erase(col->lineColors.begin() + index);
            col->MarkDirty();
        }
        DropStaleIndices();
    }
    RefreshScrollbarMax();
}

void ListWidget::RemoveAll() {
    for (ListWidget* col : Columns()) {
        col->lines.clear();
        col->lineColors.clear();
        col->hiliteIdx = -1;
        col->selectIdx = -1;
        col->MarkDirty();
    }
    if (scrollbar)
        scrollbar->SetMaxValue(0);
}

int ListWidget::GetOptimalWidth() {
    int widest = 0;
    if (font)
        for (const std::wstring& line : lines)
            widest = std::max(widest, font->StringWidth(line));
    // Draw leaves 4 pixels free on each side of the text; the other 8 are spare room.
    return widest + 16;
}

int ListWidget::GetOptimalHeight() { return LineHeight() * GetLineCount() + 8; }

void ListWidget::SetSelect(int index) {
    for (ListWidget* col : Columns()) {
        col->selectIdx = index;
        col->MarkDirty();
    }
}

void ListWidget::RemovedFromManager(WidgetManager* m) {
    Widget::RemovedFromManager(m);
    if (listener)
        listener->ListClosed(id);
}

void ListWidget::Draw(Graphics& g) {
    g.SetColor(GetColor(0));
    g.FillRect(0, 0, width, height);
    std::unique_ptr<Graphics> text(g.Clone());
    text->ClipRect(4, 4, width - 8, height - 8);
    text->SetFont(font);
    std::unique_ptr<Graphics> fill(g.Clone());
    // Clipped only at top and bottom, so that the bar behind a line reaches both side edges while
    // the text keeps its margin.
    fill->ClipRect(0, 4, width, height - 8);

    const int count = GetLineCount();
    const int first = std::max(0, TruncToInt(position));
    const int last = std::min(TruncToInt(pageSize) + first + 1, count - 1);
    const int step = LineStep();
    const int fontHeight = font ? font->GetHeight() : 0;
    // Centres the text in a line taller than the font: height 20 with a font of 14 moves it down
    // by 3.
    const int offset = itemHeight == -1 ? 0 : (itemHeight - fontHeight) / 2;
    for (int i = first; i <= last; ++i) {
        const int y = TruncToInt((i - position) * step) + 4;
        const size_t at = size_t(i);
        if (i == selectIdx || (i == hiliteIdx && fillHilite)) {
            fill->SetColor(GetColor(4));
            fill->FillRect(0, y, width, step);
        }
        if (!font)
            continue;
        const Color own = at < lineColors.size() ? lineColors[at] : GetColor(2);
        // The hilite colour wins over the selection colour. The size test lets a list with fewer
        // than six colours fall back to the line's own colour.
        if (i == hiliteIdx)
            text->SetColor(GetColor(3));
        else if (i == selectIdx && colors.size() > 5)
            text->SetColor(GetColor(5));
        else
            text->SetColor(own);
        const int w = font->StringWidth(lines[at]);
        // Left, centred or right: a text 40 wide in a list of 100 starts at 4, 30 or 56.
        const int tx = justify == 0 ? 4 : justify == 1 ? (width - w) / 2 : width - w - 4;
        text->DrawString(lines[at], tx, y + offset + font->GetAscent());
    }
    // Drawn last and without the clips, so that the full-width bars do not cover the frame.
    if (drawOutline) {
        g.SetColor(GetColor(1));
        g.DrawRect(0, 0, width - 1, height - 1);
    }
}

void ListWidget::ZOrderChanged() {
    VelkAppBase* a = App();
    WidgetManager* m = a ? a->GetWidgetManager() : nullptr;
    if (!m)
        return;
    if (childList)
        m->PutInFront(childList, this);
    if (scrollbar)
        m->PutInFront(scrollbar, this);
}

void ListWidget::Resize(int newX, int newY, int newWidth, int newHeight) {
    Widget::Resize(newX, newY, newWidth, newHeight);
    const int step = LineStep();
    // The page is counted in lines and may be fractional: a height of 98 with a step of 20 gives
    // 90 / 20 = 4.5. A list with no room for more than one line counts as a page of 1.
    pageSize = newHeight > step + 8 ? double(newHeight - 8) / step : 1.0;
    if (scrollbar)
        scrollbar->SetPageSize(pageSize);
}

void ListWidget::SetHilite(int index) {
    for (ListWidget* col : Columns()) {
        const int old = col->hiliteIdx;
        col->hiliteIdx = index;
        // Every column takes the new index, but only those whose index really changes report it.
        if (old != index && col->listener)
            col->listener->HiliteChanged(col->id, old, index);
        col->MarkDirty();
    }
}

void ListWidget::MouseLeave() {
    SetHilite(-1);
    SetAppCursor(0);
}

void ListWidget::MouseMove(int, int py) {
    int index = TruncToInt(double(py - 4) / LineStep() + position);
    if (index < 0 || index >= GetLineCount())
        index = -1;
    if (index == hiliteIdx)
        return;
    SetHilite(index);
    SetAppCursor(hiliteIdx != -1 && handCursorOnHilite ? 1 : 0);
}

void ListWidget::MouseDown(int, int, int, int clickCount) {
    // The click belongs to the line hilited by the last pointer move. The range is tested again
    // because lines may have gone since then.
    if (hiliteIdx >= 0 && hiliteIdx < GetLineCount() && listener)
        listener->LineClicked(id, hiliteIdx, clickCount);
}

void ListWidget::MouseWheel(int steps) {
    if (!scrollbar || steps == 0)
        return;
    // A wheel event moves five lines whatever its step count; the scroll bar does the clamping.
    scrollbar->SetValue(steps > 0 ? scrollbar->value - 5 : scrollbar->value + 5);
}

void ListWidget::ScrollPosition(int scrollId, double value) {
    // Passes the value down the chain, so a scroll bar that reports to the first column moves all
    // columns below it as well.
    if (childList)
        childList->ScrollPosition(scrollId, value);
    position = value;
    MarkDirty();
}

} // namespace Velk
