/*
 * Edits one line of text with a cursor, a selection, one undo state and sideways scrolling. Keys
 * and characters both end in ProcessKey, which edits the text, trims it to the character and pixel
 * limits, scrolls to the cursor and lets the listener refuse the result. The mouse methods move
 * the same cursor and selection through GetCharAt. The selection runs between cursorPos and
 * hilitePos, where -1 means none, and leftPos is the first character shown. Draw and hit testing
 * work on the display string, which has the text's length even when masked, so indices fit both.
 */
#include "velk/widgets/EditWidget.h"

#include <algorithm>
#include <cstdlib>

#include "platform/window/caret.h"
#include "velk/common/Common.h"
#include "velk/widgets/EditListener.h"
#include "velk/text/Font.h"
#include "velk/graphics/Graphics.h"
#include "velk/text/SysFont.h"
#include "velk/app/VelkAppBase.h"
#include "velk/widgets/WidgetManager.h"

namespace Velk {

namespace {

// In the order Draw reads them: background, outline, text, selection background, selected text.
const int kEditColors[5][3] = {
    {255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}};

// Widths of every prefix of s: w[n] is the width of its first n
// characters, summed character by character as the font measures strings.
std::vector<int> PrefixWidths(Font& f, const std::wstring& s) {
    std::vector<int> w(s.size() + 1, 0);
    for (size_t i = 0; i < s.size(); ++i)
        w[i + 1] = w[i] + f.CharWidthKern(s[i], i ? s[i - 1] : 0);
    return w;
}

// The longest prefix of s that is no wider than limit in the font: the
// last character is dropped while the text is too wide.
size_t FittingLength(Font& f, const std::wstring& s, int limit) {
    // With three characters 6 wide and a limit of 13, the widths are 0, 6, 12, 18: 18 is too wide,
    // 12 fits, so the answer is 2.
    const std::vector<int> w = PrefixWidths(f, s);
    size_t n = s.size();
    while (n > 0 && w[n] > limit)
        --n;
    return n;
}

} // namespace

EditWidget::EditWidget(int editId, EditListener* editListener)
    : id(editId), listener(editListener) {
    SetColorsRGB(kEditColors, 5);
}

EditWidget::~EditWidget() = default;

Font& EditWidget::EnsureFont() {
    // Made only when a font is first needed and none is set, so setting a null font leads back to
    // this default.
    if (!font)
        font = std::make_shared<SysFont>(App(), "Arial Unicode MS", 10, 0, false, false, false);
    return *font;
}

bool EditWidget::TabletMode() const {
    VelkAppBase* a = App();
    return a && a->mTabletPC;
}

void EditWidget::SetFont(std::shared_ptr<Font> newFont, std::shared_ptr<Font> widthCheckFont) {
    // Replacing the font also drops the width check fonts, so further ones must be added after
    // this call.
    font = std::move(newFont);
    widthCheckFonts.clear();
    if (widthCheckFont)
        AddWidthCheckFont(std::move(widthCheckFont), -1);
}

void EditWidget::AddWidthCheckFont(std::shared_ptr<Font> checkFont, int limit) {
    widthCheckFonts.emplace_back(std::move(checkFont), limit);
}

// Leaves the whole text selected, from 0 to the cursor at its end, so the next typed character
// replaces it. The listener is not asked and the length limits are not applied here.
void EditWidget::SetText(const std::wstring& newText, bool resetScroll) {
    text = newText;
    cursorPos = int(text.size());
    hilitePos = 0;
    if (resetScroll)
        leftPos = 0;
    else
        FocusCursor(true);
    MarkDirty();
}

const std::wstring& EditWidget::GetDisplayString() {
    if (passwordChar == 0)
        return text;
    // The mask is rebuilt only when the length differs, which keeps its indices in step with the
    // text.
    if (maskString.size() != text.size())
        maskString.assign(text.size(), passwordChar);
    return maskString;
}

bool EditWidget::IsPartOfWord(wchar_t c) {
    // The hexadecimal range is the Cyrillic letters from capital A to small ya. Any character
    // outside these ranges, such as an accented Latin letter, separates words.
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
           (c >= 0x410 && c <= 0x44F) || c == L'_';
}

bool EditWidget::WantsFocus() { return true; }

void EditWidget::MouseEnter() { SetAppCursor(3); }

void EditWidget::MouseLeave() { SetAppCursor(0); }

void EditWidget::Resize(int newX, int newY, int newWidth, int newHeight) {
    Widget::Resize(newX, newY, newWidth, newHeight);
    // A new width can leave the cursor outside the visible part, so the view is scrolled again.
    FocusCursor(false);
}

void EditWidget::MarkDirty() {
    changed = true;
    if (!parent) {
        dirty = true;
        return;
    }
    // An opaque background hides what lies behind, so marking this widget is enough; with a
    // translucent one the parent is asked for the full marking.
    if (GetColor(0).alpha == 255)
        parent->MarkDirty(this);
    else
        parent->MarkDirtyFull(this);
}

void EditWidget::KeyDown(int key) {
    // The letters A to Y come as characters; Z is passed for undo's key.
    if ((key < 65 || key >= 90) && listener->AllowKey(id, key))
        ProcessKey(key, 0);
    Widget::KeyDown(key);
}

void EditWidget::KeyChar(wchar_t c) { ProcessKey(0, c); }

bool EditWidget::HasSelection() const { return hilitePos != -1 && hilitePos != cursorPos; }

// Ask HasSelection first: without a selection, hilitePos of -1 is clamped to 0 and the range would
// run from the start to the cursor. The clamps also cover a hilitePos left beyond text that has
// since been cut.
std::pair<int, int> EditWidget::SelectionRange() const {
    const int len = int(text.size());
    const int a = std::clamp(std::min(cursorPos, hilitePos), 0, len);
    const int b = std::clamp(std::max(cursorPos, hilitePos), 0, len);
    return {a, b};
}

void EditWidget::RemoveSelection() {
    const auto [from, to] = SelectionRange();
    text.erase(size_t(from), size_t(to - from));
    cursorPos = from;
    hilitePos = -1;
}

void EditWidget::ProcessKey(int key, wchar_t c) {
    // Backspace is handled as key 8, so its character is dropped here. Shift and control alone
    // must not disturb the selection.
    if (c == 8 || key == 16 || key == 17)
        return;
    const bool shift = manager && manager->IsKeyDown(16);
    const bool control = manager && manager->IsKeyDown(17);
    // The first key pressed with shift fixes the selection's anchor where the cursor stands before
    // moving.
    if (shift && hilitePos == -1)
        hilitePos = cursorPos;
    bool clearSelection = !shift;
    // Here it means that the state before this key becomes the undo state. It hides the member of
    // the same name, which MarkDirty sets.
    bool changed = false;
    const std::wstring oldText = text;
    const int oldCursor = cursorPos, oldHilite = hilitePos;
    const int len = int(text.size());

    // Characters 3, 24, 22 and 26 are what control with C, X, V and Z produces.
    if (c == 3 || c == 24) {
        if (HasSelection()) {
            const auto [from, to] = SelectionRange();
            // Copying takes the display string, so a masked field puts mask characters on the
            // clipboard, not its text.
            const std::wstring& d = GetDisplayString();
            if (VelkAppBase* a = App())
                a->SetClipboardText(WStringToString(d.substr(size_t(from), size_t(to - from))));
            if (c == 3) {
                clearSelection = false;
            } else {
                RemoveSelection();
                changed = true;
            }
        }
    } else if (c == 22) {
        VelkAppBase* a = App();
        const std::wstring pasted = a ? StringToWString(a->GetClipboardText()) : std::wstring();
        if (!pasted.empty()) {
            Font& f = EnsureFont();
            std::wstring take;
            // Only the first line is pasted, without characters that have no width or that the
            // listener refuses.
            for (wchar_t p : pasted) {
                if (p == L'\r' || p == L'\n')
                    break;
                if (f.CharWidth(p) != 0 && listener->AllowChar(id, p))
                    take += p;
            }
            if (HasSelection())
                RemoveSelection();
            text.insert(size_t(std::clamp(cursorPos, 0, int(text.size()))), take);
            cursorPos += int(take.size());
            changed = true;
        }
    } else if (c == 26) {
        lastModifyIndex = -1;
        // Swapping keeps the present state as the new undo state, so a second undo brings it back.
        // The local flag stays false, or the code below would overwrite that state.
        std::swap(text, undoText);
        std::swap(cursorPos, undoCursorPos);
        std::swap(hilitePos, undoHilitePos);
        clearSelection = false;
    } else if (key == 37) {
        // With control the cursor skips separators, then the word before them: from the end of "ab
        // cd" it goes from 5 to 3. Without shift, a plain left press on a selection goes to its
        // left end. A step to -1 is clamped further down.
        if (control) {
            while (cursorPos > 0 && cursorPos <= len && !IsPartOfWord(text[size_t(cursorPos - 1)]))
                --cursorPos;
            while (cursorPos > 0 && cursorPos <= len && IsPartOfWord(text[size_t(cursorPos - 1)]))
                --cursorPos;
        } else if (!shift && hilitePos != -1) {
            cursorPos = std::min(cursorPos, hilitePos);
        } else {
            --cursorPos;
        }
    } else if (key == 39) {
        // The loops look one character ahead and the step after them finishes the move. In "ab cd"
        // from 0, the first stops at 1, the second at 2, and the last step reaches 3, the start of
        // the next word.
        if (control) {
            while (cursorPos >= 0 && cursorPos < len - 1 && IsPartOfWord(text[size_t(cursorPos + 1)]))
                ++cursorPos;
            while (cursorPos >= 0 && cursorPos < len - 1 && !IsPartOfWord(text[size_t(cursorPos + 1)]))
                ++cursorPos;
        }
        if (!shift && hilitePos != -1)
            cursorPos = std::max(cursorPos, hilitePos);
        else
            ++cursorPos;
    } else if (key == 8) {
        if (!text.empty()) {
            if (HasSelection()) {
                RemoveSelection();
                changed = true;
            } else {
                if (cursorPos > 0 && cursorPos <= len)
                    text.erase(size_t(cursorPos - 1), 1);
                --cursorPos;
                hilitePos = -1;
                // A run of backspaces shares one undo state. From cursor 5 the first moves to 4
                // and stores 3; the next moves to 3, which matches, so no new state is taken.
                if (cursorPos != lastModifyIndex)
                    changed = true;
                lastModifyIndex = cursorPos - 1;
            }
        }
    } else if (key == 46) {
        if (!text.empty()) {
            if (HasSelection()) {
                RemoveSelection();
                changed = true;
            } else {
                if (cursorPos >= 0 && cursorPos < len)
                    text.erase(size_t(cursorPos), 1);
                // Repeated deletes keep the cursor in place, so after the first one they match and
                // share its undo state.
                if (cursorPos != lastModifyIndex)
                    changed = true;
                lastModifyIndex = cursorPos;
            }
        }
    } else if (key == 36) {
        cursorPos = 0;
    } else if (key == 35) {
        cursorPos = len;
    } else if (key == 13) {
        listener->TextEntered(id, text);
    } else {
        const std::wstring one = c ? std::wstring(1, c) : std::wstring();
        // A key without a character gives an empty string of no width and ends here, leaving the
        // selection for the character that may follow.
        if (EnsureFont().StringWidth(one) <= 0 || !listener->AllowChar(id, c)) {
            clearSelection = false;
        } else {
            if (HasSelection()) {
                RemoveSelection();
                changed = true;
            } else {
                // Typing on from the last typed character joins its undo state: a character at 4
                // stores 4 and moves the cursor to 5, which is 4 + 1.
                if (cursorPos != lastModifyIndex + 1)
                    changed = true;
                lastModifyIndex = cursorPos;
            }
            cursorPos = std::clamp(cursorPos, 0, int(text.size()));
            text.insert(size_t(cursorPos), one);
            ++cursorPos;
            // With shift held, the anchor set above would otherwise leave the new character
            // selected.
            hilitePos = -1;
            FocusCursor(false);
        }
    }

    // The excess comes off the end, even when the insertion was further left. A limit of -1 means
    // none.
    if (maxChars != -1 && int(text.size()) > maxChars)
        text.resize(size_t(std::max(maxChars, 0)));
    EnforceMaxPixels();
    // Must follow the trimming, which can leave the cursor beyond the text.
    cursorPos = std::clamp(cursorPos, 0, int(text.size()));
    if (cursorPos != oldCursor) {
        // A moved cursor starts a fresh blink, so it stays visible while moving.
        blinkCount = 0;
        showingCursor = true;
    }
    FocusCursor(true);
    if (clearSelection || hilitePos == cursorPos)
        hilitePos = -1;
    // The listener judges the text after trimming. A refusal restores text, cursor and selection,
    // and leaves the undo state alone.
    if (!listener->AllowText(id, text)) {
        text = oldText;
        cursorPos = oldCursor;
        hilitePos = oldHilite;
        // The view must stay inside the restored text.
        leftPos = std::min(leftPos, int(text.size()));
    } else if (changed) {
        undoText = oldText;
        undoCursorPos = oldCursor;
        undoHilitePos = oldHilite;
    }
    MarkDirty();
}

void EditWidget::EnforceMaxPixels() {
    if (widthCheckFonts.empty()) {
        if (maxPixels > 0)
            text.resize(FittingLength(EnsureFont(), text, maxPixels));
        return;
    }
    // Each check font cuts what the ones before it left, so the result fits them all. A limit of
    // zero or less falls back to maxPixels, and the widget's own font does not count here.
    for (const auto& [checkFont, ownLimit] : widthCheckFonts) {
        if (!checkFont)
            continue;
        const int limit = ownLimit > 0 ? ownLimit : maxPixels;
        if (limit > 0)
            text.resize(FittingLength(*checkFont, text, limit));
    }
}

void EditWidget::FocusCursor(bool bigJump) {
    // Big jumps move ten characters at a time: with leftPos 25 and the cursor at 12, the view goes
    // to 15, then 5.
    const int step = bigJump ? 10 : 1;
    while (cursorPos < leftPos && leftPos > 0) {
        leftPos = std::max(leftPos - step, 0);
        MarkDirty();
    }
    // Until a font exists nothing can be measured, so only the scroll to the left has happened.
    // The 8 is the margin of 4 pixels that Draw leaves on either side.
    if (!font || width <= 8)
        return;
    const std::wstring& d = GetDisplayString();
    const int len = int(d.size());
    const std::vector<int> w = PrefixWidths(*font, d);
    const auto at = [&](int n) { return w[size_t(std::clamp(n, 0, len))]; };
    while (at(cursorPos) - at(leftPos) >= width - 8) {
        // Stopping at the last character, and leaving when no progress is made, keeps the loop
        // finite in a narrow widget.
        const int next = std::min(leftPos + step, len - 1);
        if (next <= leftPos)
            break;
        leftPos = next;
        MarkDirty();
    }
}

int EditWidget::GetCharAt(int px, int) {
    const std::wstring& d = GetDisplayString();
    Font& f = EnsureFont();
    int result = 0;
    int lo = 0;
    for (size_t i = size_t(std::max(leftPos, 0)); i < d.size(); ++i) {
        const int hi = lo + f.CharWidthKern(d[i], int(i) > leftPos ? d[i - 1] : 0);
        // A click past a character's middle lands after it. With leftPos 0 and characters 10 wide,
        // the thresholds are 10 and 20, so a click at 12 answers 1.
        if (px >= (lo + hi) / 2 + 5)
            result = int(i) + 1;
        lo = hi;
    }
    return result;
}

void EditWidget::HiliteWord() {
    const std::wstring& d = GetDisplayString();
    const int len = int(d.size());
    if (cursorPos < 0 || cursorPos >= len)
        return;
    // Both ends spread from the character at the cursor: in "ab cd" from 4, the anchor goes back
    // to 3 and the cursor ends at 5, one past the word.
    hilitePos = cursorPos;
    while (hilitePos > 0 && IsPartOfWord(d[size_t(hilitePos - 1)]))
        --hilitePos;
    while (cursorPos < len - 1 && IsPartOfWord(d[size_t(cursorPos + 1)]))
        ++cursorPos;
    if (cursorPos < len)
        ++cursorPos;
}

void EditWidget::MouseDown(int px, int py, int, int clickCount) {
    hilitePos = -1;
    cursorPos = GetCharAt(px, py);
    if (clickCount > 1) {
        wordSelectDrag = true;
        HiliteWord();
    }
    MarkDirty();
    FocusCursor(false);
}

void EditWidget::MouseDrag(int px, int py) {
    // The first drag step anchors the selection where the button went down.
    if (hilitePos == -1)
        hilitePos = cursorPos;
    cursorPos = GetCharAt(px, py);
    MarkDirty();
    FocusCursor(false);
}

void EditWidget::MouseUp(int px, int py, int, int) {
    if (hilitePos == cursorPos)
        hilitePos = -1;
    // After a multiple click, the word under the pointer at release replaces whatever the drag had
    // selected.
    if (wordSelectDrag) {
        hilitePos = -1;
        cursorPos = GetCharAt(px, py);
        wordSelectDrag = false;
        HiliteWord();
    }
    MarkDirty();
}

void EditWidget::GotFocus() {
    Widget::GotFocus();
    // The system caret made here is destroyed in LostFocus. TabletMode is true only with an
    // application, so App() can be used directly.
    if (TabletMode()) {
        VelkAppBase* a = App();
        platform::CreateCaret(a->mMainWindow, nullptr, 0, 0);
        platform::ShowCaret(a->mMainWindow);
    }
    showingCursor = true;
    blinkCount = 0;
    MarkDirty();
}

void EditWidget::LostFocus() {
    Widget::LostFocus();
    if (TabletMode()) {
        platform::HideCaret(App()->mMainWindow);
        platform::DestroyCaret();
    }
    showingCursor = false;
    MarkDirty();
}

void EditWidget::UpdateCaretPos() {
    VelkAppBase* a = App();
    const Point p = GetAbsPos();
    // The caret follows the widget's corner, not the text cursor, and is held 10 pixels inside the
    // application area.
    const int cx = std::max(10, std::min(p.x, a->GetWidth() - 10));
    const int cy = std::max(10, std::min(p.y, a->GetHeight() - 10));
    platform::SetCaretPos(cx, cy);
}

void EditWidget::Update() {
    Widget::Update();
    if (!hasFocus)
        return;
    if (TabletMode())
        UpdateCaretPos();
    // With a blinkDelay of 40, the cursor flips on the 41st update.
    if (++blinkCount > blinkDelay) {
        MarkDirty();
        blinkCount = 0;
        showingCursor = !showingCursor;
    }
}

void EditWidget::Draw(Graphics& g) {
    Font& f = EnsureFont();
    const std::wstring& d = GetDisplayString();
    const int len = int(d.size());
    const int left = std::clamp(leftPos, 0, len);
    g.SetColor(GetColor(0));
    g.FillRect(0, 0, width, height);

    const std::vector<int> w = PrefixWidths(f, d);
    const auto at = [&](int n) { return w[size_t(std::clamp(n, 0, len))]; };
    // Only the characters that can show: the first one past the right edge
    // ends the drawn part.
    int shown = left;
    while (shown < len && at(shown) - at(left) < width)
        ++shown;
    const std::wstring visible = d.substr(size_t(left), size_t(shown - left));
    // Centres the line: height 20, font height 12 and ascent 10 put the baseline at 4 + 10 = 14.
    const int baseline = (height - f.GetHeight()) / 2 + f.GetAscent();

    // The first pass draws the text plainly; the second draws it again, clipped to the selection
    // or cursor, in the selected colours. Each pass has its own clone, so its clip does not reach
    // g or the other pass.
    for (int pass = 0; pass < 2; ++pass) {
        std::unique_ptr<Graphics> p(g.Clone());
        p->SetFont(font);
        if (pass == 0) {
            p->ClipRect(4, 0, width - 8, height);
            p->SetColor(GetColor(2));
        } else {
            int cursorX = at(cursorPos) - at(left);
            // Without a selection the cursor is a strip 2 pixels wide; while it is blinked off,
            // both edges meet and the clip is empty.
            int hiliteX = cursorX + 2;
            if (HasSelection())
                hiliteX = at(hilitePos) - at(left);
            if (!showingCursor)
                cursorX += 2;
            cursorX = std::clamp(cursorX, 0, std::max(0, width - 8));
            hiliteX = std::clamp(hiliteX, 0, std::max(0, width - 8));
            p->ClipRect(4 + std::min(cursorX, hiliteX), (height - f.GetHeight()) / 2,
                        std::abs(hiliteX - cursorX), f.GetHeight());
            if (hasFocus || drawSelectionAlways) {
                p->SetColor(GetColor(3));
                p->FillRect(0, 0, width, height);
                p->SetColor(GetColor(4));
            } else {
                p->SetColor(GetColor(2));
            }
        }
        p->DrawString(visible, 4, baseline);
    }
    // The outline comes last so that neither text nor highlight covers it.
    g.SetColor(GetColor(1));
    g.DrawRect(0, 0, width - 1, height - 1);
}

} // namespace Velk
