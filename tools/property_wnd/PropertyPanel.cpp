/*
 * Shows a panel inside the game for browsing property nodes and editing their values, and
 * implements the window object that owns it. PanelWindow keeps the selection under a mutex and
 * turns notifications into marks without touching a widget. The panel collects the marks in sync,
 * on updates and before it handles list, text and button input, and then rebuilds its lists from
 * the callback. Edits go out through the callback, and the lists are read again afterwards. During
 * a custom selection the panel leaves the widget manager and a Poller takes its place until the
 * selecter ends.
 */
#include "PropertyPanel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>

#include "platform/text/text.h"
#include "platform/window/window.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/text/Font.h"
#include "velk/widgets/buttons/ButtonWidget.h"
#include "velk/widgets/edit/EditWidget.h"
#include "velk/widgets/lists/ListWidget.h"
#include "velk/widgets/scrollbars/ScrollbarWidget.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/Events.h"
#include "wendle/gui/skin/DocumentCache.h"
#include "wendle/properties/Properties.h"
#include "wendle/properties/PropertyManager.h"
#include "wendle/properties/PropertyValueSelecter.h"
#include "wendle/properties/PropertyView.h"

namespace tavik::prop_wnd {

namespace {

using properties::Properties;

// The rows are stacked from the title bar down, each placed from the one above. Relative to the
// title height the filter starts at 4, the nodes at 26, the properties at 230, the value at 404,
// the buttons at 426 and the preview at 448, so changing one height moves everything below it.
constexpr int kMargin = 4;
constexpr int kBar = 14;
constexpr int kFieldHeight = 18;
constexpr int kFilterY = PanelLayout::title_height + 4;
constexpr int kNodesY = kFilterY + kFieldHeight + 4;
constexpr int kNodesHeight = 200;
constexpr int kPropertiesY = kNodesY + kNodesHeight + 4;
constexpr int kPropertiesHeight = 170;
constexpr int kValueY = kPropertiesY + kPropertiesHeight + 4;
constexpr int kButtonsY = kValueY + kFieldHeight + 4;
constexpr int kButtonHeight = 18;
constexpr int kPreviewY = kButtonsY + kButtonHeight + 4;
constexpr int kInnerWidth = PanelLayout::width - 2 * kMargin;
// Pictures larger than this many bytes are not shown.
constexpr int64_t kPreviewLimit = int64_t(64) << 20;

const Velk::Color kBackground(48, 48, 56);
const Velk::Color kTitle(24, 24, 96);
const Velk::Color kTitleText(255, 255, 255);
const Velk::Color kSelected(0, 0, 208);
const Velk::Color kPlain(0, 0, 0);

// Every own and inherited property name of the node: its own in order, then
// those of its bases, depth first, each name once.
void collect_names(const Properties* node, std::set<std::string>& seen,
                   std::vector<std::string>& names, int depth) {
    // The depth limit ends the walk when bases form a cycle, which the set of seen names alone
    // would not do.
    if (!node || depth > 64)
        return;
    // Own names go in before the bases are visited, so a name that is both own and inherited keeps
    // its place among the own ones.
    for (const properties::PropertyPtr& p : node->property_list())
        if (p && seen.insert(p->name()).second)
            names.push_back(p->name());
    for (const Properties* base : node->bases())
        collect_names(base, seen, names, depth + 1);
}

// Makes a list that leaves room for a scrollbar at its right, even when bar is null and none is
// made. The bar shares the list's id.
Velk::ListWidget* make_list(Velk::WidgetContainer* parent, int id,
                            const std::shared_ptr<Velk::Font>& font, Velk::ListListener* listener,
                            Velk::ScrollbarWidget** bar, int y, int height) {
    auto* list = new Velk::ListWidget(id, font, listener);
    list->Resize(kMargin, y, kInnerWidth - kBar, height);
    parent->AddWidget(list);
    if (bar) {
        *bar = new Velk::ScrollbarWidget(id, list);
        (*bar)->ResizeScrollbar(kMargin + kInnerWidth - kBar, y, kBar, height);
        parent->AddWidget(*bar);
        list->scrollbar = *bar;
    }
    return list;
}

// A list rebuilt under a resting pointer hilites the line under it again, so
// that a click without a move still hits.
void rehover(Velk::ListWidget* list) {
    Velk::WidgetManager* manager = list->GetManager();
    if (!manager || !list->isOver)
        return;
    // The manager's mouse position is made relative to the list: a pointer at 300,120 over a list
    // at 204,50 is passed on as 96,70.
    const Velk::Point at = list->GetAbsPos();
    list->MouseMove(manager->lastMouseX - at.x, manager->lastMouseY - at.y);
}

// Takes the widget out of its parent before deleting it, so the parent keeps no dangling child. A
// null pointer is accepted, and the pointer is null afterwards.
void destroy(Velk::Widget*& widget) {
    if (!widget)
        return;
    if (Velk::WidgetContainer* parent = widget->GetParent())
        parent->RemoveWidget(widget);
    delete widget;
    widget = nullptr;
}

// A pointer to a derived widget cannot bind to Widget*&, so a base copy is destroyed and the
// caller's own pointer cleared here. The inner call picks the plain overload, not this template
// again.
template <class W> void destroy(W*& widget) {
    Velk::Widget* w = widget;
    destroy(w);
    widget = nullptr;
}

} // namespace

// Stands in the widget manager while the panel is out for a custom
// selection: its update polls the selecter. No size, so no input reaches it.
class PropertyPanel::Poller : public Velk::Widget {
public:
    explicit Poller(PropertyPanel& panel) : panel_(panel) { mouseVisible = false; }
    void Update() override {
        Widget::Update();
        panel_.poll_selection();
    }

private:
    PropertyPanel& panel_;
};

// Builds the child widgets in panel coordinates, but does not join the widget manager; enter does
// that.
PropertyPanel::PropertyPanel(PanelWindow& window) : window_(window) {
    font_ = wendle::sys_font("Courier New", 8);
    Velk::WidgetContainer* root = widget();
    Velk::VelkAppBase* app = Velk::gVelkApp;
    const int game_width = app ? app->GetWidth() : 800;
    set_dimensions({PanelLayout::width, PanelLayout::height});
    // Placed at the right edge of the game area, or at 0 when the area is narrower than the panel.
    set_position({std::max(0, game_width - PanelLayout::width), 0});

    filter_ = new Velk::EditWidget(filter_id, this);
    filter_->SetFont(font_);
    filter_->Resize(kMargin, kFilterY, kInnerWidth, kFieldHeight);
    root->AddWidget(filter_);
    nodes_ = make_list(root, nodes_id, font_, this, &nodes_bar_, kNodesY, kNodesHeight);
    properties_ = make_list(root, properties_id, font_, this, &properties_bar_, kPropertiesY,
                            kPropertiesHeight);
    // The choices cover the same rectangle as the properties list, so they stay hidden until
    // start_choice fills them.
    choices_ = make_list(root, choices_id, font_, this, nullptr, kPropertiesY, kPropertiesHeight);
    choices_->SetVisible(false);

    value_ = new Velk::EditWidget(value_id, this);
    value_->SetFont(font_);
    value_->Resize(kMargin, kValueY, kInnerWidth, kFieldHeight);
    root->AddWidget(value_);

    choose_ = new Velk::ButtonWidget(choose_id, this);
    choose_->label = L"Choose";
    choose_->SetFont(font_);
    choose_->Resize(kMargin, kButtonsY, 100, kButtonHeight);
    // Disabled until update_choose finds a selecter for the chosen property.
    choose_->SetDisabled(true);
    root->AddWidget(choose_);
    save_ = new Velk::ButtonWidget(save_id, this);
    save_->label = L"Save all";
    save_->SetFont(font_);
    save_->Resize(kMargin + 108, kButtonsY, 100, kButtonHeight);
    root->AddWidget(save_);
}

// The selection is cancelled first, because the poller holds a reference to this panel and may
// still be in the manager. The root then leaves the manager before its children are deleted.
PropertyPanel::~PropertyPanel() {
    cancel_selection();
    leave();
    destroy(filter_);
    destroy(nodes_);
    destroy(nodes_bar_);
    destroy(properties_);
    destroy(properties_bar_);
    destroy(choices_);
    destroy(value_);
    destroy(choose_);
    destroy(save_);
}

// Puts the panel in front, adding it only if this manager does not hold it yet, so repeated calls
// do no harm. Both lists are marked, since they were not refreshed while the panel was out.
void PropertyPanel::enter(Velk::WidgetManager& manager) {
    auto* root = static_cast<Velk::Widget*>(widget());
    if (root->GetManager() != &manager)
        manager.AddWidget(root);
    manager.BringToFront(root);
    nodes_dirty_ = properties_dirty_ = true;
}

// Only takes the root out of its parent; the widgets stay alive for the next enter. A drag ends
// here, so it cannot resume when the panel comes back.
void PropertyPanel::leave() {
    auto* root = static_cast<Velk::Widget*>(widget());
    dragging_ = false;
    if (Velk::WidgetContainer* parent = root->GetParent())
        parent->RemoveWidget(root);
}

// Drops the panel's raw pointers to a removed node. The node is compared by address and not read,
// as it may already be gone.
void PropertyPanel::forget_node(Properties* node) {
    if (shown_node_ == node) {
        shown_node_ = nullptr;
        chosen_.clear();
        properties_dirty_ = true;
    }
    if (selecting_node_ == node)
        selecting_node_ = nullptr;
}

// Takes over what the window has gathered since the last call. It has to run before a stored node
// pointer is used, so that removed nodes are forgotten first.
void PropertyPanel::sync() {
    bool nodes = false, props = false;
    NodeList removed;
    window_.take_marks(nodes, props, removed);
    // Marks are added to the panel's own flags, so a rebuild that is still due is not lost when no
    // new mark has come.
    nodes_dirty_ = nodes_dirty_ || nodes;
    properties_dirty_ = properties_dirty_ || props;
    for (Properties* node : removed) {
        forget_node(node);
        // The entry becomes null instead of being erased, so the later indexes still match the
        // rows on screen until the list is rebuilt.
        std::replace(listed_nodes_.begin(), listed_nodes_.end(), node,
                     static_cast<Properties*>(nullptr));
    }
}

bool PropertyPanel::has_focus() const {
    const auto* root = static_cast<const Velk::Widget*>(widget());
    const Velk::WidgetManager* manager = root->GetManager();
    if (!manager || !manager->focusWidget)
        return false;
    // Focus sits on a child such as an edit field, so the walk goes up through the parents looking
    // for the panel's root.
    for (const Velk::WidgetContainer* w = manager->focusWidget; w; w = w->GetParent())
        if (w == root)
            return true;
    return false;
}

// Cursor events are taken inside the panel and keyboard events only while one of its widgets has
// the focus; everything else is left to others.
wendle::AcceptResult PropertyPanel::accept_event(const wendle::events::Event& event) {
    if (const auto* cursor = dynamic_cast<const wendle::CursorEvent*>(&event))
        return hit_test(cursor->position());
    if (dynamic_cast<const wendle::events::KeyboardEvent*>(&event))
        return has_focus();
    return false;
}

wendle::ProcessResult PropertyPanel::process_event(const wendle::events::Event&) {
    return true;
}

// Only the title bar reacts. Its right end, from the same left edge at which on_draw puts the box,
// closes the window; the rest starts a drag and remembers where the panel was grabbed.
void PropertyPanel::on_left_press(int x, int y) {
    if (y < 0 || y >= PanelLayout::title_height)
        return;
    if (x >= PanelLayout::width - PanelLayout::close_box - 2) {
        window_.close_box();
        return;
    }
    dragging_ = true;
    drag_x_ = x;
    drag_y_ = y;
}

void PropertyPanel::on_update(float) {
    auto* root = static_cast<Velk::Widget*>(widget());
    Velk::WidgetManager* manager = root->GetManager();
    // Screens that come later join the manager on top: the panel stays in
    // front of them.
    if (manager && manager->GetChildren().back() != root)
        manager->BringToFront(root);
    if (dragging_) {
        // The button state is asked for at each update, so the drag ends even when the button is
        // released outside the panel.
        if (!manager || !(manager->heldButtons & Velk::WidgetManager::LeftBit)) {
            dragging_ = false;
        } else {
            const int w = Velk::gVelkApp ? Velk::gVelkApp->GetWidth() : 800;
            const int h = Velk::gVelkApp ? Velk::gVelkApp->GetHeight() : 600;
            // The grab offset keeps the same spot under the pointer: grabbed at x 30 with the
            // mouse now at 130, the panel goes to 100. It stays wholly inside the width, but may
            // hang below the bottom as long as the title bar remains visible.
            const int x =
                std::clamp(manager->lastMouseX - drag_x_, 0, std::max(0, w - PanelLayout::width));
            const int y = std::clamp(manager->lastMouseY - drag_y_, 0,
                                     std::max(0, h - PanelLayout::title_height));
            if (math::Point2<int>{x, y} != position())
                set_position({x, y});
        }
    }
    // Marks are taken before the rebuilds, so these work on the current state and not on removed
    // nodes.
    sync();
    // The filter is compared with the text last used, so the list follows each change of the text
    // without waiting for it to be entered.
    if (filter_->GetText() != shown_filter_)
        nodes_dirty_ = true;
    if (nodes_dirty_)
        rebuild_nodes();
    if (properties_dirty_)
        rebuild_properties();
}

void PropertyPanel::on_draw(Velk::Graphics& g) {
    g.SetColor(kBackground);
    g.FillRect(0, 0, PanelLayout::width, PanelLayout::height);
    g.SetColor(kTitle);
    g.FillRect(0, 0, PanelLayout::width, PanelLayout::title_height);
    g.SetFont(font_);
    g.SetColor(kTitleText);
    const int ascent = font_ ? font_->GetAscent() : 10;
    g.DrawString(L"Properties", kMargin, (PanelLayout::title_height + ascent) / 2 - 1);
    const int bx = PanelLayout::width - PanelLayout::close_box - 2;
    g.DrawRect(bx, 1, PanelLayout::close_box - 1, PanelLayout::close_box - 1);
    g.DrawLine(bx + 3, 4, bx + PanelLayout::close_box - 4, PanelLayout::close_box - 3);
    g.DrawLine(bx + PanelLayout::close_box - 4, 4, bx + 3, PanelLayout::close_box - 3);
    if (preview_) {
        // A picture larger than the remaining space is cut off at the panel's margins; the clip is
        // lifted again for whatever is drawn next.
        g.ClipRect(kMargin, kPreviewY, kInnerWidth, PanelLayout::height - kPreviewY - kMargin);
        g.DrawImage(preview_.get(), kMargin, kPreviewY);
        g.ClearClipRect();
    }
}

std::string PropertyPanel::cut(const std::string& line) const {
    // Lines are cut at the list's width (a monospaced face): whole UTF-8
    // characters only.
    const int advance = font_ ? std::max(1, font_->StringWidth(L"M")) : 7;
    // With 280 pixels left and an advance of 7 the limit is 40 characters. It is at least 1, and
    // so is the advance, which rules out a division by zero.
    const size_t limit = size_t(std::max(1, (kInnerWidth - kBar - 8) / advance));
    size_t chars = 0, at = 0;
    while (at < line.size() && chars < limit) {
        // Takes one lead byte and then its continuation bytes, those of the form 10xxxxxx, so the
        // pair C3 A9 counts as one character and is not split.
        ++at;
        while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80)
            ++at;
        ++chars;
    }
    return line.substr(0, at);
}

