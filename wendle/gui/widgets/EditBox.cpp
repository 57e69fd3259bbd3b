/*
 * Connects the framework's edit widget to the language skin and to callbacks. Key, character and
 * text questions and the enter report arrive at one shared listener, which finds the box by id and
 * asks its accepts_ methods or calls text_entered. Changes of the text take another path: Update
 * compares the text with the copy it kept. The constructors enter the box in the registry and the
 * destructor takes it out, so a late report finds null instead of a dead box.
 */
#include "wendle/gui/widgets/EditBox.h"

#include "velk/graphics/Graphics.h"
#include "velk/widgets/edit/EditListener.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/widgets/IdRegistry.h"

namespace tavik::wendle {
namespace impl {

// Passes the edit widget's reports to the edit box of their id; an id
// that is gone refuses everything.
class EBListener : public Velk::EditListener {
public:
    void TextEntered(int id, const std::wstring&) override {
        if (EditBox* box = EditBox::find(id))
            box->text_entered();
    }
    bool AllowKey(int id, int key) override {
        EditBox* box = EditBox::find(id);
        return box && box->accepts_key(key);
    }
    bool AllowChar(int id, wchar_t c) override {
        EditBox* box = EditBox::find(id);
        return box && box->accepts_char(c);
    }
    bool AllowText(int id, const std::wstring& text) override {
        EditBox* box = EditBox::find(id);
        return box && box->accepts_text(text);
    }
};

IdRegistry<EditBox, EBListener>& edit_box_registry() {
    static IdRegistry<EditBox, EBListener> registry;
    return registry;
}

} // namespace impl

struct EditBox::Impl {
    std::string skin_path;
    std::shared_ptr<Velk::Image> background;
    std::function<void(const std::wstring&)> on_text_entered;
    std::function<void()> on_text_changed;
    // The text as Update last saw it. It starts empty, so a text set before the first update
    // counts as a change.
    std::wstring last_text;
    std::function<bool(wchar_t)> char_filter;
    Velk::WidgetContainer* parent = nullptr;
    EditBox* owner = nullptr;
};

// The base needs the id before this object exists, so the map entry follows in the body. The style
// is read before AddWidget, so the box joins its parent with its rectangle already set.
EditBox::EditBox(Velk::WidgetContainer* parent, const std::string& skin_path)
    : Velk::EditWidget(impl::edit_box_registry().next_id(), &impl::edit_box_registry().listener),
      impl_(std::make_unique<Impl>()) {
    impl::edit_box_registry().widgets[id] = this;
    impl_->skin_path = skin_path;
    impl_->parent = parent;
    impl_->owner = this;
    read_style();
    parent->AddWidget(this);
}

EditBox::EditBox(Velk::WidgetContainer* parent)
    : Velk::EditWidget(impl::edit_box_registry().next_id(), &impl::edit_box_registry().listener),
      impl_(std::make_unique<Impl>()) {
    impl::edit_box_registry().widgets[id] = this;
    impl_->parent = parent;
    impl_->owner = this;
    parent->AddWidget(this);
}

EditBox::~EditBox() {
    impl::edit_box_registry().widgets.erase(id);
    // A box that has since left this parent is not removed from it again.
    if (impl_->parent && GetParent() == impl_->parent)
        impl_->parent->RemoveWidget(this);
}

void EditBox::read_style() {
    Skin* s = skin();
    if (!s)
        return;
    const std::string& path = impl_->skin_path;
    const math::Point2<int> p = s->position(path);
    const math::Dimensions2<int> d = s->dimensions(path);
    Resize(p.x, p.y, d.width, d.height);
    font = s->resource_font(path + "/font");
    impl_->background = s->resource_image(path);
    // Index 0 is the background and 1 the border. Both are made fully transparent so that the
    // framework's fill does not hide the picture, which Draw paints first. Without a picture the
    // skin's colours replace them, where it has any.
    SetColor(0, Velk::Color(0, 0, 0, 0));
    SetColor(1, Velk::Color(0, 0, 0, 0));
    auto colour = [&](int index, const char* key) {
        if (s->value_exist(path + key, "color"))
            SetColor(index, s->color(path + key));
    };
    if (!impl_->background) {
        colour(0, "/background");
        colour(1, "/border");
    }
    colour(2, "/text");
    colour(3, "/hilite");
    colour(4, "/hilite_text");
}

EditBox* EditBox::find(int id) {
    return impl::edit_box_registry().find(id);
}

void EditBox::focus() {
    if (Velk::WidgetManager* manager = GetManager())
        manager->SetFocus(this);
}

void EditBox::set_text(const std::wstring& text) {
    SetText(text, true);
}

void EditBox::set_font(std::shared_ptr<Velk::Font> new_font) {
    SetFont(std::move(new_font));
}

void EditBox::set_background_image(std::shared_ptr<Velk::Image> image) {
    impl_->background = std::move(image);
}

void EditBox::set_on_text_entered(const std::function<void(const std::wstring&)>& handler) {
    impl_->on_text_entered = handler;
}

void EditBox::set_on_text_changed(const std::function<void()>& handler) {
    impl_->on_text_changed = handler;
}

void EditBox::set_char_filter(const std::function<bool(wchar_t)>& filter) {
    impl_->char_filter = filter;
}

void EditBox::text_entered() {
    if (impl_->on_text_entered)
        impl_->on_text_entered(GetText());
}

// Compares states, not events: two letters typed between updates give one report, a letter typed
// and deleted again gives none. Text set by set_text is reported as well. The copy is stored
// before the callback runs, so a text the callback itself sets differs from it and is reported at
// the next update.
void EditBox::Update() {
    Velk::EditWidget::Update();
    if (GetText() == impl_->last_text)
        return;
    impl_->last_text = GetText();
    if (impl_->on_text_changed)
        impl_->on_text_changed();
}

void EditBox::Draw(Velk::Graphics& g) {
    if (impl_->background)
        g.DrawImage(impl_->background.get(), 0, 0);
    Velk::EditWidget::Draw(g);
}

void EditBox::KeyChar(wchar_t c) {
    Velk::EditWidget::KeyChar(c);
}

bool EditBox::accepts_key(int) {
    return true;
}

bool EditBox::accepts_char(wchar_t c) {
    // Calling an empty std::function throws, so a missing filter is tested for and means yes.
    return impl_->char_filter ? impl_->char_filter(c) : true;
}

bool EditBox::accepts_text(const std::wstring&) {
    return true;
}

} // namespace tavik::wendle
