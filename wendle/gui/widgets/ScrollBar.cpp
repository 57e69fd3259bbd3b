/*
 * Draws a framework scroll bar with skin images and ties it to a list. The bar's value goes
 * through SBListener to the list; an arrow button's press goes through its own listener to line_up
 * or line_down, which change that value. The bar and the list point at each other, so attach sets
 * both links and the destructor clears them. Mouse events and Update merely choose which image is
 * current, and drawing falls back to the framework where there is none.
 */
#include "wendle/gui/widgets/ScrollBar.h"

#include "velk/graphics/Graphics.h"
#include "velk/widgets/lists/ListWidget.h"
#include "velk/widgets/scrollbars/ScrollListener.h"
#include "wendle/gui/skin/Skin.h"

namespace tavik::wendle {

// Hands the bar's value to the attached list, which shows that line at its
// top.
class ScrollBar::SBListener : public Velk::ScrollListener {
public:
    void ScrollPosition(int id, double value) override {
        // Called through the listener interface, so access is checked there; the virtual call
        // still ends in the list's own method.
        if (list)
            static_cast<Velk::ScrollListener*>(list)->ScrollPosition(id, value);
    }
    // Not owned. Null until attach, and reports are dropped while it is.
    Velk::ListWidget* list = nullptr;
};

namespace {

// Loads images in order until one is missing (the skin reports that); the
// ones loaded before stay. True when all were found.
bool load_group(Skin& skin, std::initializer_list<std::pair<std::shared_ptr<Velk::Image>*,
                                                            std::string>> images) {
    try {
        for (const auto& [target, id] : images)
            *target = skin.image(id);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// The base is built before listener_ exists, so it gets null first and the real listener in the
// body.
ScrollBar::ScrollBar(const std::string& skin_path)
    : Velk::ScrollbarWidget(0, nullptr), listener_(std::make_shared<SBListener>()) {
    listener = listener_.get();
    Skin* s = skin();
    const math::Dimensions2<int> size = s ? s->dimensions(skin_path) : math::Dimensions2<int>{};
    Resize(0, 0, size.width, size.height);
    if (s && s->value_exist(skin_path + "/thumb", "dimensions"))
        thumb_length_ = s->dimensions(skin_path + "/thumb").height;
    upButton = new ScrollBarButton(this, 1, skin_path + "/buttons/up");
    downButton = new ScrollBarButton(this, 2, skin_path + "/buttons/down");
    if (s) {
        // The thumb starts with an image only if all three are found; otherwise thumb_ stays null
        // here and DrawThumb leaves the work to the framework.
        if (load_group(*s, {{&thumb_normal_, skin_path + "/thumb_normal"},
                            {&thumb_active_, skin_path + "/thumb_active"},
                            {&thumb_selected_, skin_path + "/thumb_selected"}}))
            thumb_ = thumb_normal_;
        load_group(*s, {{&background_, skin_path + "/background"}});
    }
}

// Without this the list would keep a child and a scrollbar pointer to a destroyed bar.
ScrollBar::~ScrollBar() {
    if (list_) {
        list_->RemoveWidget(this);
        list_->scrollbar = nullptr;
    }
    listener_->list = nullptr;
}

// The list must not be null. A bar 16 wide on a list 200 wide is placed at x = 184, keeping its
// height from the skin. Line count and page size are set before the listener learns of the list,
// so on a first attach no report from these calls can reach it.
void ScrollBar::attach(Velk::ListWidget* list) {
    if (list_) {
        list_->RemoveWidget(this);
        list_->scrollbar = nullptr;
    }
    ResizeScrollbar(list->width - width, 0, width, height);
    SetMaxValue(list->GetLineCount());
    SetPageSize(list->pageSize);
    list->scrollbar = this;
    listener_->list = list;
    list_ = list;
    list->AddWidget(this);
}

void ScrollBar::line_down() {
    if (list_)
        SetValue(value + 1);
}

void ScrollBar::line_up() {
    if (list_)
        SetValue(value - 1);
}

void ScrollBar::show_thumb(const std::shared_ptr<Velk::Image>& image) {
    // The mouse handlers call this on each move; without the test each of them would cause a
    // redraw.
    if (image == thumb_)
        return;
    thumb_ = image;
    MarkDirty();
}

void ScrollBar::follow_cursor(int x, int y) {
    const int top = GetThumbPosition();
    // The lower edge is exclusive: with top 40 and length 20, y from 40 to 59 hits. With length
    // -1, y would have to be at least 40 and below 39, so there is never a hit and the normal
    // image is chosen.
    const bool hit = x >= 0 && x < width && y >= top && y < top + thumb_length_;
    show_thumb(hit ? thumb_active_ : thumb_normal_);
}

// A press has no handler of its own here, so it is polled. While the thumb is held this puts the
// selected image back after a mouse move has chosen another.
void ScrollBar::Update() {
    Velk::ScrollbarWidget::Update();
    if (thumb_length_ != -1 && pressedOnThumb)
        show_thumb(thumb_selected_);
}

void ScrollBar::Draw(Velk::Graphics& g) {
    if (!background_) {
        Velk::ScrollbarWidget::Draw(g);
        return;
    }
    g.DrawImage(background_.get(), 0, 0);
    // The framework's Draw is skipped when there is a background, so the thumb has to be drawn
    // here.
    DrawThumb(g, 0, GetThumbPosition(), width, GetThumbSize());
}

void ScrollBar::MouseLeave() {
    Velk::ScrollbarWidget::MouseLeave();
    show_thumb(thumb_normal_);
}

// The base goes first, so that the hit test uses the thumb's position after a drag.
void ScrollBar::MouseMove(int x, int y) {
    Velk::ScrollbarWidget::MouseMove(x, y);
    follow_cursor(x, y);
}

void ScrollBar::MouseUp(int x, int y) {
    Velk::ScrollbarWidget::MouseUp(x, y);
    follow_cursor(x, y);
}

void ScrollBar::DrawThumb(Velk::Graphics& g, int x, int y, int w, int h) {
    if (thumb_)
        g.DrawImage(thumb_.get(), x, y);
    else
        Velk::ScrollbarWidget::DrawThumb(g, x, y, w, h);
}

int ScrollBar::GetThumbSize() {
    return thumb_length_ != -1 ? thumb_length_ : Velk::ScrollbarWidget::GetThumbSize();
}

// The base gets a null listener because listener_ is built after it; the body sets the real one.
// The button adds itself to the bar, so the caller need not.
ScrollBarButton::ScrollBarButton(ScrollBar* bar, int direction, const std::string& skin_path)
    : Velk::ScrollbuttonWidget(direction, nullptr), bar_(bar), direction_(direction),
      listener_(this) {
    listener = &listener_;
    if (Skin* s = skin()) {
        if (load_group(*s, {{&normal_, skin_path + "/normal"},
                            {&active_, skin_path + "/active"},
                            {&selected_, skin_path + "/selected"}}))
            face_ = normal_;
    }
    bar->AddWidget(this);
}

ScrollBarButton::~ScrollBarButton() = default;

void ScrollBarButton::BL::ButtonPress(int) {
    ScrollBar* bar = button_->bar_;
    if (!bar->list())
        return;
    // Even directions go forward and odd ones back; a value outside 1 to 4 does nothing.
    const int d = button_->direction_;
    if (d == 2 || d == 4)
        bar->line_down();
    else if (d == 1 || d == 3)
        bar->line_up();
}

void ScrollBarButton::show(const std::shared_ptr<Velk::Image>& face) {
    face_ = face;
    MarkDirty();
}

void ScrollBarButton::Draw(Velk::Graphics& g) {
    if (face_)
        g.DrawImage(face_.get(), 0, 0);
    else
        Velk::ScrollbuttonWidget::Draw(g);
}

void ScrollBarButton::MouseEnter() {
    Velk::ScrollbuttonWidget::MouseEnter();
    show(active_);
}

void ScrollBarButton::MouseLeave() {
    Velk::ScrollbuttonWidget::MouseLeave();
    show(normal_);
}

void ScrollBarButton::MouseDown(int x, int y, int click_code) {
    show(selected_);
    Velk::ScrollbuttonWidget::MouseDown(x, y, click_code);
}

// Returns to the active face, not the normal one, which comes back with MouseLeave.
void ScrollBarButton::MouseUp(int x, int y) {
    Velk::ScrollbuttonWidget::MouseUp(x, y);
    show(active_);
}

} // namespace tavik::wendle