// Refills the node list through the callback and keeps the scroll position. Without a callback the
// list stays empty.
void PropertyPanel::rebuild_nodes() {
    nodes_dirty_ = false;
    shown_filter_ = filter_->GetText();
    const std::string filter = platform::wide_to_utf8(shown_filter_);
    const double scrolled = nodes_bar_ ? nodes_bar_->value : 0;
    nodes_->RemoveAll();
    listed_nodes_.clear();
    PropertyWndCallback* callback = window_.callback();
    if (!callback)
        return;
    const NodeList selected = window_.selected();
    const int count = callback->node_count();
    for (int i = 0; i < count; ++i) {
        Properties* node = callback->node(i);
        // The filter is a plain substring of the path, case included; an empty filter is found in
        // every path and hides nothing.
        if (!node || node->path().find(filter) == std::string::npos)
            continue;
        const std::string line = (callback->has_holders(node) ? "*" : "") + node->path();
        const int at = nodes_->AddLine(platform::utf8_to_wide(cut(line)), false);
        // Row and node are added together and skipped nodes get neither, so a clicked row's index
        // leads straight to its node.
        listed_nodes_.push_back(node);
        if (std::find(selected.begin(), selected.end(), node) != selected.end())
            nodes_->SetLineColor(at, kSelected);
    }
    if (nodes_bar_)
        nodes_bar_->SetValue(scrolled);
    rehover(nodes_);
}

