/*
 * Edits, scrolls and paints one line of text. KeyDown and KeyChar both lead to ProcessKey, which
 * saves the text, caret and selection, runs one Edit handler, then applies the limits, the
 * scrolling and the listener's answer in that order. The mouse methods set the same caret and
 * selection through GetCharAt. Positions count characters, so text.size() is the place after the
 * last one; hilitePos is the end of the selection that stays put while cursorPos moves, and -1
 * means none. leftPos is the first character in view, which FocusCursor moves to keep the caret
 * visible.
 */
#include "velk/widgets/edit/EditWidget.h"

#include <algorithm>
#include <cstdlib>

#include "platform/window/caret.h"
#include "platform/window/keys.h"
#include "velk/app/VelkAppBase.h"
#include "velk/common/Common.h"
#include "velk/graphics/Graphics.h"
#include "velk/text/Font.h"
#include "velk/text/SysFont.h"
#include "velk/widgets/edit/EditListener.h"
#include "velk/widgets/WidgetManager.h"

namespace Velk {

namespace {

// The control characters that copy, paste, cut and undo, and Backspace's
// own character, which the key already handled.
constexpr wchar_t kBackspaceChar = 8;
constexpr wchar_t kCopyChar = 3;
constexpr wchar_t kPasteChar = 22;
constexpr wchar_t kCutChar = 24;
constexpr wchar_t kUndoChar = 26;

// By index as Draw uses them: background, border, text, fill of the selection and caret, text
// inside that fill.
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
    const std::vector<int> w = PrefixWidths(f, s);
    size_t n = s.size();
    // With prefix widths {0, 5, 11, 18} and limit 12 the result is 2. The test on n ends the loop
    // at the empty prefix even for a negative limit.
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
    if (!font)
        font = std::make_shared<SysFont>(App(), "Arial Unicode MS", 10, 0, false, false, false);
    return *font;
}

bool EditWidget::TabletMode() const {
    VelkAppBase* a = App();
    return a && a->mTabletPC;
}

// Drops all earlier width-check fonts, so AddWidthCheckFont has to be called after this. The limit
// -1 makes the check font use maxPixels. Text already in the field is not measured again until the
// next ProcessKey.
void EditWidget::SetFont(std::shared_ptr<Font> newFont, std::shared_ptr<Font> widthCheckFont) {
    font = std::move(newFont);
    widthCheckFonts.clear();
    if (widthCheckFont)
        AddWidthCheckFont(std::move(widthCheckFont), -1);
}

void EditWidget::AddWidthCheckFont(std::shared_ptr<Font> checkFont, int limit) {
    widthCheckFonts.emplace_back(std::move(checkFont), limit);
}

// The caret at the end and hilitePos at 0 select the whole text, so the next typed character
// replaces it. Neither the limits nor the listener are consulted here.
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

// The mask has one character for each character of text, so caret and selection positions fit both
// strings. Its characters are all alike, so it is refilled when the length differs.
const std::wstring& EditWidget::GetDisplayString() {
    if (passwordChar == 0)
        return text;
    if (maskString.size() != text.size())
        maskString.assign(text.size(), passwordChar);
    return maskString;
}

bool EditWidget::IsPartOfWord(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
           (c >= 0x410 && c <= 0x44F) || c == L'_';
}

bool EditWidget::WantsFocus() { return true; }

void EditWidget::MouseEnter() { SetAppCursor(3); }

void EditWidget::MouseLeave() { SetAppCursor(0); }

void EditWidget::Resize(int newX, int newY, int newWidth, int newHeight) {
    Widget::Resize(newX, newY, newWidth, newHeight);
    FocusCursor(false);
}

// A background that is not fully opaque lets what lies behind the field show through, so the
// parent then gets the full request.
void EditWidget::MarkDirty() {
    changed = true;
    if (!parent) {
        dirty = true;
        return;
    }
    if (GetColor(0).alpha == 255)
        parent->MarkDirty(this);
    else
        parent->MarkDirtyFull(this);
}

void EditWidget::KeyDown(int key) {
    // The letters A to Y come as characters; Z is passed for undo's key.
    if ((key < 'A' || key >= 'Z') && listener->AllowKey(id, key))
        ProcessKey(key, 0);
    Widget::KeyDown(key);
}

// AllowKey is not asked for characters; Type and Paste ask AllowChar instead.
void EditWidget::KeyChar(wchar_t c) { ProcessKey(0, c); }

bool EditWidget::HasSelection() const { return hilitePos != -1 && hilitePos != cursorPos; }

// Caret 5 and hilitePos 2 give {2, 5}. The clamps keep both ends usable as string positions when
// the public fields lie outside the text.
std::pair<int, int> EditWidget::SelectionRange() const {
    const int len = int(text.size());
    const int a = std::clamp(std::min(cursorPos, hilitePos), 0, len);
    const int b = std::clamp(std::max(cursorPos, hilitePos), 0, len);
    return {a, b};
}

// Call this only after HasSelection: with hilitePos at -1 the range would start at 0 and
// everything before the caret would go. In "abcdef" with caret 5 and hilitePos 2 it leaves "abf"
// and caret 2.
void EditWidget::RemoveSelection() {
    const auto [from, to] = SelectionRange();
    text.erase(size_t(from), size_t(to - from));
    cursorPos = from;
    hilitePos = -1;
}

// One key or character's edit of the text: the table picks its handler, and
// ProcessKey then applies the limits, the caret, the selection, the undo and
// the listener's veto as changed and clearSelection say.
struct EditWidget::Edit {
    EditWidget& w;
    const wchar_t c;
    const bool shift;
    const bool control;
    const int len; // of the text before the edit
    // Starts true when Shift is up. Copy, Undo and a refused character set it to false so that
    // ProcessKey keeps the selection.
    bool clearSelection;
    // Asks ProcessKey to save the state before this edit for undo. It stays false while a run of
    // typing or deleting goes on, although the text changes.
    bool changed = false;

