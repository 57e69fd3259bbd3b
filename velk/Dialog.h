// The framework's message dialog. So far its constructor's values, width 0
// and a preferred height of 0; drawing, buttons and dragging come with the
// dialog widgets.
#pragma once
#include <memory>
#include <string>

#include "velk/ButtonListener.h"
#include "velk/DialogListener.h"
#include "velk/Widget.h"

namespace Velk {

class Image;

class Dialog : public Widget, public ButtonListener {
public:
    Dialog(std::shared_ptr<Image> componentImage, std::shared_ptr<Image> buttonComponentImage,
           int id, bool modal, const std::wstring& header, const std::wstring& lines,
           const std::wstring& footer, int buttonMode);

    int GetPreferredHeight(int width);
    bool IsModal() const { return mIsModal; }
    int GetId() const { return mId; }

    int mId;
    bool mIsModal;
    int mResult = 0x7FFFFFFF;
    std::wstring mHeader;
    std::wstring mLines;
    std::wstring mFooter;
    int mButtonMode;
    DialogListener* mDialogListener;
    std::shared_ptr<Image> mComponentImage;
    std::shared_ptr<Image> mButtonComponentImage;
};

} // namespace Velk