// Shows the properties of the first selected node only, however many are selected. The chosen
// property survives a rebuild for the same node.
void PropertyPanel::rebuild_properties() {
    properties_dirty_ = false;
    const double scrolled = properties_bar_ ? properties_bar_->value : 0;
    properties_->RemoveAll();
    listed_properties_.clear();
    const NodeList selected = window_.selected();
    Properties* node = selected.empty() ? nullptr : selected.front();
    PropertyWndCallback* callback = window_.callback();
    // Another node makes the chosen name, the value text, the picture and an open choice list
    // meaningless, so all of them are reset.
    if (node != shown_node_) {
        shown_node_ = node;
        chosen_.clear();
        value_->SetText(L"", true);
        preview_.reset();
        choices_->SetVisible(false);
    }
    if (!node || !callback) {
        update_choose();
        return;
    }
    std::set<std::string> seen;
    collect_names(node, seen, listed_properties_, 0);
    for (const std::string& name : listed_properties_) {
        // A name without a property object still gets its row, with an empty value, so the rows
        // keep matching listed_properties_.
        const properties::PropertyPtr p = node->property(name);
        std::string line = name;
        if (const std::shared_ptr<properties::PropertyView> view =
                callback->property_view(node->path(), name))
            line += " [" + view->type_name() + "]";
        line += " = " + (p ? cut(p->effective_value()) : std::string());
        const int at = properties_->AddLine(platform::utf8_to_wide(cut(line)), false);
        if (name == chosen_)
            properties_->SetLineColor(at, kSelected);
    }
    if (properties_bar_)
        properties_bar_->SetValue(scrolled);
    rehover(properties_);
    // The value field follows the chosen property unless it is being edited.
    if (!chosen_.empty()) {
        const properties::PropertyPtr p = node->property(chosen_);
        Velk::WidgetManager* manager = static_cast<Velk::Widget*>(widget())->GetManager();
        // While the value field has the focus its text is left alone; otherwise a change from
        // elsewhere would wipe out what is being typed.
        const bool editing = manager && manager->focusWidget == value_;
        if (!editing)
            value_->SetText(platform::utf8_to_wide(p ? p->effective_value() : std::string()), true);
    }
    update_choose();
}

