// The framework's push button: reports presses, releases, a tick per update
// while held, and pointer enter, leave and motion to its listener (not
// owned), and draws itself from pictures (one image per state, or cells of
// the button image) or, without a button or down image, as a bevelled frame
// in its colour table (rows: 0 label, 1 label while over, 2 dark edge,
// 3 light edge, 4 inner edge, 5 face).
//
// A button with a label and no font makes itself a system font when first
// drawn; an empty label makes none and draws no text.
#pragma once
#include <memory>
#include <string>

#include "velk/graphics/Color.h"
#include "velk/widgets/Widget.h"

namespace Velk {

class ButtonListener;
class Font;
class Image;

class ButtonWidget : public Widget {
public:
    ButtonWidget(int id, ButtonListener* listener);
    ~ButtonWidget() override;

    void Update() override;
    void Draw(Graphics& g) override;
    void SetDisabled(bool isDisabled) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void MouseMove(int x, int y) override;
    using Widget::MouseDown;
    using Widget::MouseUp;
    void MouseDown(int x, int y, int button, int clickCount) override;
    void MouseUp(int x, int y, int button, int clickCount) override;

    // The cell of the button image when the cell has a width, else the
    // given image whole.
    virtual void DrawButtonImage(Graphics& g, Image* image, const Rect& cell, int x, int y);
    virtual void SetFont(std::shared_ptr<Font> newFont);
    // Is down, is over and not disabled.
    virtual bool IsButtonDown();

    int id;
    std::wstring label;
    // 0 centred, 1 right-aligned, other values left-aligned.
    int labelAlignment = 0;
    bool inverted = false;
    bool noDraw = false;
    bool frameNoDraw = false;
    ButtonListener* listener;
    double overAlpha = 0;
    double fadeOutSpeed = 0;
    double fadeInSpeed = 0;

protected:
    // A state has a picture when its image or its cell width is set.
    bool HasPicture(const std::shared_ptr<Image>& image, const Rect& cell) const {
        return image || cell.width != 0;
    }
    // The repaint rule of entering and leaving.
    bool LooksChangeWithOver();
    // The label's place for the current font (0, 0 without one).
    Point LabelPosition();

    std::shared_ptr<Font> font;
    std::shared_ptr<Image> buttonImage;
    std::shared_ptr<Image> overImage;
    std::shared_ptr<Image> downImage;
    std::shared_ptr<Image> disabledImage;
    Rect normalRect, overRect, downRect, disabledRect;
};

} // namespace Velk
