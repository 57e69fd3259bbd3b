// Fixture of the widget tests: an application with its widget manager over an
// 800 x 600 game area, widgets and an input processor that log every call
// they get into one list, a widget that fills itself with one colour, and a
// font of fixed widths.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "velk/app/VelkAppBase.h"
#include "velk/graphics/Graphics.h"
#include "velk/text/Font.h"
#include "velk/widgets/InputProcessorBase.h"
#include "velk/widgets/Widget.h"
#include "velk/widgets/WidgetManager.h"

namespace widget_test {

using Log = std::vector<std::string>;

// Builds one log entry, such as "B.MouseDown(10,10,0,1)", or "A.MouseEnter()" without arguments.
// Numbers are decimal, split by a comma without a space. The tests compare whole strings, so a
// change of this format breaks their expected lists.
inline std::string Call(const std::string& who, const std::string& what,
                        std::initializer_list<long long> args = {}) {
    std::string s = who + "." + what + "(";
    bool first = true;
    for (long long a : args) {
        // GCC 12 at -O3 reports an overlapping copy of 2^63 bytes inside std::string
        // here, which cannot happen (GCC bug 105329): silenced for this line only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        s += (first ? "" : ",") + std::to_string(a);
#pragma GCC diagnostic pop
        first = false;
    }
    return s + ")";
}

// The overrides record the call and stop there, except Update, KeyDown, GotFocus and LostFocus,
// which run the base version too. A test that depends on other base behaviour will not see it
// through this class.
class LogWidget : public Velk::Widget {
public:
    // The geometry is written straight into the fields, so building a widget triggers no resize or
    // move handling. callLog may be null for tests that look only at the tree.
    LogWidget(std::string widgetName, Log* callLog, int px = 0, int py = 0, int w = 0, int h = 0)
        : name(std::move(widgetName)), log(callLog) {
        x = px;
        y = py;
        width = w;
        height = h;
    }
    using Velk::Widget::MouseDown;
    using Velk::Widget::MouseUp;

    void SetWantsFocus(bool on) { wantsFocus = on; }
    // The hook runs last, after the entry is written, so it may remove or reorder this widget in
    // its parent while the parent's update pass is still running.
    void Update() override {
        Widget::Update();
        Add("Update");
        if (onUpdate)
            onUpdate();
    }
    // Entries hold integers only, so the fraction is logged in hundredths, cut toward zero: 0.25
    // becomes 25.
    void UpdateF(float fraction) override { Add("UpdateF", {(long long)(fraction * 100)}); }
    void MouseEnter() override { Add("MouseEnter"); }
    void MouseLeave() override { Add("MouseLeave"); }
    void MouseMove(int px, int py) override { Add("MouseMove", {px, py}); }
    void MouseDrag(int px, int py) override { Add("MouseDrag", {px, py}); }
    // This override would hide the base overloads of the same name; the using declarations above
    // keep them callable.
    void MouseDown(int px, int py, int button, int count) override {
        Add("MouseDown", {px, py, button, count});
    }
    void MouseUp(int px, int py, int button, int count) override {
        Add("MouseUp", {px, py, button, count});
    }
    void MouseWheel(int steps) override { Add("MouseWheel", {steps}); }
    // Logged before the base call, so whatever the base does in reply, such as a focus change, is
    // listed after the key.
    void KeyDown(int key) override {
        Add("KeyDown", {key});
        Widget::KeyDown(key);
    }
    void KeyUp(int key) override { Add("KeyUp", {key}); }
    // Characters are logged as their code: L'x' gives KeyChar(120).
    void KeyChar(wchar_t ch) override { Add("KeyChar", {(long long)ch}); }
    void GotFocus() override {
        Widget::GotFocus();
        Add("GotFocus");
    }
    void LostFocus() override {
        Widget::LostFocus();
        Add("LostFocus");
    }
    // Gives the same answer for every point, so a test can let presses fall through without
    // changing the rectangle.
    bool AcceptsPoint(int, int) override { return accept; }