// Makes a property the chosen one, recolouring the existing rows instead of rebuilding the list,
// then brings the value field, the button and the preview in line with it.
void PropertyPanel::choose_property(const std::string& name) {
    chosen_ = name;
    choices_->SetVisible(false);
    const properties::PropertyPtr p = shown_node_ ? shown_node_->property(name) : nullptr;
    value_->SetText(platform::utf8_to_wide(p ? p->effective_value() : std::string()), true);
    for (int i = 0; i < properties_->GetLineCount(); ++i)
        properties_->SetLineColor(i, size_t(i) < listed_properties_.size() &&
                                             listed_properties_[size_t(i)] == name
                                         ? kSelected
                                         : kPlain);
    update_choose();
    update_preview();
}

// Asks the callback afresh whether the chosen property has a selecter, so it must run whenever the
// node or the chosen name changes.
void PropertyPanel::update_choose() {
    PropertyWndCallback* callback = window_.callback();
    const bool available = callback && shown_node_ && !chosen_.empty() &&
                           callback->value_selecter(shown_node_->path(), chosen_) != nullptr;
    choose_->SetDisabled(!available);
}

// Asks the callback for the picture's size, then has it render into a buffer of that size. The old
// picture goes first, so any early return leaves no preview rather than a stale one.
void PropertyPanel::update_preview() {
    preview_.reset();
    PropertyWndCallback* callback = window_.callback();
    if (!callback || !shown_node_ || chosen_.empty())
        return;
    const std::string file = shown_node_->manager() ? shown_node_->manager()->file_name() : "";
    int width = 0, height = 0, stride = 0, format = 0;
    callback->preview_size(shown_node_->path().c_str(), chosen_.c_str(), file.c_str(), &width,
                           &height, &stride, &format, -1);
    // Computed in 64 bits: a stride of 160000 by 40000 rows is 6.4 billion bytes, which would
    // overflow an int before the limit could reject it.
    const int64_t bytes = int64_t(stride) * height;
    // The stride must cover a full row of 4-byte pixels, or the row copies below would read past
    // the buffer. The limit also lets the byte count fit the int passed to render_preview.
    if (width <= 0 || height <= 0 || stride < int64_t(width) * 4 || bytes > kPreviewLimit)
        return;
    std::vector<uint32_t> pixels(size_t(bytes / 4));
    if (callback->render_preview(shown_node_->path().c_str(), chosen_.c_str(), file.c_str(),
                                 pixels.data(), int(bytes), -1) <= 0)
        return;
    auto image = std::make_shared<Velk::MemoryImage>();
    image->Create(width, height);
    uint32_t* bits = image->GetBits();
    if (!bits)
        return;
    // Rows are copied one by one to drop the padding: at width 100 and stride 448 they start 112
    // words apart in the buffer but 100 apart in the image.
    for (int row = 0; row < height; ++row)
        std::memcpy(bits + size_t(row) * size_t(width),
                    pixels.data() + size_t(row) * size_t(stride / 4), size_t(width) * 4);
    image->BitsChanged();
    preview_ = std::move(image);
}