    struct Row {
        int code;
        void (Edit::*run)();
    };
    // Characters are looked up before keys; anything else is typed.
    static const Row kChars[];
    static const Row kKeys[];

    void Run(int key);

    // The selected text (as displayed) to the clipboard; false without a
    // selection.
    bool CopySelection() {
        if (!w.HasSelection())
            return false;
        const auto [from, to] = w.SelectionRange();
        // Copying the displayed string means a password field puts its mask characters on the
        // clipboard.
        const std::wstring& d = w.GetDisplayString();
        if (VelkAppBase* a = w.App())
            a->SetClipboardText(WStringToString(d.substr(size_t(from), size_t(to - from))));
        return true;
    }
    void Copy() {
        if (CopySelection())
            clearSelection = false;
    }
    void Cut() {
        if (CopySelection()) {
            w.RemoveSelection();
            changed = true;
        }
    }
    // The clipboard's first line, less the characters the font has no width
    // for or the listener refuses, in place of the selection.
    void Paste() {
        VelkAppBase* a = w.App();
        const std::wstring pasted = a ? StringToWString(a->GetClipboardText()) : std::wstring();
        // An empty clipboard must leave the selection in place, so this comes before the removal
        // below.
        if (pasted.empty())
            return;
        Font& f = w.EnsureFont();
        std::wstring take;
        for (wchar_t p : pasted) {
            if (p == L'\r' || p == L'\n')
                break;
            if (f.CharWidth(p) != 0 && w.listener->AllowChar(w.id, p))
                take += p;
        }
        if (w.HasSelection())
            w.RemoveSelection();
        w.text.insert(size_t(std::clamp(w.cursorPos, 0, int(w.text.size()))), take);
        w.cursorPos += int(take.size());
        changed = true;
    }
    // Swapping keeps the replaced state in the undo fields, ready for the next undo. changed is
    // left false, or ProcessKey would overwrite that state with its own copy.
    void Undo() {
        w.lastModifyIndex = -1;
        std::swap(w.text, w.undoText);
        std::swap(w.cursorPos, w.undoCursorPos);
        std::swap(w.hilitePos, w.undoHilitePos);
        clearSelection = false;
    }
    bool WordAt(int i) const { return w.IsPartOfWord(w.text[size_t(i)]); }
    // With Control the caret skips the characters before it that are not part of a word, then the
    // word itself: in "one two" it goes from 7 to 4, then to 0. Without Shift or Control an
    // existing selection collapses to its lower end instead of moving one step.
    void Left() {
        int& at = w.cursorPos;
        if (control) {
            while (at > 0 && at <= len && !WordAt(at - 1))
                --at;
            while (at > 0 && at <= len && WordAt(at - 1))
                --at;
        } else if (!shift && w.hilitePos != -1) {
            at = std::min(at, w.hilitePos);
        } else {
            --at;
        }
    }
    // The Control loops look one character ahead and stop just short of the next word, and the
    // final step lands on it: in "one two" they take the caret from 0 to 3 and the step makes it
    // 4. With a selection and no Shift, the higher end replaces that step.
    void Right() {
        int& at = w.cursorPos;
        if (control) {
            while (at >= 0 && at < len - 1 && WordAt(at + 1))
                ++at;
            while (at >= 0 && at < len - 1 && !WordAt(at + 1))
                ++at;
        }
        if (!shift && w.hilitePos != -1)
            at = std::max(at, w.hilitePos);
        else
            ++at;
    }
    // Backspace and Delete take the selection when there is one; a run of
    // single deletions at one place makes one undo step.
    bool RemoveSelected() {
        if (!w.HasSelection())
            return false;
        w.RemoveSelection();
        changed = true;
        return true;
    }
    void Backspace() {
        if (w.text.empty() || RemoveSelected())
            return;
        if (w.cursorPos > 0 && w.cursorPos <= len)
            w.text.erase(size_t(w.cursorPos - 1), 1);
        // At caret 0 nothing was erased and this yields -1, which ProcessKey clamps back to 0.
        --w.cursorPos;
        w.hilitePos = -1;
        if (w.cursorPos != w.lastModifyIndex)
            changed = true;
        // Holds the caret that the next Backspace will produce. Deleting from caret 5 leaves caret
        // 4 and stores 3; the next one arrives at 3, matches, and joins the same undo step.
        w.lastModifyIndex = w.cursorPos - 1;
    }
    void Delete() {
        if (w.text.empty() || RemoveSelected())
            return;
        if (w.cursorPos >= 0 && w.cursorPos < len)
            w.text.erase(size_t(w.cursorPos), 1);
        if (w.cursorPos != w.lastModifyIndex)
            changed = true;
        // Delete leaves the caret where it is, so the next Delete in the run finds the same
        // position here.
        w.lastModifyIndex = w.cursorPos;
    }
    void Home() { w.cursorPos = 0; }
    void End() { w.cursorPos = len; }
    // ProcessKey goes on using the field after this call, so the listener must not destroy the
    // widget from TextEntered. Text that it sets there still passes through the limits and
    // AllowText.
    void Enter() { w.listener->TextEntered(w.id, w.text); }
    // A character the font draws and the listener allows, in place of the
    // selection; a run of typing at one place makes one undo step.
    void Type() {
        // A key without a handler arrives with c 0 and becomes an empty string rather than a NUL
        // character, so the width test can turn it away.
        const std::wstring one = c ? std::wstring(1, c) : std::wstring();
        if (w.EnsureFont().StringWidth(one) <= 0 || !w.listener->AllowChar(w.id, c)) {
            clearSelection = false;
            return;
        }
        if (!RemoveSelected()) {
            // Typing at caret 3 stores 3 and leaves the caret at 4, so the next character finds 4
            // == 3 + 1 and joins the run. A caret moved elsewhere breaks the match and starts a
            // new undo step.
            if (w.cursorPos != w.lastModifyIndex + 1)
                changed = true;
            w.lastModifyIndex = w.cursorPos;
        }
        w.cursorPos = std::clamp(w.cursorPos, 0, int(w.text.size()));
        w.text.insert(size_t(w.cursorPos), one);
        ++w.cursorPos;
        w.hilitePos = -1;
        w.FocusCursor(false);
    }
};

const EditWidget::Edit::Row EditWidget::Edit::kChars[] = {
    {kCopyChar, &Edit::Copy}, {kCutChar, &Edit::Cut}, {kPasteChar, &Edit::Paste}, {kUndoChar, &Edit::Undo}};

const EditWidget::Edit::Row EditWidget::Edit::kKeys[] = {
    {VK_LEFT, &Edit::Left},   {VK_RIGHT, &Edit::Right}, {VK_BACK, &Edit::Backspace}, {VK_DELETE, &Edit::Delete},
    {VK_HOME, &Edit::Home},   {VK_END, &Edit::End},     {VK_RETURN, &Edit::Enter}};

// KeyDown passes no character and KeyChar passes no key, and neither table holds a code of 0, so a
// call from them can match in one table at most.
void EditWidget::Edit::Run(int key) {
    for (const Row& row : kChars)
        if (c == row.code)
            return (this->*row.run)();
    for (const Row& row : kKeys)
        if (key == row.code)
            return (this->*row.run)();
    Type();
}

void EditWidget::ProcessKey(int key, wchar_t c) {
    if (c == kBackspaceChar || key == VK_SHIFT || key == VK_CONTROL)
        return;
    const bool shift = manager && manager->IsKeyDown(VK_SHIFT);
    const bool control = manager && manager->IsKeyDown(VK_CONTROL);
    // Shift anchors the selection at the caret before the handler moves it. If the caret stays
    // put, the two are equal and the anchor is dropped again below.
    if (shift && hilitePos == -1)
        hilitePos = cursorPos;
    const std::wstring oldText = text;
    const int oldCursor = cursorPos, oldHilite = hilitePos;
    Edit edit{*this, c, shift, control, int(text.size()), !shift};
    edit.Run(key);

    // A maxChars of -1 means no limit. The cut falls at the end, not at the insertion: with
    // maxChars 5, typing X in front of "abcde" leaves "Xabcd".
    if (maxChars != -1 && int(text.size()) > maxChars)
        text.resize(size_t(std::max(maxChars, 0)));
    EnforceMaxPixels();
    // Has to follow both limits, which may have cut the text to the left of the caret.
    cursorPos = std::clamp(cursorPos, 0, int(text.size()));
    if (cursorPos != oldCursor) {
        blinkCount = 0;
        showingCursor = true;
    }
    FocusCursor(true);
    if (edit.clearSelection || hilitePos == cursorPos)
        hilitePos = -1;
    // Asked after each handled key, caret moves included, and with the text as the limits left it.
    if (!listener->AllowText(id, text)) {
        text = oldText;
        cursorPos = oldCursor;
        hilitePos = oldHilite;
        // The view must stay inside the restored text.
        leftPos = std::min(leftPos, int(text.size()));
    } else if (edit.changed) {
        // Saved once the listener has agreed, so a vetoed edit does not replace the undo state.
        undoText = oldText;
        undoCursorPos = oldCursor;
        undoHilitePos = oldHilite;
    }
    MarkDirty();
}

// When there are check fonts, they replace the measurement in the field's own font. Each one cuts
// what the previous one left, so the final text fits them all. The real text is measured, not the
// password mask.
void EditWidget::EnforceMaxPixels() {
    if (widthCheckFonts.empty()) {
        if (maxPixels > 0)
            text.resize(FittingLength(EnsureFont(), text, maxPixels));
        return;
    }
    for (const auto& [checkFont, ownLimit] : widthCheckFonts) {
        if (!checkFont)
            continue;
        const int limit = ownLimit > 0 ? ownLimit : maxPixels;
        if (limit > 0)
            text.resize(FittingLength(*checkFont, text, limit));
    }
}

void EditWidget::FocusCursor(bool bigJump) {
    // Steps are in characters. With leftPos 30 and caret 12, a big jump goes to 20 and then 10,
    // leaving some text visible before the caret, while single steps stop at 12.
    const int step = bigJump ? 10 : 1;
    while (cursorPos < leftPos && leftPos > 0) {
        leftPos = std::max(leftPos - step, 0);
        MarkDirty();
    }
    // Scrolling right needs measured widths, and the 8 pixels are the 4-pixel margins that Draw
    // leaves on each side.
    if (!font || width <= 8)
        return;
    const std::wstring& d = GetDisplayString();
    const int len = int(d.size());
    const std::vector<int> w = PrefixWidths(*font, d);
    const auto at = [&](int n) { return w[size_t(std::clamp(n, 0, len))]; };
    while (at(cursorPos) - at(leftPos) >= width - 8) {
        // leftPos stops at the last character. Without the break below, a field too narrow for
        // that character would loop forever.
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
        // A character counts as passed once px is 5 pixels beyond its middle. Two characters 10
        // wide in an unscrolled view have thresholds 10 and 20, so px 12 gives 1 and px 25 gives
        // 2.
        if (px >= (lo + hi) / 2 + 5)
            result = int(i) + 1;
        lo = hi;
    }
    return result;
}

// Puts hilitePos at the start of the word around the caret and the caret just after its end: in
// "one two" caret 5 gives 4 and 7. With the caret at the end of the text, or in an empty field,
// nothing changes. In a password field the mask is searched, not the real words.
void EditWidget::HiliteWord() {
    const std::wstring& d = GetDisplayString();
    const int len = int(d.size());
    if (cursorPos < 0 || cursorPos >= len)
        return;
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
        // Makes MouseUp select again, at the point of release.
        wordSelectDrag = true;
        HiliteWord();
    }
    MarkDirty();
    FocusCursor(false);
}

