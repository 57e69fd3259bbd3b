// A vertical scroll bar over the framework's bar, drawn from the language
// skin under its path: "background", "thumb_normal", "thumb_active" and
// "thumb_selected", arrow buttons under "buttons/up" and "buttons/down"
// (faces "normal", "active", "selected"). Attached to a list it sits at the
// list's right edge as its child and moves the list's first visible line.
// The thumb shows its active and selected images only when the skin gives
// "/thumb" dimensions. Missing images are never fatal: what is missing is
// drawn by the framework. Neither the bar nor its buttons are controls.
#pragma once
#include <memory>
#include <string>

#include "velk/widgets/buttons/ButtonListener.h"
#include "velk/widgets/scrollbars/ScrollbarWidget.h"
#include "velk/widgets/scrollbars/ScrollbuttonWidget.h"

namespace Velk {
class Image;
class ListWidget;
} // namespace Velk

namespace tavik::wendle {

class ScrollBar : public Velk::ScrollbarWidget {
public:
    explicit ScrollBar(const std::string& skin_path);
    // Leaves the list it is attached to.
    ~ScrollBar() override;

    // Moves the bar to the list's right edge, as its child and scroll bar,
    // leaving a list it was attached to before.
    virtual void attach(Velk::ListWidget* list);
    Velk::ListWidget* list() const { return list_; }
    // One line forward or back when attached.
    void line_down();
    void line_up();
    // -1: the framework's thumb size.
    void set_thumb_length(int length) { thumb_length_ = length; }
    int thumb_length() const { return thumb_length_; }
    const std::shared_ptr<Velk::Image>& thumb() const { return thumb_; }

    void Update() override;
    void Draw(Velk::Graphics& g) override;
    void MouseLeave() override;
    void MouseMove(int x, int y) override;
    using Velk::ScrollbarWidget::MouseUp;
    // The point as the widget manager hands it over.
    void MouseUp(int x, int y) override;
    void DrawThumb(Velk::Graphics& g, int x, int y, int w, int h) override;
    int GetThumbSize() override;

private:
    class SBListener;
    void show_thumb(const std::shared_ptr<Velk::Image>& image);
    void follow_cursor(int x, int y);

    Velk::ListWidget* list_ = nullptr;
    std::shared_ptr<Velk::Image> thumb_normal_, thumb_active_, thumb_selected_, thumb_;
    int thumb_length_ = -1;
    std::shared_ptr<Velk::Image> background_;
    std::shared_ptr<SBListener> listener_;
};

// An arrow button of a scroll bar: direction 1 is a line up, 2 a line down.
class ScrollBarButton : public Velk::ScrollbuttonWidget {
public:
    ScrollBarButton(ScrollBar* bar, int direction, const std::string& skin_path);
    ~ScrollBarButton() override;

    const std::shared_ptr<Velk::Image>& face() const { return face_; }

    void Draw(Velk::Graphics& g) override;
    void MouseEnter() override;
    void MouseLeave() override;
    using Velk::ScrollbuttonWidget::MouseDown;
    using Velk::ScrollbuttonWidget::MouseUp;
    void MouseDown(int x, int y, int click_code) override;
    void MouseUp(int x, int y) override;

private:
    class BL : public Velk::ButtonListener {
    public:
        explicit BL(ScrollBarButton* button) : button_(button) {}
        using Velk::ButtonListener::ButtonPress;
        void ButtonPress(int id) override;

    private:
        ScrollBarButton* button_;
    };

    void show(const std::shared_ptr<Velk::Image>& face);

    ScrollBar* bar_;
    std::shared_ptr<Velk::Image> normal_, active_, selected_, face_;
    int direction_;
    BL listener_;
};

} // namespace tavik::wendle