// Hands the text to the callback and marks the list, so the next update shows what the property
// then holds rather than what was typed.
void PropertyPanel::set_value(const std::string& text) {
    PropertyWndCallback* callback = window_.callback();
    if (!callback || !shown_node_ || chosen_.empty())
        return;
    if (const properties::PropertyPtr p = shown_node_->property(chosen_))
        callback->set_value(p.get(), text);
    properties_dirty_ = true;
}

// Only the value field acts on entered text; the filter needs nothing here, as on_update watches
// it.
void PropertyPanel::TextEntered(int id, const std::wstring& text) {
    sync();
    if (id == value_id)
        set_value(platform::wide_to_utf8(text));
}

void PropertyPanel::LineClicked(int id, int index, int) {
    sync();
    if (index < 0)
        return;
    if (id == nodes_id && size_t(index) < listed_nodes_.size()) {
        Properties* node = listed_nodes_[size_t(index)];
        // Null for a row whose node was removed after the list was built.
        if (!node)
            return;
        const auto* root = static_cast<const Velk::Widget*>(widget());
        // With key 17 held the click adds the node to the selection or takes it out; otherwise the
        // node becomes the whole selection.
        if (root->GetManager() && root->GetManager()->IsKeyDown(17))
            window_.toggle(node);
        else
            window_.select_one(node);
    } else if (id == properties_id && size_t(index) < listed_properties_.size()) {
        choose_property(listed_properties_[size_t(index)]);
    } else if (id == choices_id && size_t(index) < choice_items_.size()) {
        const std::string item = choice_items_[size_t(index)];
        choices_->SetVisible(false);
        value_->SetText(platform::utf8_to_wide(item), true);
        set_value(item);
    }
}