void EditWidget::MouseDrag(int px, int py) {
    // The first drag event anchors the selection where the button went down; later ones move the
    // caret alone.
    if (hilitePos == -1)
        hilitePos = cursorPos;
    cursorPos = GetCharAt(px, py);
    MarkDirty();
    FocusCursor(false);
}

void EditWidget::MouseUp(int px, int py, int, int) {
    if (hilitePos == cursorPos)
        hilitePos = -1;
    // After a double click the word under the release point replaces whatever the drag had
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
    // TabletMode is true only when there is an app, so the pointer is used without a check here,
    // in LostFocus and in UpdateCaretPos. The caret created here is destroyed in LostFocus.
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

// Places the platform caret at the field's corner, not at the text position, and at least 10
// pixels inside the app's area: in an app 800 wide, x 795 becomes 790.
void EditWidget::UpdateCaretPos() {
    VelkAppBase* a = App();
    const Point p = GetAbsPos();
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
    // With blinkDelay 40 the caret flips on every 41st update. ProcessKey resets the count when
    // the caret moves, so it stays visible while moving.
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
    // Centres the font's height in the field: height 20, font height 12 and ascent 10 give 4 + 10
    // = 14.
    const int baseline = (height - f.GetHeight()) / 2 + f.GetAscent();

    // The same string is drawn twice at the same place, the second time clipped to the selection
    // or caret, so the recoloured characters line up exactly with the plain ones.
    for (int pass = 0; pass < 2; ++pass) {
        std::unique_ptr<Graphics> p(g.Clone());
        p->SetFont(font);
        if (pass == 0) {
            p->ClipRect(4, 0, width - 8, height);
            p->SetColor(GetColor(2));
        } else {
            int cursorX = at(cursorPos) - at(left);
            int hiliteX = cursorX + 2;
            if (HasSelection())
                hiliteX = at(hilitePos) - at(left);
            // Without a selection the clip is 2 pixels wide, such as 30 to 32, and that strip is
            // the caret. The shift makes it 32 to 32, which shows nothing. With a selection it
            // moves the caret end by 2 pixels.
            if (!showingCursor)
                cursorX += 2;
            // A selection that starts left of the view has a negative offset; clamping starts it
            // at the text margin.
            cursorX = std::clamp(cursorX, 0, std::max(0, width - 8));
            hiliteX = std::clamp(hiliteX, 0, std::max(0, width - 8));
            p->ClipRect(4 + std::min(cursorX, hiliteX), (height - f.GetHeight()) / 2,
                        std::abs(hiliteX - cursorX), f.GetHeight());
            if (hasFocus || drawSelectionAlways) {
                p->SetColor(GetColor(3));
                p->FillRect(0, 0, width, height);
                p->SetColor(GetColor(4));
            } else {
                // Without focus the strip is redrawn in the plain text colour and not filled, so
                // the selection and caret do not show.
                p->SetColor(GetColor(2));
            }
        }
        p->DrawString(visible, 4, baseline);
    }
    g.SetColor(GetColor(1));
    g.DrawRect(0, 0, width - 1, height - 1);
}

} // namespace Velk
