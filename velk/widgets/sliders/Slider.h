// A value from 0 to 1 chosen on a track image (cut in three: ends and a
// repeated middle) with a thumb image. A click on the track moves the value
// silently and the release reports it; a drag of the thumb reports each
// change and the release reports once more. The listener is not owned.
//
// A value given as NaN or infinity counts as 0; a slider whose thumb fills
// it (or of size 0) keeps its value while dragged or clicked.
#pragma once
#include <memory>

#include "velk/widgets/Widget.h"

namespace Velk {

class Image;
class SliderListener;

class Slider : public Widget {
public:
    Slider(std::shared_ptr<Image> trackImage, std::shared_ptr<Image> thumbImage, int id,
           SliderListener* listener);
    ~Slider() override;

    virtual void SetValue(double newValue);

    void Draw(Graphics& g) override;
    void MouseLeave() override;
    void MouseMove(int px, int py) override;
    using Widget::MouseDown;
    using Widget::MouseUp;
    void MouseDown(int px, int py, int clickCode) override;
    void MouseUp(int px, int py) override;
    void MouseDrag(int px, int py) override;

    SliderListener* listener;
    double value = 0;
    int id;
    std::shared_ptr<Image> trackImage;
    std::shared_ptr<Image> thumbImage;
    bool dragging = false;
    int dragOffsetX = 0, dragOffsetY = 0;
    bool horizontal = true;

private:
    int Along(int px, int py) const { return horizontal ? px : py; }
    int Size() const { return horizontal ? width : height; }
    int ThumbLength() const;
    int ThumbStart() const;
};

} // namespace Velk
