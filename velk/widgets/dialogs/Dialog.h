// The framework's message dialog: a header line, word-wrapped lines, a
// footer line and up to two DialogButtons (mode 1 YES/NO, mode 2
// OK/CANCEL, mode 3 one button labelled with the footer; other modes none),
// drawn over a nine-part image or as a grey panel with a drop shadow. It
// can be dragged (kept within 8 pixels past the manager's edges), can be
// modal, and reports its buttons (ids 1000 and 1001) to a DialogListener,
// by default the application. The buttons are owned by the dialog but live
// as top-level widgets of the manager, just in front of it.
//
// Every dialog starts from its own copy of the colour table (rows: 0
// header, 1 lines, 2 footer, 3 and 4 button label and label while over,
// 5 panel fill, 6 panel outline). WaitForResult survives the dialog being
// deleted while it waits.
#pragma once
#include <memory>
#include <string>

#include "velk/widgets/buttons/ButtonListener.h"
#include "velk/widgets/dialogs/DialogListener.h"
#include "velk/widgets/Widget.h"

namespace Velk {

class DialogButton;
class Font;
class Image;

class Dialog : public Widget, public ButtonListener {
public:
    static constexpr int kNoResult = 2147483647;

    Dialog(std::shared_ptr<Image> componentImage, std::shared_ptr<Image> buttonComponentImage,
           int id, bool modal, const std::wstring& header, const std::wstring& lines,
           const std::wstring& footer, int buttonMode);
    ~Dialog() override;

    void AddedToManager(WidgetManager* manager) override;
    void RemovedFromManager(WidgetManager* manager) override;
    void Draw(Graphics& g) override;
    void ZOrderChanged() override;
    void SetColor(int index, const Color& color) override;
    void Resize(int newX, int newY, int newWidth, int newHeight) override;
    using Widget::MouseDown;
    using Widget::MouseUp;
    void MouseDown(int px, int py, int button, int clickCount) override;
    void MouseUp(int px, int py, int button, int clickCount) override;
    void MouseDrag(int px, int py) override;

    virtual void SetButtonFont(std::shared_ptr<Font> font);
    virtual void SetHeaderFont(std::shared_ptr<Font> font);
    virtual void SetLinesFont(std::shared_ptr<Font> font);
    virtual int GetPreferredHeight(int width);
    virtual bool IsModal() { return mIsModal; }
    // Runs the application's steps until a button is released, the dialog
    // leaves the manager or the application ends; with close set, then
    // closes it. Answers the released button's id, or kNoResult.
    virtual int WaitForResult(bool close);

    using ButtonListener::ButtonPress;
    void ButtonPress(int id) override;
    void ButtonDepress(int id) override;

    int GetId() const { return mId; }

    DialogListener* mDialogListener;
    std::shared_ptr<Image> mComponentImage;
    DialogButton* mYesButton = nullptr;
    DialogButton* mNoButton = nullptr;
    std::wstring mHeader;
    std::wstring mFooter;
    std::wstring mLines;
    int mButtonMode;
    int mLinesJustification = 0;
    int mLineSpacingOffset = 0;
    int mButtonHeight;
    Insets mBackgroundInsets;
    Insets mContentInsets{24, 24, 24, 24};
    int mSpaceAfterHeader = 10;
    bool mDragging = false;
    int mDragX = 0, mDragY = 0;
    int mId;
    bool mIsModal;
    int mResult = kNoResult;
    int mButtonSpacing = 8;
    int mButtonMargin = 0;

protected:
    std::shared_ptr<Font> mHeaderFont;
    std::shared_ptr<Font> mLinesFont;

private:
    // What a waiter reads after its step: the result, and whether the
    // dialog still exists.
    struct WaitState {
        bool alive = true;
        int result = kNoResult;
    };

    void EnsureFonts();

    std::shared_ptr<WaitState> waitState = std::make_shared<WaitState>();
};

} // namespace Velk
