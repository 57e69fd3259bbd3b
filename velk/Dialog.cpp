/*
 * Takes the application that gVelkApp holds at construction as the dialog's listener, so a dialog
 * made before gVelkApp is set starts with a null listener; both images are held as shared
 * pointers.
 */
#include "velk/Dialog.h"

#include "velk/VelkAppBase.h"

namespace Velk {

Dialog::Dialog(std::shared_ptr<Image> componentImage, std::shared_ptr<Image> buttonComponentImage,
               int id, bool modal, const std::wstring& header, const std::wstring& lines,
               const std::wstring& footer, int buttonMode)
    : mId(id), mIsModal(modal), mHeader(header), mLines(lines), mFooter(footer),
      mButtonMode(buttonMode), mDialogListener(gVelkApp),
      mComponentImage(std::move(componentImage)),
      mButtonComponentImage(std::move(buttonComponentImage)) {}

int Dialog::GetPreferredHeight(int) { return 0; }

} // namespace Velk