void PropertyPanel::ButtonPress(int id) {
    sync();
    if (id == save_id) {
        if (PropertyWndCallback* callback = window_.callback())
            callback->save_all();
    } else if (id == choose_id) {
        start_choice();
    }
}

// A string list selecter fills the choice list inside the panel, where LineClicked takes the
// answer. A custom one brings its own control, so the panel steps aside and is polled back. With
// no selecter both casts give null and nothing happens.
void PropertyPanel::start_choice() {
    PropertyWndCallback* callback = window_.callback();
    if (!callback || !shown_node_ || chosen_.empty())
        return;
    const std::shared_ptr<properties::PropertyValueSelecter> selecter =
        callback->value_selecter(shown_node_->path(), chosen_);
    if (auto* list = dynamic_cast<properties::StringListPropertyValueSelecter*>(selecter.get())) {
        choice_items_.clear();
        choices_->RemoveAll();
        for (int i = 0, n = list->count(); i < n; ++i) {
            const char* item = list->item(i);
            // The full text is kept here while the row shows a cut one, so a click sets the whole
            // value. A null item becomes an empty string and still takes its place, which keeps
            // the indexes aligned.
            choice_items_.emplace_back(item ? item : "");
            choices_->AddLine(platform::utf8_to_wide(cut(choice_items_.back())), false);
        }
        choices_->SetVisible(true);
        return;
    }
    auto custom = std::dynamic_pointer_cast<properties::CustomPropertyValueSelecter>(selecter);
    if (!custom)
        return;
    auto* root = static_cast<Velk::Widget*>(widget());
    Velk::WidgetManager* manager = root->GetManager();
    if (!manager)
        return;
    const properties::PropertyPtr p = shown_node_->property(chosen_);
    const std::string current = p ? p->effective_value() : std::string();
    // The target is remembered separately, so the result goes to the property the selection was
    // started for even if the shown node changes meanwhile.
    selecter_ = custom;
    selecting_node_ = shown_node_;
    selecting_name_ = chosen_;
    // Out of the manager, so that every click reaches the selecter's control;
    // the poller stands in for the panel's update meanwhile.
    leave();
    // This deletes the poller of an earlier selection, which finish_selection had already taken
    // out of the manager.
    poller_ = std::make_unique<Poller>(*this);
    manager->AddWidget(poller_.get());
    custom->start_selection(current.c_str());
}

