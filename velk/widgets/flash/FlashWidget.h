// Hosts the movie control windowless in the widget tree: creates it (from
// "flash.ocx" or the registered class), activates it in transparent mode,
// loads and plays a movie, pauses it while the application is inactive,
// forwards the pointer and the left button as window messages, adopts the
// control's cursor, notices the movie's end and passes its commands to a
// listener (not owned, may be null).
//
// No movie player exists here, so normally there is no control: the site
// and the sink still exist (the sink connected to nothing), every call to
// the control is skipped, StartAnimation fails with the state unchanged,
// and the widget shows nothing. Its own Draw is empty; DrawFlashImage
// draws an optional background and frame image.
#pragma once
#include <string>

#include "platform/types.h"
#include "velk/widgets/Widget.h"

class IShockwaveFlash;
class IOleObject;
class IOleInPlaceObjectWindowless;

namespace Velk {

class ControlSite;
class FlashListener;
class FlashSink;

class FlashWidget : public Widget {
public:
    FlashWidget(int id, FlashListener* listener);
    ~FlashWidget() override;

    virtual void DrawFlashImage(Graphics& g);

    void Update() override;
    void SysColorChanged() override;
    void Resize(int newX, int newY, int newWidth, int newHeight) override;
    void MouseLeave() override;
    void MouseMove(int px, int py) override;
    using Widget::MouseDown;
    using Widget::MouseUp;
    void MouseDown(int px, int py, int button, int clickCount) override;
    void MouseUp(int px, int py, int button, int clickCount) override;
    void MouseDrag(int px, int py) override;

    // The movie at fileName resolved against the current folder; false when
    // it could not be played.
    bool StartAnimation(const std::string& fileName);
    void PauseAnimation();
    void UnpauseAnimation();
    void CheckCursor();
    // A repaint request of the control; null means the whole widget.
    void Invalidate(const RECT* rect);

    int state = 0;
    int id;
    FlashListener* listener;
    void* module = nullptr;
    ControlSite* site = nullptr;
    FlashSink* sink = nullptr;
    IShockwaveFlash* flash = nullptr;
    IOleObject* oleObject = nullptr;
    IOleInPlaceObjectWindowless* windowless = nullptr;
    int pauseCount = 0;
    bool pausedForInactive;
    Rect dirtyRect;
    bool dirtyPending = true;
    bool usingControlCursor = false;
    bool pauseWhenInactive = true;
    Image* frameImage = nullptr;
    Rect frameSrcRect;
    Color backgroundColor{0, 0, 0, 255};
    bool useBackground = false;

private:
    bool AppActive() const;
    void Send(UINT message, WPARAM keys, int px, int py);
    void ClearOverrideCursor();
};

} // namespace Velk
