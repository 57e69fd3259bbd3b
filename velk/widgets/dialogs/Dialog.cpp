/*
 * Builds, lays out, draws and runs a message dialog. The two buttons are separate widgets, so the
 * dialog passes on to them its entry into the manager, its removal, its order changes and its
 * size. GetPreferredHeight adds up the same parts that Draw paints from top to bottom, so a change
 * to one spacing usually needs the same change in the other. A button release arrives in
 * ButtonDepress, which stores the result in a shared state that WaitForResult polls between
 * application steps.
 */
#include "velk/widgets/dialogs/Dialog.h"

#include <algorithm>

#include "velk/app/VelkAppBase.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "velk/text/Font.h"
#include "velk/text/SysFont.h"
#include "velk/widgets/dialogs/DialogButton.h"
#include "velk/widgets/WidgetManager.h"

namespace Velk {

namespace {

// Copied into every dialog, never changed.
const int kDialogColors[7][3] = {{255, 255, 255}, {255, 255, 0},   {255, 255, 255}, {255, 255, 255},
                                 {255, 255, 255}, {80, 80, 80},    {255, 255, 255}};

} // namespace

Dialog::Dialog(std::shared_ptr<Image> componentImage, std::shared_ptr<Image> buttonComponentImage,
               int id, bool modal, const std::wstring& header, const std::wstring& lines,
               const std::wstring& footer, int buttonMode)
    : mDialogListener(gVelkApp), mComponentImage(std::move(componentImage)), mHeader(header),
      mFooter(footer), mLines(lines), mButtonMode(buttonMode),
      mButtonHeight(buttonComponentImage ? buttonComponentImage->GetHeight() : 24), mId(id),
      mIsModal(modal) {
    hasTransparencies = true;
    hasAlpha = true;
    if (buttonMode >= 1 && buttonMode <= 3) {
        mYesButton = new DialogButton(buttonComponentImage, 1000, this);
        if (buttonMode == 3) {
            mYesButton->label = footer;
        } else {
            mNoButton = new DialogButton(buttonComponentImage, 1001, this);
            mYesButton->label = buttonMode == 1 ? L"YES" : L"OK";
            mNoButton->label = buttonMode == 1 ? L"NO" : L"CANCEL";
        }
    }
    // The change below is made in a local copy, since the table serves every dialog. Without a
    // button image, the two button label rows turn from white to black.
    int rows[7][3];
    std::copy(&kDialogColors[0][0], &kDialogColors[0][0] + 21, &rows[0][0]);
    if (!buttonComponentImage)
        for (int row : {3, 4})
            rows[row][0] = rows[row][1] = rows[row][2] = 0;
    SetColorsRGB(rows, 7);
}

Dialog::~Dialog() {
    // A waiter holds its own reference to this state, so it can still read the flag after the
    // dialog is gone.
    waitState->alive = false;
    delete mYesButton;
    delete mNoButton;
    mYesButton = mNoButton = nullptr;
}

void Dialog::AddedToManager(WidgetManager* m) {
    Widget::AddedToManager(m);
    if (mYesButton)
        m->AddWidget(mYesButton);
    if (mNoButton)
        m->AddWidget(mNoButton);
}

void Dialog::RemovedFromManager(WidgetManager* m) {
    Widget::RemovedFromManager(m);
    if (mYesButton)
        m->RemoveWidget(mYesButton);
    if (mNoButton)
        m->RemoveWidget(mNoButton);
}

void Dialog::ZOrderChanged() {
    // The buttons are siblings of the dialog, not children, so a dialog brought forward would
    // cover them if they did not follow.
    if (!manager)
        return;
    if (mYesButton)
        manager->PutInFront(mYesButton, this);
    if (mNoButton)
        manager->PutInFront(mNoButton, this);
}

void Dialog::SetColor(int index, const Color& color) {
    Widget::SetColor(index, color);
    if (index != 3 && index != 4)
        return;
    // Dialog rows 3 and 4 are the buttons' own rows 0 and 1.
    for (DialogButton* b : {mYesButton, mNoButton})
        if (b)
            b->SetColor(index - 3, color);
}

void Dialog::SetButtonFont(std::shared_ptr<Font> font) {
    for (DialogButton* b : {mYesButton, mNoButton})
        if (b)
            b->SetFont(font);
}

void Dialog::SetHeaderFont(std::shared_ptr<Font> font) { mHeaderFont = std::move(font); }

void Dialog::SetLinesFont(std::shared_ptr<Font> font) { mLinesFont = std::move(font); }

// Both measuring and drawing call this first, so they use the same fonts whichever comes first. A
// font that was set earlier is kept.
void Dialog::EnsureFonts() {
    if (!mHeaderFont)
        mHeaderFont = std::make_shared<SysFont>(App(), "Arial Unicode MS", 14, 0, false, false, false);
    if (!mLinesFont)
        mLinesFont = std::make_shared<SysFont>(App(), "Arial Unicode MS", 12, 0, false, false, false);
}

void Dialog::Resize(int newX, int newY, int newWidth, int newHeight) {
    Widget::Resize(newX, newY, newWidth, newHeight);
    // The buttons are placed in the manager's coordinates, hence the added x and y. With width
    // 300, side insets of 24, spacing 8 and no margin, each button is (300 - 48 - 8) / 2 = 122
    // wide. They start at x + 24 and x + 154, and the second ends at x + 276, 24 short of the
    // right edge.
    const Insets& bg = mBackgroundInsets;
    const Insets& ct = mContentInsets;
    const int left = bg.left + ct.left;
    const int right = ct.right + bg.right;
    const int top = y + height - ct.bottom - bg.bottom - mButtonHeight;
    if (mYesButton && mNoButton) {
        const int w = (width - 2 * mButtonMargin - ct.right - bg.right - bg.left - ct.left -
                       mButtonSpacing) /
                      2;
        mYesButton->Resize(left + mButtonMargin + x, top, w, mButtonHeight);
        mNoButton->Resize(mYesButton->x + mButtonSpacing + w, mYesButton->y, w, mButtonHeight);
    } else if (mYesButton) {
        mYesButton->Resize(left + x, top, width - right - left, mButtonHeight);
    }
}

int Dialog::GetPreferredHeight(int w) {
    EnsureFonts();
    const Insets& bg = mBackgroundInsets;
    const Insets& ct = mContentInsets;
    int h = ct.top + ct.bottom + bg.top + bg.bottom;
    // Tells whether a part already stands above, so that gaps are added only between parts that
    // are present.
    bool something = false;
    if (!mHeader.empty()) {
        h += mHeaderFont->GetHeight() - mHeaderFont->GetAscentPadding();
        something = true;
    }
    if (!mLines.empty()) {
        if (something)
            h += mSpaceAfterHeader;
        // This Graphics has no image and only measures. The font, line spacing and wrap width must
        // equal those in Draw, or the text would break into a different number of lines.
        Graphics measure(nullptr);
        measure.SetFont(mLinesFont);
        h += GetWrappedTextHeight(measure, w - ct.right - ct.left - bg.right - bg.left - 4, mLines,
                                  mLinesFont->GetLineSpacing() + mLineSpacingOffset);
        something = true;
    }
    if (!mFooter.empty() && mButtonMode != 3) {
        h += (something ? 8 : 0) + mHeaderFont->GetLineSpacing();
        something = true;
    }
    // Resize sets the buttons directly on the bottom insets, so both 8 pixel gaps end up above
    // them. Below other content, a 24 pixel button adds 40.
    if (mYesButton)
        h += (something ? 8 : 0) + mButtonHeight + 8;
    return h;
}

void Dialog::Draw(Graphics& g) {
    EnsureFonts();
    const Insets& bg = mBackgroundInsets;
    const Insets& ct = mContentInsets;
    if (mComponentImage) {
        g.DrawImageBox(Rect(bg.left, bg.top, width - bg.left - bg.right, height - bg.top - bg.bottom),
                       mComponentImage.get());
    } else {
        g.SetColor(GetColorOr(6, Color(kDialogColors[6])));
        g.DrawRect(12, 12, width - 25, height - 25);
        g.SetColor(GetColorOr(5, Color(kDialogColors[5])));
        g.FillRect(13, 13, width - 26, height - 26);
        g.SetColor(Color(0, 0, 0, 128));
        // The two shadow strips meet at height - 12 without overlapping; an overlap would darken
        // the corner twice, as the colour is half transparent.
        g.FillRect(width - 12, 24, 12, height - 36);
        g.FillRect(24, height - 12, width - 24, 12);
    }
    int py = ct.top + bg.top;
    if (!mHeader.empty()) {
        // Moves py from the top of the header to the y its text is drawn at. With py 24, padding
        // 2, ascent 14 and height 18, the text is drawn at 36 and the lines start at 36 - 14 + 18
        // + 10 = 50.
        py = py - mHeaderFont->GetAscentPadding() + mHeaderFont->GetAscent();
        g.SetFont(mHeaderFont);
        g.SetColor(GetColor(0));
        DrawCenteredText(g, py, mHeader);
        py = py - mHeaderFont->GetAscent() + mHeaderFont->GetHeight() + mSpaceAfterHeader;
    }
    g.SetFont(mLinesFont);
    g.SetColor(GetColor(1));
    py += DrawWrappedText(g,
                          Rect(bg.left + ct.left + 2, py,
                               width - ct.right - bg.left - ct.left - bg.right - 4, 0),
                          mLines, mLinesFont->GetLineSpacing() + mLineSpacingOffset,
                          mLinesJustification);
    if (!mFooter.empty() && mButtonMode != 3) {
        py += mHeaderFont->GetLineSpacing() + 8;
        g.SetFont(mHeaderFont);
        g.SetColor(GetColor(2));
        DrawCenteredText(g, py, mFooter);
    }
}

void Dialog::MouseDown(int px, int py, int, int clickCount) {
    if (clickCount != 1)
        return;
    SetAppCursor(2);
    mDragging = true;
    // The grab point is kept in the dialog's own coordinates, and MouseDrag keeps it under the
    // pointer.
    mDragX = px;
    mDragY = py;
}

void Dialog::MouseUp(int, int, int, int) {
    if (!mDragging)
        return;
    SetAppCursor(0);
    mDragging = false;
}

void Dialog::MouseDrag(int px, int py) {
    if (!mDragging)
        return;
    const int areaW = manager ? manager->width : 0;
    const int areaH = manager ? manager->height : 0;
    int nx = x + px - mDragX;
    int ny = y + py - mDragY;
    // A dialog 300 wide in an 800 wide manager can move from -8 to 508. If it is larger than the
    // area, the later right and bottom checks win over the left and top ones.
    if (nx < -8)
        nx = -8;
    if (nx + width > areaW + 8)
        nx = areaW - width + 8;
    if (ny < -8)
        ny = -8;
    if (ny + height > areaH + 8)
        ny = areaH - height + 8;
    // Must run before Move, because it needs the old x and y. A free move leaves the grab point
    // unchanged. At x 0 with grab point 50 and px 20, nx is held at -8 and the grab point becomes
    // 28, where the pointer now is. The inner max keeps the upper bound from falling below 8 in a
    // very small dialog, which std::clamp requires.
    mDragX = std::clamp(x - nx + px, 8, std::max(8, width - 9));
    mDragY = std::clamp(y - ny + py, 8, std::max(8, height - 9));
    Move(nx, ny);
}

void Dialog::ButtonPress(int id) {
    if ((id == 1000 || id == 1001) && mDialogListener)
        mDialogListener->DialogButtonPress(mId, id);
}

void Dialog::ButtonDepress(int id) {
    if (id != 1000 && id != 1001)
        return;
    // Both results are stored before the listener is called, because it may close the dialog; no
    // member is touched after that call.
    mResult = id;
    waitState->result = id;
    if (mDialogListener)
        mDialogListener->DialogButtonDepress(mId, id);
}

int Dialog::WaitForResult(bool close) {
    VelkAppBase* app = App();
    // The dialog may be deleted inside a step (a listener closing it): from
    // then on only the shared state is read.
    const std::shared_ptr<WaitState> state = waitState;
    // The alive test must stay before manager, which is a member of the dialog and cannot be read
    // once the dialog is deleted. One step runs even if a result is already stored.
    while (app && app->UpdateAppStep(nullptr) && state->alive && manager &&
           state->result == kNoResult) {
    }
    if (!state->alive)
        return state->result;
    // Removal may delete the dialog too, so the answer below comes from the shared state and not
    // from mResult.
    if (close && app)
        app->RemoveDialogById(mId);
    return state->result;
}

} // namespace Velk
