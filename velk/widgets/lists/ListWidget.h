// A vertical list of text lines in one font, each with its own colour, with
// a hilited line under the pointer, a chosen line (changed only by
// SetSelect and RemoveAll), optional sorting and a fractional scroll
// position that a scroll bar drives. Lists chained through parentList and
// childList are the columns of one table: hilite, selection, insertions,
// removals, line colours, sorting and scrolling act on every column.
//
// Order and look-up compare 16-bit code units, so a character above U+FFFF
// orders as its lead surrogate. Indices outside the lines change nothing and
// read as an empty text; a removal turns a hilite or selection past the new
// end into -1. Without a font the list measures and draws no text; a line
// height below 1 counts as 1. Neither the scroll bar nor the other columns
// are owned.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "velk/widgets/scrollbars/ScrollListener.h"
#include "velk/widgets/Widget.h"

namespace Velk {

class Font;
class ListListener;
class ScrollbarWidget;

class ListWidget : public Widget, public ScrollListener {
public:
    ListWidget(int id, std::shared_ptr<Font> font, ListListener* listener);
    ~ListWidget() override;

    virtual std::wstring GetSortKey(int index);
    virtual void Sort(bool ascending);
    virtual std::wstring GetStringAt(int index);
    virtual int AddLine(const std::wstring& text, bool sorted);
    virtual void SetLine(int index, const std::wstring& text);
    virtual int GetLineCount();
    virtual int GetLineIdx(const std::wstring& text);
    virtual void SetColorOfLine(const std::wstring& text, const Color& color);
    virtual void SetLineColor(int index, const Color& color);
    virtual void RemoveLine(int index);
    virtual void RemoveAll();
    virtual int GetOptimalWidth();
    virtual int GetOptimalHeight();
    virtual void SetSelect(int index);

    void RemovedFromManager(WidgetManager* manager) override;
    void Draw(Graphics& g) override;
    void ZOrderChanged() override;
    void Resize(int newX, int newY, int newWidth, int newHeight) override;
    void MouseLeave() override;
    void MouseMove(int px, int py) override;
    using Widget::MouseDown;
    void MouseDown(int px, int py, int button, int clickCount) override;
    void MouseWheel(int steps) override;
    void ScrollPosition(int scrollId, double value) override;

    int id;
    ScrollbarWidget* scrollbar = nullptr;
    int justify = 0;
    std::vector<std::wstring> lines;
    std::vector<Color> lineColors;
    double position = 0;
    double pageSize = 0;
    int hiliteIdx = -1;
    int selectIdx = -1;
    ListListener* listener;
    ListWidget* parentList = nullptr;
    ListWidget* childList = nullptr;
    bool sortChildFirst = false;
    bool drawOutline = true;
    int sortPadLength = 0;
    int itemHeight;
    bool fillHilite = false;
    bool handCursorOnHilite = true;

protected:
    std::shared_ptr<Font> font;

private:
    // The line height as set (the font's when itemHeight is -1; 0 without a
    // font), and the same at least 1 for divisions.
    int LineHeight() const;
    int LineStep() const;
    // Every column of the chain, head first.
    std::vector<ListWidget*> Columns();
    void SetHilite(int index);
    // Turns hilite and selection indices past the end into -1.
    void DropStaleIndices();
    void RefreshScrollbarMax();
};

// -1, 0 or 1 as a orders before, with or after b by 16-bit code units (a
// proper prefix first).
int CompareUtf16Units(const std::wstring& a, const std::wstring& b);

} // namespace Velk