    std::string name;
    Log* log;
    bool accept = true;
    std::function<void()> onUpdate;

private:
    void Add(const std::string& what, std::initializer_list<long long> args = {}) {
        if (log)
            log->push_back(Call(name, what, args));
    }
};

// Logs under the name "P" into the list the widgets use, so a test can check the order between the
// two. One press shows up as "B.MouseDown(10,10,0,1)" and then "P.MouseDown(60,60,1)": the widget
// gets local coordinates, button and count, the processor gets game coordinates and the raw click
// code. Here the log pointer must not be null.
class LogProcessor : public Velk::InputProcessorBase {
public:
    explicit LogProcessor(Log* callLog) : log(callLog) {}
    void MouseMove(int x, int y) override { Add("MouseMove", {x, y}); }
    void MouseDown(int x, int y, int code) override { Add("MouseDown", {x, y, code}); }
    void MouseUp(int x, int y, int code) override { Add("MouseUp", {x, y, code}); }
    void MouseWheel(int steps) override { Add("MouseWheel", {steps}); }
    void MouseHover(int x, int y) override { Add("MouseHover", {x, y}); }
    void MouseLeave() override { Add("MouseLeave"); }
    void TouchDown(int x, int y, int id) override { Add("TouchDown", {x, y, id}); }
    void TouchMove(int x, int y, int id) override { Add("TouchMove", {x, y, id}); }
    void TouchUp(int x, int y, int id) override { Add("TouchUp", {x, y, id}); }
    void KeyUp(int key) override { Add("KeyUp", {key}); }
    void KeyDown(int key) override { Add("KeyDown", {key}); }
    void KeyChar(wchar_t ch) override { Add("KeyChar", {(long long)ch}); }

private:
    void Add(const std::string& what, std::initializer_list<long long> args = {}) {
        log->push_back(Call("P", what, args));
    }
    Log* log;
};

// Fills its rectangle with one colour.
class FillWidget : public Velk::Widget {
public:
    FillWidget(int px, int py, int w, int h, Velk::Color c) : fill(c) {
        x = px;
        y = py;
        width = w;
        height = h;
    }
    // Fills from (0, 0) instead of (x, y), so g must already have its origin at the widget's
    // corner.
    void Draw(Velk::Graphics& g) override {
        g.SetColor(fill);
        g.FillRect(0, 0, width, height);
    }
    Velk::Color fill;
};

// Every character 5 wide, ascent 6, height 8; draws nothing.
class FixedFont : public Velk::Font {
public:
    FixedFont() {
        ascent = 6;
        height = 8;
    }
    // "abc" gives 15. The width depends on the length alone, which keeps expected rectangles easy
    // to work out by hand.
    int StringWidth(const std::wstring& text) override { return 5 * int(text.size()); }
    // Records position and text in call order and drops colour and clip rectangle. The list keeps
    // growing over the font's life, so later calls are found at higher indices.
    void DrawString(Velk::Graphics&, int x, int y, const std::wstring& text, const Velk::Color&,
                    const Velk::Rect&) override {
        drawn.push_back({x, y, text});
    }
    struct Drawn {
        int x, y;
        std::wstring text;
    };
    std::vector<Drawn> drawn;
};

// Every character from U+0020 on is 8 wide, those below 0 wide; ascent 8,
// height 10; draws nothing.
class EightFont : public Velk::Font {
public:
    EightFont() {
        ascent = 8;
        height = 10;
    }
    // Control characters add nothing: L"ab\n" is 16 wide. CharWidth below must keep to the same
    // rule.
    int StringWidth(const std::wstring& text) override {
        int w = 0;
        for (wchar_t c : text)
            w += c < 32 ? 0 : 8;
        return w;
    }
    int CharWidth(wchar_t c) override { return c < 32 ? 0 : 8; }
};

class WidgetTest : public ::testing::Test {
protected:
    // wm is bound to the manager inside app, so app has to stay declared before it. Both mapping
    // rectangles are equal, which makes event coordinates and game coordinates the same.
    WidgetTest() : wm(*app.GetWidgetManager()) {
        wm.SetMouseMapping(Velk::Rect(0, 0, 800, 600), Velk::Rect(0, 0, 800, 600));
        wm.SetInputProcessor(std::make_shared<LogProcessor>(&log));
    }
    // The calls logged since the last Take.
    Log Take() {
        // Swapping empties the list in place, so the pointers to it held by widgets and processor
        // stay valid.
        Log out;
        out.swap(log);
        return out;
    }

    Velk::VelkAppBase app;
    Velk::WidgetManager& wm;
    Log log;
};

} // namespace widget_test
