// The single-line text field: a caret, a selection (the hilite), a
// horizontally scrolled view, limits by characters and by pixels (in its
// font and in extra width-check fonts), an optional password mask, one
// level of undo that toggles, clipboard copy, cut and paste through the
// application (UTF-8 there), word-wise caret moves and word selection by
// double click. Keys arrive as virtual-key codes, characters whole; copy,
// paste, cut and undo come as the characters 3, 22, 24 and 26.
//
// The listener (not owned, never null) may veto keys, characters and each
// new text; a veto restores text, caret and selection and keeps the view
// inside the text. Characters of width 0 in the font never go in. Limits
// cut the end of the text before the listener is asked. Without a font the
// field makes its default system font when it first needs one.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "velk/widgets/Widget.h"

namespace Velk {

class EditListener;
class Font;

class EditWidget : public Widget {
public:
    EditWidget(int id, EditListener* listener);
    ~EditWidget() override;

    virtual void ProcessKey(int key, wchar_t c);
    virtual void HiliteWord();
    virtual void SetFont(std::shared_ptr<Font> newFont, std::shared_ptr<Font> widthCheckFont = nullptr);
    virtual void SetText(const std::wstring& newText, bool resetScroll);
    virtual bool IsPartOfWord(wchar_t c);
    virtual int GetCharAt(int px, int py);
    virtual void FocusCursor(bool bigJump);

    // A limit of 0 or less stands for maxPixels.
    void AddWidthCheckFont(std::shared_ptr<Font> checkFont, int limit);
    // The text, or as many password characters.
    const std::wstring& GetDisplayString();
    const std::wstring& GetText() const { return text; }

    using WidgetContainer::MarkDirty;
    void MarkDirty() override;
    void Update() override;
    void Draw(Graphics& g) override;
    void Resize(int newX, int newY, int newWidth, int newHeight) override;
    bool WantsFocus() override;
    void GotFocus() override;
    void LostFocus() override;
    void KeyChar(wchar_t c) override;
    void KeyDown(int key) override;
    void MouseEnter() override;
    void MouseLeave() override;
    using Widget::MouseDown;
    using Widget::MouseUp;
    void MouseDown(int px, int py, int button, int clickCount) override;
    void MouseUp(int px, int py, int button, int clickCount) override;
    void MouseDrag(int px, int py) override;

    int id;
    std::wstring text;
    std::wstring maskString;
    EditListener* listener;
    bool showingCursor = false;
    bool drawSelectionAlways = false;
    bool wordSelectDrag = false;
    int cursorPos = 0;
    int hilitePos = -1;
    int blinkCount = 0;
    int blinkDelay = 40;
    int leftPos = 0;
    int maxChars = -1;
    int maxPixels = -1;
    wchar_t passwordChar = 0;
    std::wstring undoText;
    int undoCursorPos = 0;
    int undoHilitePos = 0;
    int lastModifyIndex = 0;

protected:
    std::shared_ptr<Font> font;
    std::vector<std::pair<std::shared_ptr<Font>, int>> widthCheckFonts;

private:
    // One key's edit, by a table of handlers (EditWidget.cpp).
    struct Edit;
    Font& EnsureFont();
    bool HasSelection() const;
    // The selection's ends, inside the text, lower first.
    std::pair<int, int> SelectionRange() const;
    // Replaces the selection with s (caret at its start) or inserts s at
    // the caret; the caret does not move past s.
    void RemoveSelection();
    void EnforceMaxPixels();
    void UpdateCaretPos();
    bool TabletMode() const;
};

} // namespace Velk
