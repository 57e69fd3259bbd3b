// The dialogs' button: a ButtonWidget drawn as a nine-part box stretched from
// one component image (or cells of it), with a white label, a hand cursor,
// and a pressed look that moves the label (and, without cells, the box) by
// the pressed offset. Without a component image it draws as a ButtonWidget.
#pragma once
#include <memory>

#include "velk/widgets/buttons/ButtonWidget.h"

namespace Velk {

class DialogButton : public ButtonWidget {
public:
    DialogButton(std::shared_ptr<Image> componentImage, int id, ButtonListener* listener);

    void Draw(Graphics& g) override;

    int pressedOffsetX = 1, pressedOffsetY = 1;
    int labelOffsetX = 0, labelOffsetY = 0;

protected:
    std::shared_ptr<Image> componentImage;
};

} // namespace Velk