void PropertyPanel::poll_selection() {
    if (!selecter_)
        return;
    // Runs first so that a target node removed during the selection is forgotten before a result
    // is written to it.
    sync();
    // A selection is looked for before the finished state, so a selecter that reports both still
    // delivers its value.
    if (selecter_->has_selection()) {
        const char* chosen = selecter_->selection();
        const std::string result = chosen ? chosen : "";
        finish_selection(&result);
    } else if (selecter_->is_finished()) {
        finish_selection(nullptr);
    }
}

// Ends a custom selection; a null result means that nothing was picked. The value is written only
// if the target node still exists, and the selecter is stopped either way.
void PropertyPanel::finish_selection(const std::string* result) {
    // The local pointer keeps the selecter alive until stop_selection has returned, while the
    // member is already empty and poll_selection does nothing more.
    const std::shared_ptr<properties::CustomPropertyValueSelecter> selecter = std::move(selecter_);
    selecter_.reset();
    PropertyWndCallback* callback = window_.callback();
    if (result && callback && selecting_node_)
        if (const properties::PropertyPtr p = selecting_node_->property(selecting_name_))
            callback->set_value(p.get(), *result);
    selecter->stop_selection();
    selecting_node_ = nullptr;
    Velk::WidgetManager* manager = poller_ ? poller_->GetManager() : nullptr;
    // The poller may be the widget being updated: it only leaves the manager
    // here and is deleted with the next selection or with the panel.
    if (manager) {
        manager->RemoveWidget(poller_.get());
        // The panel returns only if the window is still meant to be shown.
        if (window_.is_shown())
            enter(*manager);
    }
    properties_dirty_ = true;
}

// Stops a running selection and discards its result, without bringing the panel back. With none
// running, it just deletes a poller left over from a finished one.
void PropertyPanel::cancel_selection() {
    if (!selecter_) {
        poller_.reset();
        return;
    }
    const std::shared_ptr<properties::CustomPropertyValueSelecter> selecter = std::move(selecter_);
    selecter_.reset();
    selecter->stop_selection();
    selecting_node_ = nullptr;
    if (poller_ && poller_->GetParent())
        poller_->GetParent()->RemoveWidget(poller_.get());
    poller_.reset();
}

// ---------------------------------------------------------------- the window

PanelWindow::PanelWindow() = default;

PanelWindow::~PanelWindow() {
    release();
}

// The panel is destroyed before the lock is taken, because its destructor may stop a selecter, and
// that outside code should not run while a non-recursive mutex is held.
void PanelWindow::release() {
    shown_ = false;
    panel_.reset();
    std::lock_guard<std::mutex> guard(lock_);
    selection_.clear();
    answer_.clear();
    removed_.clear();
    nodes_mark_ = properties_mark_ = false;
}

// A null callback hides the window, destroys the panel and empties the selection; another callback
// leaves all of these as they are.
void PanelWindow::set_callback(PropertyWndCallback* callback) {
    if (!callback)
        release();
    callback_ = callback;
}

void PanelWindow::popup_at(const NodeList& nodes, int x, int y) {
    select(nodes);
    // The point as the game area sees it; the panel itself shows where it was.
    Velk::VelkAppBase* app = Velk::gVelkApp;
    POINT point{x, y};
    if (app && app->mMainWindow)
        platform::ScreenToClient(app->mMainWindow, &point);
    int px = point.x, py = point.y;
    if (app && app->GetWidgetManager())
        app->GetWidgetManager()->MapMousePoint(px, py);
    popup_point_ = {px, py};
    show();
}

// Returns a copy kept in answer_, not the live selection. The pointer stays the same, but its
// contents change with the next call and when nodes are removed.
NodeList* PanelWindow::selection() {
    std::lock_guard<std::mutex> guard(lock_);
    answer_ = selection_;
    return &answer_;
}

NodeList PanelWindow::selected() {
    std::lock_guard<std::mutex> guard(lock_);
    return selection_;
}

// The lock is released before add_to_selection, which takes it again; std::mutex must not be
// locked twice by one thread.
void PanelWindow::select(const NodeList& nodes) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        selection_.clear();
    }
    add_to_selection(nodes);
}

// Appends in order, skipping nulls and nodes already selected: adding B, null and A to a selection
// of A gives A, B. The order matters, since the first node is the one whose properties are shown.
void PanelWindow::add_to_selection(const NodeList& nodes) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (properties::Properties* node : nodes)
            if (node && std::find(selection_.begin(), selection_.end(), node) == selection_.end())
                selection_.push_back(node);
    }
    mark(true, true);
}

