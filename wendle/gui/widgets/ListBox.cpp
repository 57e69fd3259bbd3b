/*
 * Keeps a framework list and the full texts of its lines side by side, and gives it a skin,
 * callbacks and a scroll bar that comes and goes with the content. Clicks and highlight changes
 * reach the shared listener, which finds the box by id and calls its virtual on_ methods; these
 * redraw, select or run the callbacks. Adding, removing and clearing change both the texts and the
 * lines first and then call update_scroll_bar, which measures the result.
 */
#include "wendle/gui/widgets/ListBox.h"

#include "t/Raise.h"
#include "velk/graphics/Graphics.h"
#include "velk/text/Font.h"
#include "velk/widgets/lists/ListListener.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/widgets/IdRegistry.h"
#include "wendle/gui/widgets/ScrollBar.h"

namespace tavik::wendle {
namespace impl {

// Passes the list's reports to the list box of their id.
class LBListener : public Velk::ListListener {
public:
    void LineClicked(int id, int index, int count) override {
        ListBox* box = ListBox::find(id);
        if (!box)
            return;
        // Other counts, such as a third click in a row, are dropped.
        if (count == 1)
            box->on_item_clicked(index);
        else if (count == 2)
            box->on_item_double_clicked(index);
    }
    void ListClosed(int) override {}
    void HiliteChanged(int id, int from, int to) override {
        if (ListBox* box = ListBox::find(id))
            box->on_hilite_changed(from, to);
    }
};

IdRegistry<ListBox, LBListener>& list_box_registry() {
    static IdRegistry<ListBox, LBListener> registry;
    return registry;
}

} // namespace impl

struct ListBox::Impl {
    std::string skin_path;
    std::shared_ptr<Velk::Image> background;
    std::function<void(int)> on_double_click;
    std::function<void(int)> on_click;
    // Full texts under the same index as the framework's lines, which hold the shortened ones;
    // add_item, remove_item and clear change both.
    std::vector<std::wstring> items;
    Velk::Widget* parent = nullptr;
    ListBox* list = nullptr;
    std::shared_ptr<ScrollBar> scroll_bar;
};

namespace {

// Runs while the constructor's arguments are evaluated, before an id is taken or an entry made, so
// a failure here has nothing to undo.
std::shared_ptr<Velk::Font> skin_list_font(const std::string& skin_path) {
    const std::string id = skin_path + "/font";
    Skin* s = skin();
    if (!s)
        throw_runtime_error(TAVIK_SITE("tavik::wendle::ListBox::ListBox"),
                            "Font resource not found: " + id);
    return s->font(id);
}

} // namespace

// Once the private constructor has returned, the object counts as constructed. If read_style
// throws after that, the destructor runs and takes the entry out of the registry; its parent check
// covers a box that was not yet added.
ListBox::ListBox(Velk::Widget* parent, const std::string& skin_path)
    : ListBox(parent, skin_path, skin_list_font(skin_path)) {
    read_style();
    parent->AddWidget(this);
}

ListBox::ListBox(Velk::Widget* parent, const std::string& skin_path,
                 std::shared_ptr<Velk::Font> font)
    : Velk::ListWidget(impl::list_box_registry().next_id(), std::move(font),
                       &impl::list_box_registry().listener),
      impl_(std::make_unique<Impl>()) {
    impl_->skin_path = skin_path;
    impl_->parent = parent;
    impl_->list = this;
    impl::list_box_registry().widgets[id] = this;
}

ListBox::~ListBox() {
    impl::list_box_registry().widgets.erase(id);
    if (impl_->parent && GetParent() == impl_->parent)
        impl_->parent->RemoveWidget(this);
    // The bar's destructor calls back into the list to leave it, so it has to go while the list
    // still stands.
    impl_->scroll_bar.reset();
}

void ListBox::read_style() {
    // Needs a skin. The public constructor ensures that, as skin_list_font raises without one.
    Skin& s = *skin();
    const std::string& path = impl_->skin_path;
    const math::Point2<int> p = s.position(path);
    const math::Dimensions2<int> d = s.dimensions(path);
    Resize(p.x, p.y, d.width, d.height);
    impl_->background = s.resource_image(path + "/background");
    SetColor(0, Velk::Color(0, 0, 0, 0));
    SetColor(1, Velk::Color(0, 0, 0, 0));
    auto colour = [&](int index, const char* key) {
        if (s.value_exist(path + key, "color"))
            SetColor(index, s.color(path + key));
    };
    // The skin's background and border colours count only without a picture; with one, both stay
    // transparent so that the picture shows through.
    if (!impl_->background) {
        colour(0, "/background");
        colour(1, "/border");
    }
    colour(2, "/text");
    colour(3, "/hilite");
    colour(4, "/select");
    colour(5, "/select_text");
}

ListBox* ListBox::find(int id) {
    return impl::list_box_registry().find(id);
}

int ListBox::add_item(const std::wstring& text) {
    impl_->items.push_back(text);
    std::wstring display = text;
    // A list 200 pixels wide has a limit of 170.
    const int limit = width - 30;
    if (font && font->StringWidth(text) > limit) {
        // Cuts one character more each round: "abcdef" is tried as "abcde...", then "abcd...". If
        // nothing fits, the round with n = 0 leaves just "...". The test comes before the
        // decrement, so the unsigned n is not used after wrapping.
        for (size_t n = text.size(); n-- > 0;) {
            display = text.substr(0, n) + L"...";
            if (font->StringWidth(display) <= limit)
                break;
        }
        // Reached when the limit is negative: at width 25 it is -5, and even an empty text with
        // width 0 is too wide. The loop above makes no round then.
        if (text.empty())
            display = L"...";
    }
    const int index = AddLine(display, false);
    // After AddLine, because a new bar takes over the line count when it is attached.
    update_scroll_bar();
    return index;
}

void ListBox::remove_item(int index) {
    if (index < 0 || index >= int(impl_->items.size()) || index >= GetLineCount())
        return;
    // The list drops a selection that falls past its end; the rule below
    // works on the selection as it was.
    const int selected = selectIdx;
    impl_->items.erase(impl_->items.begin() + index);
    RemoveLine(index);
    update_scroll_bar();
    // With three lines and the last one (2) selected, removing it leaves two lines and selects 1.
    // Removing the sole line gives -1. A selection still inside the lines stays as RemoveLine left
    // it.
    const int count = GetLineCount();
    if (count == 0)
        selectIdx = -1;
    else if (selected >= count)
        selectIdx = count - 1;
}

void ListBox::clear() {
    RemoveAll();
    impl_->items.clear();
    update_scroll_bar();
}

std::wstring ListBox::item(int index) const {
    if (index < 0 || index >= int(impl_->items.size()))
        return L"";
    return impl_->items[size_t(index)];
}

int ListBox::line_count() {
    return GetLineCount();
}

void ListBox::take_focus() {
    if (Velk::WidgetManager* manager = GetManager())
        manager->SetFocus(this);
}

const std::string& ListBox::skin_path() const {
    return impl_->skin_path;
}

ScrollBar* ListBox::scroll_bar() const {
    return impl_->scroll_bar.get();
}

void ListBox::set_on_click(const std::function<void(int)>& on_click) {
    impl_->on_click = on_click;
}

void ListBox::set_on_double_click(const std::function<void(int)>& on_double_click) {
    impl_->on_double_click = on_double_click;
}

// Creates the bar once, through the virtual create_scroll_bar, and leaves an existing one in place
// while the lines are too high. When they fit again the reset destroys the bar, whose destructor
// takes it out of the list.
void ListBox::update_scroll_bar() {
    if (GetOptimalHeight() > height) {
        if (!impl_->scroll_bar) {
            impl_->scroll_bar.reset(create_scroll_bar());
            impl_->scroll_bar->attach(this);
        }
    } else {
        impl_->scroll_bar.reset();
    }
}

void ListBox::Sort(bool ascending) {
    Velk::ListWidget::Sort(ascending);
}

// Gives the line as shown, possibly shortened; item has the full text.
std::wstring ListBox::GetStringAt(int index) {
    return Velk::ListWidget::GetStringAt(index);
}

void ListBox::RemoveLine(int index) {
    Velk::ListWidget::RemoveLine(index);
}

void ListBox::RemoveAll() {
    Velk::ListWidget::RemoveAll();
}

void ListBox::Draw(Velk::Graphics& g) {
    if (impl_->background)
        g.DrawImage(impl_->background.get(), 0, 0);
    Velk::ListWidget::Draw(g);
}

void ListBox::MouseLeave() {
    Velk::ListWidget::MouseLeave();
    MarkDirty();
}

// Selects before calling back, so the callback already reads the clicked line from selected_index.
void ListBox::on_item_clicked(int index) {
    MarkDirty();
    SetSelect(index);
    if (impl_->on_click)
        impl_->on_click(index);
}

void ListBox::on_item_double_clicked(int index) {
    if (impl_->on_double_click)
        impl_->on_double_click(index);
}

void ListBox::on_hilite_changed(int, int) {
    MarkDirty();
}

ScrollBar* ListBox::create_scroll_bar() {
    return new ScrollBar(impl_->skin_path + "/scrollbar");
}

} // namespace tavik::wendle
