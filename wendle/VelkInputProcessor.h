// The widget manager's input processor: keeps the input state (cursor and
// held keys), turns each framework callback into one event and hands it to
// the screen system's dispatch. While the property overlay is in edit mode,
// mouse and key input is dropped here; the touch callbacks still dispatch.
#pragma once
#include "velk/widgets/InputProcessorBase.h"
#include "wendle/Input.h"

namespace tavik::wendle {

class ScreenSystem;

class VelkInputProcessor : public Velk::InputProcessorBase {
public:
    explicit VelkInputProcessor(ScreenSystem* screens) : screens_(screens) {}
    ~VelkInputProcessor() override;

    void MouseMove(int x, int y) override;
    void MouseDown(int x, int y, int clickCode) override;
    void MouseUp(int x, int y, int clickCode) override;
    void MouseWheel(int steps) override;
    void MouseHover(int x, int y) override;
    void MouseLeave() override;
    void TouchDown(int x, int y, int touchId) override;
    void TouchMove(int x, int y, int touchId) override;
    void TouchUp(int x, int y, int touchId) override;
    void KeyUp(int key) override;
    void KeyDown(int key) override;
    void KeyChar(wchar_t ch) override;

    Input& input() { return input_; }

private:
    void move(int x, int y, int pointer_id);

    ScreenSystem* screens_;
    Input input_;
};

} // namespace tavik::wendle