void PanelWindow::clear_selection() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        selection_.clear();
    }
    mark(true, true);
}

// Taking out the first node moves the properties list to the next one: toggling A in A, B leaves
// B.
void PanelWindow::toggle(properties::Properties* node) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto it = std::find(selection_.begin(), selection_.end(), node);
        if (it == selection_.end())
            selection_.push_back(node);
        else
            selection_.erase(it);
    }
    mark(true, true);
}

void PanelWindow::select_one(properties::Properties* node) {
    select(NodeList{node});
}

// Opens the panel once there is a callback and a widget manager, creating it on first use. During
// a custom selection it stays out, and finish_selection brings it back.
void PanelWindow::show() {
    shown_ = true;
    Velk::VelkAppBase* app = Velk::gVelkApp;
    Velk::WidgetManager* manager = app ? app->GetWidgetManager() : nullptr;
    if (!callback_ || !manager)
        return;
    if (!panel_)
        panel_ = std::make_unique<PropertyPanel>(*this);
    if (!panel_->is_selecting())
        panel_->enter(*manager);
}

// A running selection is cancelled as well, since its control would otherwise remain without the
// panel. The panel itself is kept for the next show.
void PanelWindow::hide() {
    shown_ = false;
    if (!panel_)
        return;
    panel_->cancel_selection();
    panel_->leave();
}

// Only raises flags, which stay up until take_marks collects them, so many changes between two
// updates cost one rebuild. It takes the lock, so callers must not hold it.
void PanelWindow::mark(bool nodes, bool properties) {
    std::lock_guard<std::mutex> guard(lock_);
    nodes_mark_ = nodes_mark_ || nodes;
    properties_mark_ = properties_mark_ || properties;
}

// Reads and clears under one lock, so a mark raised at the same time is either returned now or
// kept for the next call.
void PanelWindow::take_marks(bool& nodes, bool& properties, NodeList& removed) {
    std::lock_guard<std::mutex> guard(lock_);
    nodes = nodes_mark_;
    properties = properties_mark_;
    nodes_mark_ = properties_mark_ = false;
    removed.swap(removed_);
    removed_.clear();
}

void PanelWindow::on_property_value_changed(properties::Property*) {
    mark(false, true);
}

void PanelWindow::on_properties_added(properties::Properties*) {
    mark(true, false);
}

// The selection is cleaned here, but the panel keeps pointers of its own; the node is queued so
// that the panel drops them at its next sync.
void PanelWindow::on_properties_removed(properties::Properties* node) {
    // Out of the selection at once: nothing may read the node from now on.
    {
        std::lock_guard<std::mutex> guard(lock_);
        selection_.erase(std::remove(selection_.begin(), selection_.end(), node), selection_.end());
        // The copy handed out by selection() is cleaned too, as its caller may still hold the
        // pointer.
        answer_.erase(std::remove(answer_.begin(), answer_.end(), node), answer_.end());
    }
    mark(true, true);
    std::lock_guard<std::mutex> guard(lock_);
    removed_.push_back(node);
}

void PanelWindow::on_holder_added(properties::PropertyHolder*) {
    mark(true, false);
}

void PanelWindow::on_holder_removed(properties::PropertyHolder*) {
    mark(true, false);
}

void PanelWindow::add_manager(properties::PropertyManager*) {
    mark(true, true);
}

// Drops the manager's nodes from the selection. Each selected node is asked for its manager, so
// the nodes must still be alive when this is called.
void PanelWindow::remove_manager(properties::PropertyManager* manager) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto of_manager = [manager](properties::Properties* node) {
            return node->manager() == manager;
        };
        selection_.erase(std::remove_if(selection_.begin(), selection_.end(), of_manager),
                         selection_.end());
        answer_.erase(std::remove_if(answer_.begin(), answer_.end(), of_manager), answer_.end());
    }
    mark(true, true);
}

void PanelWindow::set_style(const std::string& style) {
    style_ = style;
}

void PanelWindow::set_text(const std::string& text) {
    text_ = text;
}

} // namespace tavik::prop_wnd

// Exported under its plain C name so that a loader can look it up. The window is created on the
// first call and shared by all later ones; it is a static object, so the caller must not delete
// it.
extern "C" __attribute__((visibility("default"))) tavik::prop_wnd::PropertyWndInterface*
property_wnd_interface() {
    static tavik::prop_wnd::PanelWindow window;
    return &window;
}
