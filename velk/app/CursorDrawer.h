// What the renderer draws as the mouse cursor on top of every frame.
#pragma once
#include <memory>

#include "velk/graphics/Image.h"

namespace Velk {

class Graphics;

class BaseCursorDrawer {
public:
    virtual ~BaseCursorDrawer() = default;
    // Once per presented frame with the time since the previous call.
    virtual void Update(float seconds);
    // Draws the cursor for the position (x, y) of the screen image.
    virtual void Draw(Graphics& g, int x, int y) = 0;
    // The screen rectangle Draw for (x, y) may change; false when it cannot
    // tell. The base cannot.
    virtual bool Area(int x, int y, Rect& area);
};

// Draws one picture centred on the cursor position.
class CursorImageDrawer : public BaseCursorDrawer {
public:
    explicit CursorImageDrawer(const std::shared_ptr<Image>& picture) : picture(picture) {}
    ~CursorImageDrawer() override = default;

    void Draw(Graphics& g, int x, int y) override;
    bool Area(int x, int y, Rect& area) override;

private:
    std::shared_ptr<Image> picture;
};

} // namespace Velk
